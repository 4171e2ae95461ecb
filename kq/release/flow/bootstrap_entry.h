// The executable's entry: version line, uninstall, command line, and the run loop that offers
// startup recovery when a run fails. The only code that decides the exit status.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kq/base/error.h"
#include "kq/platform/worker_pool.h"

namespace kq::release::flow {

inline constexpr std::string_view kVersionLine = "velquor-bootstrap Hold the Ridge\n";
inline constexpr std::string_view kFailurePrefix = "bootstrap_refused: ";

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitNoRuntime = 101;

struct BootstrapArguments {
  std::filesystem::path install_root;
  std::optional<std::string> attempt;  // accepted, not used
};

// Whether the first argument after the program name is exactly "--version".
bool wants_version(std::span<const std::string> argv);

// Writes the version line to `out` when wants_version(argv); whether it did.
bool print_version(std::span<const std::string> argv, std::FILE* out);

// Reads the elements after the program name: "--recover-previous", "--install-root" VALUE and
// "--attempt" VALUE, the last occurrence winning; "unknown argument", "install root missing",
// "attempt missing". Then the root: `executable` (the running image's path, or its error) must
// have a parent ("executable directory"), the root is the --install-root value or that parent,
// and it must be absolute ("absolute installation root required").
Result<BootstrapArguments> parse_arguments(std::span<const std::string> argv,
                                           const Result<std::string>& executable);

// Whether any element of the command line, the program name included, is "--recover-previous".
bool recover_previous_requested(std::span<const std::string> argv);

// The answers of the startup recovery prompt, numbered as the message box's buttons are.
inline constexpr int kRecoveryNotShown = 0;
inline constexpr int kRecoveryCancel = 2;
inline constexpr int kRecoveryTryAgain = 10;
inline constexpr int kRecoveryContinue = 11;

// What the entry calls out to. The process's own are made by the executable's main; tests
// pass their own.
struct BootstrapServices {
  // The process's worker threads; the entry cannot go on without them.
  std::function<Result<std::unique_ptr<platform::WorkerPool>>()> start_workers;
  // The running image's path.
  std::function<Result<std::string>()> executable_path;
  // The drive path of the test hooks, when they are enabled and set.
  std::function<std::optional<std::string>()> read_release_drive;
  // One run of the release flow.
  std::function<Status(const std::optional<std::string>& drive,
                       const std::filesystem::path& install_root, bool recover_previous)>
      run_release_runtime;
  // The uninstaller, on the executable's directory.
  std::function<Status(const std::filesystem::path& root)> uninstall;
  // The recovery prompt: one of the kRecovery answers.
  std::function<int()> show_startup_recovery;
};

// The main body: returns the exit status, having written the version line to `out` or the
// failure line to `err` as the outcome asks.
int bootstrap_main(std::span<const std::string> argv, const BootstrapServices& services,
                   std::FILE* out, std::FILE* err);

// The process entry: starts the worker threads ("Failed building the Runtime" and the cause on
// `err`, exit status 101, when they cannot be), makes them the process's workers for the run,
// and returns the status of bootstrap_main.
int bootstrap_entry(std::span<const std::string> argv, const BootstrapServices& services,
                    std::FILE* out, std::FILE* err);

}  // namespace kq::release::flow
