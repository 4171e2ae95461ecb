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
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  if (argc >= 2 && std::string(argv[1]) == "--begin-download") {
    for (int i = 2; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
    for (const char* required : {"--install-root", "--package", "--channel", "--root"}) {
      if (!args.contains(required)) {
        std::fputs("usage: velquor-update-helper.exe --begin-download --install-root ROOT --package "
                   "FILE --channel CHANNEL.json --root ROOT.json\n", stderr);
        return 2;
      }
    }
    auto begun = begin_download(args);
    if (!begun) {
      std::fprintf(stderr, "update_refused: %s\n", begun.error().text().c_str());
      return 1;
    }
    std::printf("%s\n", begun->c_str());
    return 0;
  }
  if (argc >= 2 && std::string(argv[1]) == "--resolve") {
    for (int i = 2; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
    for (const char* required : {"--install-root", "--channel", "--root"}) {
      if (!args.contains(required)) {
        std::fputs("usage: velquor-update-helper.exe --resolve --install-root ROOT --channel "
                   "CHANNEL.json --root ROOT.json\n", stderr);
        return 2;
      }
    }
    auto resolved = resolve_activation(args);
    if (!resolved) {
      std::fprintf(stderr, "resolve_refused: %s\n", resolved.error().text().c_str());
      return 1;
    }
    std::printf("%s\n", resolved->c_str());
    return 0;
  }
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* required : {"--install-root", "--metadata", "--package", "--channel", "--root"}) {
    if (!args.contains(required) || argc % 2 != 1) {
      std::fputs("usage: velquor-update-helper.exe --install-root ROOT --metadata DIR --package FILE "
                 "--channel CHANNEL.json --root ROOT.json\n",
                 stderr);
      return 2;
    }
  }
  auto staged = stage_prepared(args);
  if (!staged) {
    std::fprintf(stderr, "update_refused: %s\n", staged.error().text().c_str());
    return 1;
  }
  std::printf("%s\n", staged->c_str());
  return 0;
}
