// Test helpers for process custody: copies of the stand-in launcher laid out like releases,
// bounded waits, and looks at a child through /proc. Test code only.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kq/platform/child_pipe.h"
#include "kq/platform/named_mutex.h"
#include "kq/platform/process_tree_test_support.h"
#include "kq/platform/temp_dir.h"
#include "kq/release/runtime/child_start.h"
#include "kq/release/runtime/readiness_ack.h"

namespace kq::release::runtime::testing {

inline const std::filesystem::path kBuiltLauncher = KQ_LAUNCHER_PATH;

// An attempt id as the bootstrap draws them.
inline const std::string kAttempt = "0123456789abcdef00112233445566ff";

// Copies the stand-in launcher to `dir`/`relative` (making the directories) as an ordinary
// executable file of its own.
inline std::filesystem::path copy_launcher(const std::filesystem::path& dir,
                                           const std::filesystem::path& relative) {
  const std::filesystem::path target = dir / relative;
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(kBuiltLauncher, target,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(target, std::filesystem::perms::owner_all);
  return target;
}

// Copies the system's shell to `dir`/`relative` as an ordinary executable file of its own: a
// native program, started with "-c" and a command, for the launchers whose deeds a test spells
// out (the start runs no script).
inline std::filesystem::path copy_shell(const std::filesystem::path& dir,
                                        const std::filesystem::path& relative) {
  const std::filesystem::path target = dir / relative;
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file("/bin/sh", target, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(target, std::filesystem::perms::owner_all);
  return target;
}

using platform::testing::eventually;

// Serialises the tests that run processes under the product's executable names, or expect none
// to run, across test programs and build trees of this user: the uninstall guard sees every
// process of the machine. Held while the object lives; waits at most two minutes for it.
class ProductProcessTestLock {
 public:
  ProductProcessTestLock() {
    auto mutex = platform::NamedMutex::open("velquor-product-process-tests");
    if (!mutex) {
      error_ = mutex.error().text();
      return;
    }
    const bool taken = eventually(
        [&] {
          auto locked = mutex->try_lock();
          if (!locked) error_ = locked.error().text();
          return !locked || *locked;
        },
        std::chrono::minutes(2));
    if (taken && error_.empty()) {
      mutex_.emplace(std::move(*mutex));
    } else if (error_.empty()) {
      error_ = "another test keeps product processes running";
    }
  }
  bool held() const { return mutex_.has_value(); }
  const std::string& error() const { return error_; }

 private:
  std::optional<platform::NamedMutex> mutex_;
  std::string error_;
};

// The launcher's arguments for an attempt, with the lifetime bound every test launcher gets.
inline std::vector<std::string> launcher_args(const std::string& attempt = kAttempt) {
  return {"--install-root", "/nonexistent-root", "--attempt", attempt};
}

inline ChildEnvironment launcher_env(const std::string& mode = "ready",
                                     const std::string& report = "") {
  ChildEnvironment env{{"VELQUOR_LAUNCHER_MODE", mode},
                       {"VELQUOR_LAUNCHER_LIFETIME_SECONDS", "60"}};
  if (!report.empty()) env["VELQUOR_LAUNCHER_REPORT"] = report;
  return env;
}

// Waits (bounded) until the child's readiness pipe holds at least `bytes` bytes, then reads
// what it holds (at most 64 bytes). Empty when nothing arrived.
inline std::vector<std::uint8_t> read_ready_pipe(const SpawnedChild& child,
                                                 std::size_t bytes = kReadinessAckBytes) {
  const bool arrived = eventually([&] {
    auto available = platform::pipe_bytes_available(child.ready_pipe.get());
    return available && *available >= bytes;
  });
  if (!arrived) return {};
  std::vector<std::uint8_t> message(64);
  auto n = platform::read_pipe(child.ready_pipe.get(), message);
  message.resize(n ? *n : 0);
  return message;
}

// Starts a copy of the launcher that just keeps running, and returns once it runs its image.
inline Result<SpawnedChild> run_idle_launcher(const std::filesystem::path& executable,
                                              const std::string& mode = "silent") {
  SpawnedChild child = KQ_TRY(spawn_child(executable.native(), launcher_args(),
                                          launcher_env(mode)));
  KQ_TRY(resume_child(child));
  return child;
}

// A copy of the launcher started with a plain fork and exec, for paths that spawn_child refuses;
// killed and reaped when dropped, and ending by itself within a minute if this test dies.
class PlainLauncher {
 public:
  explicit PlainLauncher(const std::filesystem::path& executable) {
    const std::string path = executable.native();
    char lifetime[] = "VELQUOR_LAUNCHER_LIFETIME_SECONDS=60";
    char* const environment[] = {lifetime, nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execle(path.c_str(), path.c_str(), "--install-root", "/r", "--attempt", kAttempt.c_str(),
               "--mode", "silent", static_cast<char*>(nullptr), environment);
      ::_exit(127);
    }
  }
  ~PlainLauncher() {
    if (pid_ > 0) platform::testing::kill_and_reap_child(pid_);
  }
  PlainLauncher(const PlainLauncher&) = delete;
  PlainLauncher& operator=(const PlainLauncher&) = delete;

  // Waits (bounded) until the child runs the launcher's image rather than this program's.
  bool running() const {
    const std::string exe = "/proc/" + std::to_string(pid_) + "/exe";
    return pid_ > 0 && eventually([&] {
             std::error_code ec;
             return std::filesystem::read_symlink(exe, ec).filename() != "kq_release_runtime_test";
           });
  }

 private:
  pid_t pid_ = -1;
};

// Whether this process has no child left, running or unreaped.
inline bool no_children_left() {
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

inline std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The NUL-separated entries of /proc/<pid>/environ.
inline std::vector<std::string> environment_of(std::uint32_t pid) {
  const std::string text = read_text_file("/proc/" + std::to_string(pid) + "/environ");
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\0', start);
    entries.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return entries;
}

// Holds process `pid` while it runs in a job that this process started: the keeper, its parent,
// is a child of this process.
inline std::optional<platform::testing::OwnProcess> hold_in_own_job(std::uint32_t pid) {
  return platform::testing::OwnProcess::hold(pid, [](std::uint32_t p) {
    const long keeper = platform::testing::parent_of(p);
    return keeper > 0 &&
           platform::testing::parent_of(static_cast<std::uint32_t>(keeper)) == ::getpid();
  });
}

// The keeper of the job that runs `pid`, held while it runs: a child of this process.
inline std::optional<platform::testing::OwnProcess> hold_keeper_of(std::uint32_t pid) {
  const long keeper = platform::testing::parent_of(pid);
  if (keeper <= 0) return std::nullopt;
  return platform::testing::OwnProcess::hold_child_of(static_cast<std::uint32_t>(keeper),
                                                      ::getpid());
}

// Holds launcher `pid` while it runs with `drive` as its drive directory (its environment says
// so): a launcher of this test, and not a process that was given the id of one that ended.
inline std::optional<platform::testing::OwnProcess> hold_launcher(
    std::uint32_t pid, const std::filesystem::path& drive) {
  const std::string entry = "VELQUOR_RELEASE_DRIVE=" + drive.string();
  return platform::testing::OwnProcess::hold(pid, [&](std::uint32_t p) {
    const std::vector<std::string> environment = environment_of(p);
    return std::find(environment.begin(), environment.end(), entry) != environment.end();
  });
}

}  // namespace kq::release::runtime::testing
