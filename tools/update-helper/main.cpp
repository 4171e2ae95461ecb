// A stand-in for a release's update helper, for tests and the demo: it stages a second release
// beside the active one and records it as prepared, with a hand-off waiting for its own end, as
// the update helper of an installed release does. The next bootstrap run then completes the
// hand-off.
//
//   velquor-update-helper.exe --install-root ROOT --metadata DIR --package FILE
//                             --channel CHANNEL.json --root ROOT.json
//
//   velquor-update-helper.exe --resolve --install-root ROOT --channel CHANNEL.json --root ROOT.json
//
//   velquor-update-helper.exe --begin-download --install-root ROOT --package FILE
//                             --channel CHANNEL.json --root ROOT.json
//
// DIR holds the release repository's metadata in metadata/ (as a seed does); CHANNEL.json and
// ROOT.json are the documents the installation's bootstrap has compiled in. Prints the staged
// release's directory name. With --resolve it instead does what a release's launcher does once
// the bootstrap that started it has ended: it waits for the installation mutex (at most 30 s),
// clears the recorded transition and a prepared release that is now the active one, and prints
// "resolved". With --begin-download it leaves what an update helper stopped in the middle of a
// download leaves: the download work recorded for FILE (unverified, in phase "downloading") and
// the first half of FILE in its download cache file; it prints "downloading". Every failure is
// one line on standard error and exit status 1.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/platform/clock.h"
#include "kq/release/installation/identifier.h"
#include "kq/release/installation/installation.h"
#include "kq/release/installation/installation_tree.h"
#include "kq/release/installation/release_manifest.h"
#include "kq/release/package/package_extraction.h"
#include "kq/release/package/package_frame.h"
#include "kq/release/runtime/install_mutex.h"
#include "kq/release/runtime/process_custody.h"
#include "kq/release/trust/target_receipts.h"
#include "kq/release/trust/trust_attempt.h"
#include "tools/arguments/tool_arguments.h"

namespace {

namespace fs = std::filesystem;
using namespace kq;
using namespace kq::release;

Result<std::string> read_document(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Result<std::string> stage_prepared(const std::map<std::string, std::string>& args) {
  const fs::path root = args.at("--install-root");
  const std::string channel = KQ_TRY(read_document(args.at("--channel")));
  const std::string bootstrap_root = KQ_TRY(read_document(args.at("--root")));
  const runtime::InstallationMutex owned = KQ_TRY(runtime::acquire_install_mutex(root));
  installation::Installation open = KQ_TRY(
      installation::open_installation(root, as_bytes(bootstrap_root), as_bytes(channel)));
  if (!open.selection.active) return fail("no active release to update");
  if (open.selection.transition || open.selection.prepared) return fail("an update is pending");

  const std::uint64_t now = KQ_TRY(platform::system_utc_millis());
  const trust::TargetAuthorization authorization =
      KQ_TRY(trust::update_trust(args.at("--metadata"), open.trust, open.channel.target, now));
  const package::VerifiedPackage package = KQ_TRY(package::read_package_frame(
      args.at("--package"), authorization, open.channel, as_bytes(bootstrap_root)));
  Release release;
  release.sequence = package.manifest.sequence;
  release.label = package.manifest.label;
  release.artifact_sha256 = hex_lower(package.sha256);
  release.artifact_bytes = package.bytes;
  release.manifest_sha256 = KQ_TRY(installation::manifest_sha256_text(package.manifest));
  release.manifest = package.manifest;
  release.target_receipt = KQ_TRY(trust::check_target_owner(open.trust, authorization));
  const fs::path directory = installation::release_directory(root, release);
  KQ_TRY(package::extract_package(package, directory, authorization));

  Selection next = open.selection;
  // No release above the floor is ever recorded: the staged one raises it.
  next.release_floor = Floor{.sequence = release.sequence, .sha256 = release.artifact_sha256};
  next.prepared = release;
  next.transition = Handoff{.attempt = KQ_TRY(installation::new_random_identifier()),
                            .from_artifact = open.selection.active->artifact_sha256,
                            .to_artifact = release.artifact_sha256,
                            .phase = HandoffPhase::waiting_parent,
                            .parent = KQ_TRY(runtime::current_process_identity()),
                            .child = std::nullopt};
  KQ_TRY(installation::replace_installation_state(open, std::move(next)));
  return installation::release_directory_name(release);
}

Result<std::string> resolve_activation(const std::map<std::string, std::string>& args) {
  const fs::path root = args.at("--install-root");
  const std::string channel = KQ_TRY(read_document(args.at("--channel")));
  const std::string bootstrap_root = KQ_TRY(read_document(args.at("--root")));
  auto owned = runtime::acquire_install_mutex(root);
  for (int tries = 0; !owned && tries < 300; ++tries) {
    ::usleep(100 * 1000);
    owned = runtime::acquire_install_mutex(root);
  }
  if (!owned) return fail(owned.error());
  installation::Installation open = KQ_TRY(
      installation::open_installation(root, as_bytes(bootstrap_root), as_bytes(channel)));
  Selection next = open.selection;
  next.transition = std::nullopt;
  if (next.prepared && next.active && *next.prepared == *next.active) next.prepared = std::nullopt;
  KQ_TRY(installation::replace_installation_state(open, std::move(next)));
  return std::string("resolved");
}

Result<std::string> begin_download(const std::map<std::string, std::string>& args) {
  const fs::path root = args.at("--install-root");
  const std::string channel = KQ_TRY(read_document(args.at("--channel")));
  const std::string bootstrap_root = KQ_TRY(read_document(args.at("--root")));
  const std::string package = KQ_TRY(read_document(args.at("--package")));
  const runtime::InstallationMutex owned = KQ_TRY(runtime::acquire_install_mutex(root));
  installation::Installation open = KQ_TRY(
      installation::open_installation(root, as_bytes(bootstrap_root), as_bytes(channel)));
  if (open.selection.work) return fail("a work is pending");
  Work work;
  work.id = KQ_TRY(installation::new_random_identifier());
  work.target = open.channel.target;
  work.sha256 = hex_lower(sha256_digest(as_bytes(package)));
  work.bytes = package.size();
  work.source = WorkSource::cache;
  work.phase = WorkPhase::downloading;
  Selection next = open.selection;
  next.work = work;
  KQ_TRY(installation::replace_installation_state(open, std::move(next)));
  const fs::path cache = installation::cache_file_path(root, work.sha256);
  std::ofstream out(cache, std::ios::binary | std::ios::trunc);
  out.write(package.data(), static_cast<std::streamsize>(package.size() / 2));
  if (!out) return fail("cannot write " + cache.string());
  return std::string("downloading");
}

using Command = Result<std::string> (*)(const std::map<std::string, std::string>&);

constexpr std::string_view kUsage =
    "usage: velquor-update-helper.exe --install-root ROOT --metadata DIR --package FILE\n"
    "                                 --channel CHANNEL.json --root ROOT.json\n"
    "       velquor-update-helper.exe --resolve --install-root ROOT --channel CHANNEL.json\n"
    "                                 --root ROOT.json\n"
    "       velquor-update-helper.exe --begin-download --install-root ROOT --package FILE\n"
    "                                 --channel CHANNEL.json --root ROOT.json\n"
    "A stand-in for a release's update helper. The first form stages FILE, authorized by the\n"
    "metadata in DIR/metadata, as the prepared release, and prints its directory name; --resolve\n"
    "clears a finished activation and prints \"resolved\"; --begin-download leaves a download\n"
    "stopped half way. CHANNEL.json and ROOT.json are the documents the installation's\n"
    "bootstrap has compiled in.\n";

// Runs one of the helper's commands over the options from `words`, every one of `required`
// required: exit status 0 with the command's line on standard output, or 1 with "`refused`: "
// and its error on standard error (2 for a usage error, 0 after --help).
int run(std::span<char* const> words, std::initializer_list<std::string_view> required,
        Command command, const char* refused) {
  kq::tools::Syntax syntax{"velquor-update-helper.exe", kUsage, {}, {}};
  for (std::string_view name : required) syntax.options.push_back({name, false, true});
  const auto args = kq::tools::read_arguments(words, syntax);
  if (!args) return args.error();
  const std::map<std::string, std::string> options(args->options.begin(), args->options.end());
  auto done = command(options);
  if (!done) {
    std::fprintf(stderr, "%s: %s\n", refused, done.error().text().c_str());
    return 1;
  }
  std::printf("%s\n", done->c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char* const> words(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  const std::string_view verb = words.empty() ? "" : words[0];
  if (verb == "--begin-download") {
    return run(words.subspan(1), {"--install-root", "--package", "--channel", "--root"},
               begin_download, "update_refused");
  }
  if (verb == "--resolve") {
    return run(words.subspan(1), {"--install-root", "--channel", "--root"}, resolve_activation,
               "resolve_refused");
  }
  return run(words, {"--install-root", "--metadata", "--package", "--channel", "--root"},
             stage_prepared, "update_refused");
}
