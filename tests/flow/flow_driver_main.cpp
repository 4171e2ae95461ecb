// velquor-flow-driver: the bootstrap's entry with the documents of a deployment directory read
// from disk instead of compiled in, so that one test program can run the whole flow, as its own
// process, against a deployment it made itself. Test code only; never shipped.
//
//   velquor-flow-driver DEPLOYMENT [BOOTSTRAP ARGUMENTS...]
//
// DEPLOYMENT is a deployment kit directory (channel.json, repository/1.root.json,
// inventory.json). The recovery prompt cannot be shown: a failed run ends with its line.
#include <string>
#include <thread>
#include <vector>

#include "kq/platform/process_path.h"
#include "kq/platform/temp_dir.h"
#include "kq/release/flow/bootstrap_entry.h"
#include "kq/release/flow/release_drive.h"
#include "kq/release/flow/release_runtime.h"
#include "kq/release/installation/uninstall.h"

namespace {

// The document, or nothing when it cannot be read.
std::string read_document(const std::filesystem::path& path) {
  return kq::platform::testing::read_test_file(path).value_or("");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kq::release::flow;
  if (argc < 2) {
    std::fputs("usage: velquor-flow-driver DEPLOYMENT [BOOTSTRAP ARGUMENTS...]\n", stderr);
    return 2;
  }
  const std::filesystem::path deployment = argv[1];
  const std::string channel = read_document(deployment / "channel.json");
  const std::string root = read_document(deployment / "repository/1.root.json");
  const std::string inventory = read_document(deployment / "inventory.json");
  std::vector<std::string> arguments{argv[0]};
  arguments.insert(arguments.end(), argv + 2, argv + argc);
  BootstrapServices services{
      .start_workers = [] { return kq::platform::WorkerPool::start(std::thread::hardware_concurrency()); },
      .executable_path = [] { return kq::platform::current_executable_path(); },
      .read_release_drive = [&] { return read_release_drive(kq::as_bytes(channel)); },
      .run_release_runtime =
          [&](const std::optional<std::string>& drive, const std::filesystem::path& install_root,
              bool recover_previous) {
            return run_release_runtime(drive, install_root, kq::as_bytes(root),
                                       kq::as_bytes(channel), recover_previous);
          },
      .uninstall =
          [&](const std::filesystem::path& install_root) {
            return kq::release::installation::uninstall(install_root, kq::as_bytes(root),
                                                        kq::as_bytes(channel),
                                                        kq::as_bytes(inventory));
          },
      .show_startup_recovery = [] { return kRecoveryNotShown; },
  };
  return bootstrap_entry(arguments, services, stdout, stderr);
}
