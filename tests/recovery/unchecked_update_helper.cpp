// A test's stand-in for the update helper of another release: it stages a package as the
// installation's prepared release with the helper's own steps but leaves its launcher unjudged,
// as a helper that does not check launchers (an older one) would, so that the bootstrap's own
// judgement at the hand-off is what a test sees. Test code only: no product program links it.
//
//   kq_unchecked_update_helper ROOT METADATA PACKAGE CHANNEL.json ROOT.json
//
// Exits 0 once the package is staged; otherwise writes the refusal on standard error.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "kq/platform/clock.h"
#include "kq/release/installation/installation.h"
#include "kq/release/package/package_frame.h"
#include "kq/release/runtime/install_mutex.h"
#include "kq/release/trust/trust_attempt.h"
#include "tools/update-helper/staged_update.h"

namespace {

namespace fs = std::filesystem;
using namespace kq;
using namespace kq::release;

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Result<std::string> stage_unjudged(const fs::path& root, const fs::path& metadata,
                                   const fs::path& package_path, ByteView bootstrap_root,
                                   ByteView channel_json) {
  const runtime::InstallationMutex owned = KQ_TRY(runtime::acquire_install_mutex(root));
  std::optional<installation::Installation> open;
  open.emplace(KQ_TRY(installation::open_installation(root, bootstrap_root, channel_json)));
  const std::uint64_t now = KQ_TRY(platform::system_utc_millis());
  const trust::TargetAuthorization authorization =
      KQ_TRY(trust::update_trust(metadata, open->trust, open->channel.target, now));
  const package::VerifiedPackage package = KQ_TRY(
      package::read_package_frame(package_path, authorization, open->channel, bootstrap_root));
  return update_helper::stage_verified_package(open, package, authorization);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fputs("usage: kq_unchecked_update_helper ROOT METADATA PACKAGE CHANNEL ROOT\n", stderr);
    return 2;
  }
  const std::string channel = read_whole(argv[4]);
  const std::string bootstrap_root = read_whole(argv[5]);
  auto staged = stage_unjudged(argv[1], argv[2], argv[3], as_bytes(bootstrap_root),
                               as_bytes(channel));
  if (!staged) {
    std::fprintf(stderr, "%s\n", staged.error().text().c_str());
    return 1;
  }
  return 0;
}
