// kq-install-driver uninstall ROOT ROOT_METADATA CHANNEL INVENTORY
// kq-install-driver run ROOT ROOT_METADATA CHANNEL INVENTORY
//
// uninstall runs the uninstaller over ROOT with the documents read from the three files.
//
// run goes through the life of an installation as far as it can from what it finds: it discards
// the leftover of a failed creation, creates the installation when there is none, opens it and
// completes the pending cleanup, admits the seed when no release is active (trust attempt over
// the seed, package read, stage, extraction, move), then uninstalls. It prints one line per step
// reached ("discarded", "created", "pending", "recovered", "admitted", "uninstall"), so a test
// that kills it knows how far it got. The qualification hooks count as the channel says.
//
// Both print "ok" or the error text on the last line and exit 0 on success and 1 on failure.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kq/release/channel/channel.h"
#include "kq/release/channel/qualification_hooks.h"
#include "kq/release/installation/failed_creation.h"
#include "kq/release/installation/installation.h"
#include "kq/release/installation/retirement.h"
#include "kq/release/installation/uninstall.h"
#include "kq/release/installation/work.h"
#include "kq/release/package/package_extraction.h"
#include "kq/release/package/package_frame.h"
#include "kq/release/trust/trust_attempt.h"

namespace {

namespace fs = std::filesystem;
using namespace kq::release;
using namespace kq::release::installation;

std::string read_all(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void step(const char* name) {
  std::printf("%s\n", name);
  std::fflush(stdout);
}

std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

kq::Status admit_seed(Installation& installation) {
  const fs::path seed = installation.root / "seed";
  const auto authorization = KQ_TRY(trust::update_trust(seed, installation.trust,
                                                        installation.channel.target, now_ms()));
  const package::VerifiedPackage read = KQ_TRY(package::read_package_frame(
      seed / "client.vqa", authorization, installation.channel, installation.bootstrap_root));
  const fs::path stage =
      KQ_TRY(stage_download(installation, read, authorization, kq::release::WorkSource::seed));
  KQ_TRY(package::extract_package(read, stage, authorization));
  KQ_TRY(move_staged_work(installation, read, stage, authorization));
  return kq::ok();
}

kq::Status run(const fs::path& root, kq::ByteView root_metadata, kq::ByteView channel,
               kq::ByteView inventory) {
  enable_test_hooks(channel);
  if (KQ_TRY(discard_failed_creation(root))) step("discarded");
  if (!fs::exists(root / "state")) {
    KQ_TRY(create_installation(root, root_metadata, channel));
    step("created");
  }
  {
    Installation installation = KQ_TRY(open_installation(root, root_metadata, channel));
    if (installation.selection.work || installation.selection.retire) step("pending");
    KQ_TRY(complete_pending_cleanup(installation));
    step("recovered");
    if (!installation.selection.active) {
      KQ_TRY(admit_seed(installation));
      step("admitted");
    }
  }
  step("uninstall");
  return uninstall(root, root_metadata, channel, inventory);
}

int report(const kq::Status& status) {
  std::printf("%s\n", status ? "ok" : status.error().text().c_str());
  return status ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if ((command == "uninstall" || command == "run") && argc == 6) {
    const std::string root_metadata = read_all(argv[3]);
    const std::string channel = read_all(argv[4]);
    const std::string inventory = read_all(argv[5]);
    if (command == "run") {
      return report(run(argv[2], kq::as_bytes(root_metadata), kq::as_bytes(channel),
                        kq::as_bytes(inventory)));
    }
    return report(uninstall(argv[2], kq::as_bytes(root_metadata), kq::as_bytes(channel),
                            kq::as_bytes(inventory)));
  }
  std::fputs("usage: kq-install-driver uninstall|run ROOT ROOT_METADATA CHANNEL INVENTORY\n",
             stderr);
  return 2;
}
