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
// real client. A wrong argument is one line and the usage on standard error, exit status 2; a
// failure is one line, exit status 1. A STAND_IN_LAUNCHER that is no native program (a script)
// is refused before anything is written: a bootstrap starts no other launcher.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/json/codec.h"
#include "kq/release/package/launch_record.h"
#include "kq/release/package/public_closure.h"
#include "kq/release/package/public_package.h"
#include "tools/arguments/tool_arguments.h"
#include "tools/content-pack/reference_chain.h"
#include "tools/deploy/deployment.h"
#include "tools/deploy/released_content.h"
#include "tools/package/package_builder.h"
#include "tools/realm-server/test_pki.h"

namespace {

namespace fs = std::filesystem;
using namespace kq;
using namespace kq::release;

constexpr const char* kServerName = "realm.test";

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool write_all(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// Writes the release directory `dir` and its package. Its content is the released chain `pack`,
// written and checked anew, or, when `content_of` names an earlier release of the same chain,
// copied from that release's content.
Status write_release(const fs::path& dir, const std::string& channel,
                     const std::string& root_metadata, const fs::path& launcher, const std::string& address, const fs::path& ca_der,
                     std::uint64_t sequence, const content_pack::Pack& pack, const fs::path& content_of,
                     const fs::path& package, Manifest& header_out) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir / "certs");
  fs::copy_file(launcher, dir / "velquor-launcher.exe", ec);
  if (ec) return fail("cannot copy the launcher: " + ec.message());
  write_all(dir / "velquor-update-helper.exe", "stand-in update helper\n");
  write_all(dir / "velquor-client.exe", "stand-in client of release " + std::to_string(sequence) + "\n");
  const std::string certificate = read_all(ca_der);
  write_all(dir / "certs/realm.der", certificate);
  if (content_of.empty()) {
    KQ_TRY(deploy::write_released_content(dir, pack));
  } else {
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
  write_all(dir / "rookmarle-client.json", json::write_canonical(launch));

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
  KQ_TRY(package::verify_public_package(dir, manifest));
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
  const fs::path out = args->positional[0];
  std::ifstream root_in(args->positional[1], std::ios::binary);
  if (!root_in) {
    std::fprintf(stderr, "velquor-dev-release: cannot read %s\n", args->positional[1].c_str());
    return 1;
  }
  const std::string root_metadata(std::istreambuf_iterator<char>(root_in), {});
  const fs::path launcher = args->positional[2];
  if (auto checked = package_builder::check_launcher(launcher); !checked) {
    std::fprintf(stderr, "velquor-dev-release: %s\n", checked.error().text().c_str());
    return 1;
  }
  const std::string address = "127.0.0.1:" + port;
  std::error_code made;
  fs::create_directories(out / "pki", made);
  auto pki = realm_server::make_test_pki(out / "pki", kServerName);
  if (!pki) {
    std::fprintf(stderr, "velquor-dev-release: %s\n", pki.error().text().c_str());
    return 1;
  }
  Manifest header;
  // Both releases carry the one chain: built and checked once, copied into release 2 (whose
  // package is still verified as a whole).
  const content_pack::Pack chain = content_pack::released_chain();
  for (std::uint64_t sequence : {1u, 2u}) {
    const std::string n = std::to_string(sequence);
    const fs::path content_of = sequence == 1 ? fs::path() : out / "release-1";
    Status written = write_release(out / ("release-" + n), channel, root_metadata, launcher, address,
                                   pki->trusted.ca_der, sequence, chain, content_of,
                                   out / ("client-" + n + ".vqa"), header);
    if (!written) {
      std::fprintf(stderr, "velquor-dev-release: %s\n", written.error().text().c_str());
      return 1;
    }
  }
  const std::string server_args = "--chain " + pki->trusted.chain_pem.string() + " --key " +
                           pki->trusted.key_pem.string() + " --world " +
                           std::to_string(header.world) + " --namespace " + header.realm_namespace +
                           " --content " + header.content_identity + " --port " + port + "\n";
  if (!write_all(out / "realm-server.args", server_args)) {
    std::fprintf(stderr, "velquor-dev-release: cannot write %s\n", (out / "realm-server.args").c_str());
    return 1;
  }
  return 0;
}
