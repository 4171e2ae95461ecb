// The executable's entry: the only place where the process ends.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "apps/velquor-bootstrap/compiled_documents.h"
#include "kq/platform/process_path.h"
#include "kq/release/flow/bootstrap_entry.h"
#include "kq/release/flow/release_drive.h"
#include "kq/release/flow/release_runtime.h"
#include "kq/release/installation/uninstall.h"
#include "kq/release/flow/startup_recovery.h"

namespace {

using namespace kq::release::flow;

}  // namespace

// Fills the service table and leaves all sequencing to bootstrap_entry, whose return value becomes
// the exit status.
int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  // Most entries are lambdas, so building the table starts no workers and parses no document; that
  // happens when an entry is called.
  BootstrapServices services{
      .start_workers = [] { return kq::platform::WorkerPool::start(std::thread::hardware_concurrency()); },
      .executable_path = [] { return kq::platform::current_executable_path(); },
      .read_release_drive = [] { return read_release_drive(kq::bootstrap::channel_json()); },
      .run_release_runtime =
          [](const std::optional<std::string>& drive, const std::filesystem::path& root,
             bool recover_previous) {
            // The root and channel are bound here, so a caller supplies only the drive, the
            // directory and the recovery flag.
            return run_release_runtime(drive, root, kq::bootstrap::bootstrap_root(),
                                       kq::bootstrap::channel_json(), recover_previous);
          },
      .uninstall =
          [](const std::filesystem::path& root) {
            // Uninstalling gets the same root and channel bytes as the runtime above, plus the
            // inventory.
            return kq::release::installation::uninstall(root, kq::bootstrap::bootstrap_root(),
                                                        kq::bootstrap::channel_json(),
                                                        kq::bootstrap::installer_inventory());
          },
      .show_startup_recovery = show_startup_recovery,
  };
  // The arguments and the table are locals of main and stay alive until this call returns.
  return bootstrap_entry(arguments, services, stdout, stderr);
}
