/*
 * Turns a command line and a set of replaceable services into an exit status. The entry starts the
 * worker pool first and publishes it for the length of the main body, which then tries the version
 * line, the uninstaller and the normal run in that order. A normal run parses its arguments, reads
 * the drive value once and repeats the release flow for as long as the recovery prompt asks for
 * another try. Failures in the main body end as one prefixed line on `err` and status 1, while a
 * pool that cannot start has its own message and status.
 */
#include "kq/release/flow/bootstrap_entry.h"

namespace kq::release::flow {
namespace {

// Returns the exit status as well, so that callers can report and leave in one statement.
int failure_line(std::FILE* err, const Error& error) {
  std::string line(kFailurePrefix);
  line += error.text();
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), err);
  std::fflush(err);
  return kExitRefused;
}

Result<std::filesystem::path> executable_directory(const Result<std::string>& executable,
                                                   std::string_view missing) {
  if (!executable) return fail(executable.error());
  const std::filesystem::path path(*executable);
  // A bare file name has no parent, and the parent of "/" is "/" itself; both give the `missing`
  // error.
  if (!path.has_parent_path() || path.parent_path() == path) return fail(std::string(missing));
  return path.parent_path();
}

// The run loop: the flow again after Try Again (without the recovery request) or Continue
// (with it), for as long as the user asks.
Status run_until_done(const BootstrapServices& services, const std::optional<std::string>& drive,
                      const std::filesystem::path& root, bool recover_previous) {
  for (;;) {
    Status run = services.run_release_runtime(drive, root, recover_previous);
    if (run) return ok();
    // With a drive value nobody is asked: the first failure is final. The test is for presence, so
    // an empty value counts too.
    if (drive) return run;
    switch (services.show_startup_recovery()) {
      case kRecoveryTryAgain:
        recover_previous = false;
        break;
      case kRecoveryContinue:
        recover_previous = true;
        break;
      // Cancel, a prompt that was not shown and unknown answers all end with the latest run's
      // error; errors of earlier runs are dropped.
      default:
        return run;
    }
  }
}

}  // namespace

bool wants_version(std::span<const std::string> argv) {
  return argv.size() >= 2 && argv[1] == "--version";
}

bool print_version(std::span<const std::string> argv, std::FILE* out) {
  if (!wants_version(argv)) return false;
  std::fwrite(kVersionLine.data(), 1, kVersionLine.size(), out);
  std::fflush(out);
  return true;
}

Result<BootstrapArguments> parse_arguments(std::span<const std::string> argv,
                                           const Result<std::string>& executable) {
  std::optional<std::string> root;
  BootstrapArguments parsed;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& element = argv[i];
    // Only accepted here; recover_previous_requested looks for it separately.
    if (element == "--recover-previous") continue;
    if (element == "--install-root") {
      // Steps onto the value and checks that it exists: for {"b", "--install-root"} i goes from 1
      // to 2, which equals the size.
      if (++i == argv.size()) return fail("install root missing");
      root = argv[i];
    } else if (element == "--attempt") {
      if (++i == argv.size()) return fail("attempt missing");
      parsed.attempt = argv[i];
    } else {
      return fail("unknown argument");
    }
  }
  // Needed even when --install-root is given, so an unknown executable path fails the parse either
  // way. It comes after the loop, so argument errors are reported first.
  const std::filesystem::path directory =
      KQ_TRY(executable_directory(executable, "executable directory"));
  parsed.install_root = root ? std::filesystem::path(*root) : directory;
  if (!parsed.install_root.is_absolute()) return fail("absolute installation root required");
  return parsed;
}

bool recover_previous_requested(std::span<const std::string> argv) {
  // Looks at elements without regard to their role, so in "--attempt --recover-previous" the value
  // of --attempt also counts as the request.
  for (const std::string& element : argv) {
    if (element == "--recover-previous") return true;
  }
  return false;
}

int bootstrap_main(std::span<const std::string> argv, const BootstrapServices& services,
                   std::FILE* out, std::FILE* err) {
  if (print_version(argv, out)) return kExitSuccess;
  // Has to come before parse_arguments, which would refuse "--uninstall" as unknown. Later
  // elements are not looked at.
  if (argv.size() >= 2 && argv[1] == "--uninstall") {
    auto root = executable_directory(services.executable_path(), "bootstrap directory");
    if (!root) return failure_line(err, root.error());
    if (Status removed = services.uninstall(*root); !removed) {
      return failure_line(err, removed.error());
    }
    return kExitSuccess;
  }
  auto arguments = parse_arguments(argv, services.executable_path());
  if (!arguments) return failure_line(err, arguments.error());
  const std::optional<std::string> drive = services.read_release_drive();
  const bool recover_previous = recover_previous_requested(argv);
  if (Status run = run_until_done(services, drive, arguments->install_root, recover_previous);
      !run) {
    return failure_line(err, run.error());
  }
  return kExitSuccess;
}

int bootstrap_entry(std::span<const std::string> argv, const BootstrapServices& services,
                    std::FILE* out, std::FILE* err) {
  auto workers = services.start_workers();
  if (!workers) {
    std::fprintf(err, "Failed building the Runtime: %s\n", workers.error().text().c_str());
    std::fflush(err);
    return kExitNoRuntime;
  }
  platform::set_process_workers(workers->get());
  const int status = bootstrap_main(argv, services, out, err);
  // The process-wide pointer does not own the pool; it is cleared before `workers` goes out of
  // scope and destroys it.
  platform::set_process_workers(nullptr);
  return status;
}

}  // namespace kq::release::flow
