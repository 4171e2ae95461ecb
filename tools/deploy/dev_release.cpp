// velquor-dev-release: the client packages of a development deployment, for the demo.
//
//   velquor-dev-release OUT ROOT.json STAND_IN_LAUNCHER PORT [CHANNEL]
//
// Writes into OUT: test certificates for the realm server (pki/), two release directories whose
// launch record names the realm server at 127.0.0.1:PORT with its pinned certificate and whose
// launcher is STAND_IN_LAUNCHER, their packages client-1.vqa and client-2.vqa (sequences 1 and
// 2, built for the root ROOT.json and the channel CHANNEL, "qualification" by default), and
// realm-server.args: the test realm server's arguments that answer for them. A development
// tool: its releases carry the released reference content chain and stand-in programs, never a
// real client. OUT must not exist yet (it is made, with its missing parents) or be an empty
// directory, and is never a link; a failure takes away what was made. A STAND_IN_LAUNCHER that
// is no native program (a script) is refused before anything is written: a bootstrap starts no
// other launcher. A wrong argument is one line and the usage on standard error, exit status 2;
// a refusal or a failure is one line, exit status 1.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/json/codec.h"
#include "kq/release/package/launch_record.h"
#include "kq/release/package/public_package.h"
#include "tools/arguments/tool_arguments.h"
#include "tools/content-pack/reference_chain.h"
#include "tools/deploy/deployment.h"
#include "tools/deploy/released_content.h"
#include "tools/files/measured_file.h"
#include "tools/files/output_directory.h"
#include "tools/files/output_file.h"
#include "tools/package/package_builder.h"
#include "tools/realm-server/test_pki.h"

namespace {

namespace fs = std::filesystem;
using namespace kq;
using namespace kq::release;

constexpr const char* kServerName = "realm.test";
// A root document, and the realm certificate a release carries.
constexpr std::uint64_t kDocumentBound = 1048576;
constexpr std::uint64_t kCertificateBound = 65536;

// The stand-in launcher every release carries: read through one descriptor, each copy the bytes
// of the first.
struct Launcher {
  tools::MeasuredFile file;
  std::optional<Digest> sha256;  // of the first copy
};

// Copies the stand-in launcher into the release directory `release` of `out`.
Status copy_launcher(tools::OutputDirectory& out, const std::string& release, Launcher& launcher) {
  tools::OutputFile copy = KQ_TRY(out.file(release + "/velquor-launcher.exe"));
  launcher.sha256 = KQ_TRY(tools::copy_measured(launcher.file, copy, launcher.sha256 ? &*launcher.sha256 : nullptr));
  KQ_TRY(copy.make_runnable());
  return copy.commit();
}

// The programs of the release directory `release` of `out` and its realm certificate, which it
// returns.
Result<std::string> write_programs(tools::OutputDirectory& out, const std::string& release, Launcher& launcher,
                      const fs::path& ca_der, std::uint64_t sequence) {
  KQ_TRY(out.directory(release + "/certs"));
  KQ_TRY(copy_launcher(out, release, launcher));
  KQ_TRY(out.write_file(release + "/velquor-update-helper.exe", "stand-in update helper\n"));
  KQ_TRY(out.write_file(release + "/velquor-client.exe",
                        "stand-in client of release " + std::to_string(sequence) + "\n"));
  std::string certificate = KQ_TRY(tools::read_input_text(ca_der, kCertificateBound));
  KQ_TRY(out.write_file(release + "/certs/realm.der", certificate));
  return certificate;
}

// Writes the rest of the release directory `release` of `out`, whose programs and realm
// certificate `certificate` are there, and its package. Its content is the released chain `pack`, written and checked anew, or, when
// `content_of` names an earlier release of the same chain, copied from that release's content.
Status write_release(tools::OutputDirectory& out, const std::string& release, const std::string& channel,
                     const std::string& root_metadata, const std::string& address,
                     const std::string& certificate, std::uint64_t sequence, const content_pack::Pack& pack, const fs::path& content_of, const fs::path& package,
                     Manifest& header_out) {
  const fs::path dir = out.path() / release;
  if (content_of.empty()) {
    KQ_TRY(deploy::write_released_content(dir, pack));
  } else {
    std::error_code ec;
    fs::copy(content_of / "content", dir / "content", fs::copy_options::recursive, ec);
    if (ec) return fail("cannot copy the content of " + content_of.string() + ": " + ec.message());
  }

  package::Launch launch;
  launch.schema = std::string(package::kLaunchSchema);
  launch.provider = package::Policy{std::string(package::kPolicySchema), "https://login.invalid",
                                    "velquor", "development", package::PlatformTrust{}};
  launch.world = 7;
  launch.address = address;
  launch.server_name = kServerName;
  launch.certificate = "certs/realm.der";
  launch.certificate_sha256 = hex_lower(sha256_digest(as_bytes(certificate)));
  launch.content = "content/" + pack.root;
  launch.content_identity = content_pack::pack_identity(pack);
  launch.profile = 5;
  KQ_TRY(out.write_file(release + "/rookmarle-client.json", json::write_canonical(launch)));

  package_builder::Description d;
  d.channel = channel;
  d.platform = "windows-x86_64";
  d.bootstrap_abi = 2;
  d.bootstrap_sha256 = hex_lower(sha256_digest(as_bytes(root_metadata)));
  d.sequence = sequence;
  d.label = "development " + std::to_string(sequence);
  d.wire = 6;
  d.profile = launch.profile;
  d.world = launch.world;
  d.realm_namespace = hex_lower(package::derive_realm_identity(launch.provider, launch.world));
  d.content_identity = launch.content_identity;
  header_out = package_builder::manifest_header(d);
  // The package is checked as the bootstrap will check it before it is written, so that a
  // release it would refuse is never made.
  const Manifest manifest = KQ_TRY(package_builder::manifest_of(dir, header_out));
  KQ_TRY(package_builder::check_public_part(dir, manifest));
  KQ_TRY(package_builder::write_package(dir, manifest, package));
  return ok();
}

}  // namespace

int main(int argc, char** argv) {
  kq::tools::Syntax syntax{
      "velquor-dev-release",
      "usage: velquor-dev-release OUT ROOT.json STAND_IN_LAUNCHER PORT [CHANNEL]\n"
      "Writes two development releases and their packages client-1.vqa and client-2.vqa into\n"
      "OUT, for the root ROOT.json and the channel CHANNEL (alpha or qualification, by default\n"
      "qualification), and the test realm server's arguments at 127.0.0.1:PORT (1 to 65535).\n",
      {},
      {"OUT", "ROOT.json", "STAND_IN_LAUNCHER", "PORT", "CHANNEL"}};
  const std::span<char* const> words(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  // CHANNEL may be left out: the tool takes no option, so every word but a first "--" is one
  // of the positional arguments.
  std::size_t given = words.size();
  if (std::ranges::find(words, std::string_view("--"), [](const char* w) { return std::string_view(w); }) !=
      words.end()) {
    --given;
  }
  if (given == syntax.positional.size() - 1) syntax.positional.pop_back();
  const auto args = kq::tools::read_arguments(words, syntax);
  if (!args) return args.error();
  const std::string channel = args->positional.size() == 5 ? args->positional[4] : "qualification";
  if (!deploy::known_channel(channel)) {
    return kq::tools::usage_error(syntax, "CHANNEL: alpha or qualification, not " + channel);
  }
  const std::string& port = args->positional[3];
  if (!kq::tools::read_number(port, 1, 65535)) {
    return kq::tools::usage_error(syntax, "PORT: not a port from 1 to 65535: " + port);
  }
  const fs::path out_path = args->positional[0];
  const auto failed = [](const Error& error) {
    std::fprintf(stderr, "velquor-dev-release: %s\n", error.text().c_str());
    return 1;
  };
  const auto root_metadata = tools::read_input_text(args->positional[1], kDocumentBound);
  if (!root_metadata) return failed(root_metadata.error());
  auto launcher_file = tools::open_measured(args->positional[2]);
  if (!launcher_file) return failed(Error("cannot read " + args->positional[2]));
  if (auto checked = package_builder::check_launcher(*launcher_file, deploy::kPlatform); !checked) {
    return failed(checked.error());
  }
  Launcher launcher{std::move(*launcher_file), std::nullopt};
  const std::string address = "127.0.0.1:" + port;
  // OUT is made here, or found empty, and all that is written lies below it: when the
  // releases cannot be made whole, what was made goes again.
  auto out = tools::OutputDirectory::make(out_path);
  if (!out) return failed(out.error());
  if (auto pki_dir = out->directory("pki"); !pki_dir) return failed(pki_dir.error());
  auto pki = realm_server::make_test_pki(out_path / "pki", kServerName);
  if (!pki) return failed(pki.error());
  Manifest header;
  // Both releases carry the one chain: built and checked once, after the first release's
  // programs (a failure to write those ends the run before the long build), and copied into
  // release 2 (whose package is still verified as a whole).
  std::optional<content_pack::Pack> chain;
  for (std::uint64_t sequence : {1u, 2u}) {
    const std::string release = "release-" + std::to_string(sequence);
    const auto certificate = write_programs(*out, release, launcher, pki->trusted.ca_der, sequence);
    if (!certificate) return failed(certificate.error());
    if (!chain) chain = content_pack::released_chain();
    const fs::path content_of = sequence == 1 ? fs::path() : out_path / "release-1";
    Status written = write_release(*out, release, channel, *root_metadata, address, *certificate, sequence,
                                   *chain, content_of, out_path / ("client-" + std::to_string(sequence) + ".vqa"),
                                   header);
    if (!written) return failed(written.error());
  }
  const std::string server_args = "--chain " + pki->trusted.chain_pem.string() + " --key " +
                           pki->trusted.key_pem.string() + " --world " +
                           std::to_string(header.world) + " --namespace " + header.realm_namespace +
                           " --content " + header.content_identity + " --port " + port + "\n";
  if (auto args_written = out->write_file("realm-server.args", server_args); !args_written) {
    return failed(args_written.error());
  }
  out->keep();
  return 0;
}
