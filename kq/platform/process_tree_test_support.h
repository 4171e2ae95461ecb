// Test helpers for trees of processes: bounded waits, a process's parent and session, ids
// reported by processes over a pipe, processes ended only through a handle on them, a tracer
// of a process of the test, and this test process as the reaper of its orphaned descendants.
// Test code only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kq/platform/process_handle.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform::testing {

// Polls `done` every 10 ms until it holds or `limit` passes; whether it held.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Field `index` (1-based, as proc(5) numbers them) of /proc/<pid>/stat; 0 when unreadable.
inline long proc_stat_field(std::uint32_t pid, int index) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || index < 3) return 0;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int i = 3; i <= index; ++i) fields >> field;
  return fields ? std::stol(field) : 0;
}
inline long parent_of(std::uint32_t pid) { return proc_stat_field(pid, 4); }
// The state letter of process `pid` (field 3: 'R', 'S', 't' for stopped by its tracer, 'Z',
// ...), '?' when it cannot be read.
inline char state_of(std::uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}
inline long session_of(std::uint32_t pid) { return proc_stat_field(pid, 6); }

// A process of this test, held through a handle opened while it was known to be the test's.
// Signals sent through it reach that process or none: an id may be given to another process
// as soon as the one that had it was reaped, by whichever parent, so a test never signals a
// process by its bare id unless it is the test's own child and not yet reaped.
class OwnProcess {
 public:
  // Holds process `pid` when `is_ours(pid)`, asked once the handle is open, says it is this
  // test's, and it still runs after that, so that the answer was about the process held.
  // Nothing when no process has the id, it has ended, or it is not this test's.
  static std::optional<OwnProcess> hold(std::uint32_t pid,
                                        const std::function<bool(std::uint32_t)>& is_ours) {
    auto handle = ProcessHandle::open(pid);
    if (!handle || !handle->has_value()) return std::nullopt;
    if (!is_ours(pid)) return std::nullopt;
    if ((*handle)->has_exited().value_or(true)) return std::nullopt;
    return OwnProcess(std::move(**handle));
  }

  // Holds `pid` when it is a running child of this process: a child of the keeper of a job,
  // say, whose id the test read from /proc.
  static std::optional<OwnProcess> hold_child_of(std::uint32_t pid, pid_t parent) {
    return hold(pid, [&](std::uint32_t p) { return parent_of(p) == static_cast<long>(parent); });
  }

  // Holds `pid` when it runs anywhere below `ancestor`, a process known to be this test's (its
  // own child not yet reaped, say), following parents up at most `depth` steps.
  static std::optional<OwnProcess> hold_descendant_of(std::uint32_t pid, pid_t ancestor,
                                                      int depth = 8) {
    return hold(pid, [&](std::uint32_t p) {
      long up = parent_of(p);
      for (int step = 0; up > 1 && step < depth; ++step) {
        if (up == static_cast<long>(ancestor)) return true;
        up = parent_of(static_cast<std::uint32_t>(up));
      }
      return false;
    });
  }

  std::uint32_t pid() const { return handle_.pid(); }
  bool ended() const { return handle_.has_exited().value_or(true); }
  bool signal(int sig) const { return handle_.send_signal(sig).has_value(); }

  // Sends SIGKILL and waits at most `limit` for the process to end; whether it ended. Whoever
  // is its parent reaps it.
  bool kill(std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    return signal(SIGKILL) && eventually([&] { return ended(); }, limit);
  }

 private:
  explicit OwnProcess(ProcessHandle handle) : handle_(std::move(handle)) {}
  ProcessHandle handle_;
};

// Kills child `pid` of this process, not yet reaped (so its id is still its own), and reaps it;
// its wait status.
inline int kill_and_reap_child(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A process of this test that seizes `pid`, as any process of the same user may, and passes on
// every stop of its tracee so that it runs as untraced; it ends (and lets go) when killed.
class OtherTracer {
 public:
  explicit OtherTracer(pid_t pid) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // It holds nothing of the test's but its report: a copy of a connection's end would keep
      // the connection open for its peer.
      const int report = ready[1];
      ::close_range(3, static_cast<unsigned>(report) - 1, 0);
      ::close_range(static_cast<unsigned>(report) + 1, ~0u, 0);
      const char seized = ::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0 ? 1 : 0;
      (void)!::write(report, &seized, 1);
      for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, __WALL) < 0) ::_exit(0);
        if (WIFSTOPPED(status)) {
          const int signal = (status >> 16) == 0 ? WSTOPSIG(status) : 0;
          ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
        }
      }
    }
    ::close(ready[1]);
    char seized = 0;
    seized_ = pid_ > 0 && ::read(ready[0], &seized, 1) == 1 && seized == 1;
    ::close(ready[0]);
  }
  ~OtherTracer() {
    if (pid_ > 0) kill_and_reap_child(pid_);
  }
  OtherTracer(const OtherTracer&) = delete;
  OtherTracer& operator=(const OtherTracer&) = delete;

  bool seized() const { return seized_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool seized_ = false;
};

// A duplicate, in this process, of the one socket that process `pid` holds (a child of this
// process, or one it may trace): the same end of the same connection, whose waiting bytes this
// process can count. Closed when the process holds no socket or it cannot be taken.
inline UniqueFd socket_of(std::uint32_t pid) {
  const UniqueFd handle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)));
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code link_ec;
    if (!std::filesystem::read_symlink(entry.path(), link_ec).native().starts_with("socket:")) {
      continue;
    }
    const int number = std::stoi(entry.path().filename().native());
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_getfd, handle.get(), number, 0u)));
  }
  return UniqueFd();
}

// Kills `process`, from a thread of its own, as soon as a byte waits on `connection` (its own
// end of a connection, from socket_of), which it lets go of first so that the end closes with
// the process. Waits at most 10 s for the byte; the thread is joined when the object goes.
class KillWhenSpokenTo {
 public:
  KillWhenSpokenTo(const OwnProcess& process, UniqueFd connection)
      : thread_([&process, connection = std::move(connection)]() mutable {
          eventually([&] {
            int waiting = 0;
            return ::ioctl(connection.get(), FIONREAD, &waiting) == 0 && waiting > 0;
          });
          connection.reset();
          process.signal(SIGKILL);
        }) {}
  ~KillWhenSpokenTo() { thread_.join(); }
  KillWhenSpokenTo(const KillWhenSpokenTo&) = delete;
  KillWhenSpokenTo& operator=(const KillWhenSpokenTo&) = delete;

 private:
  std::thread thread_;
};

// Reads lines from `fd` until `count` numbers arrived, or at most 10 s; the numbers read.
inline std::vector<std::uint32_t> read_reported_pids(int fd, std::size_t count) {
  std::vector<std::uint32_t> pids;
  std::string pending;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pids.size() < count && std::chrono::steady_clock::now() < deadline) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      pids.push_back(static_cast<std::uint32_t>(std::stoul(pending.substr(0, end))));
      pending.erase(0, end + 1);
    }
  }
  return pids;
}

// Whether every writer of the pipe `fd` is gone (end of file) within `limit`; bytes still
// waiting in the pipe are read and dropped.
inline bool pipe_writers_gone(int fd, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
  return false;
}

// Makes this process the reaper of its orphaned descendants while the object lives, and reaps
// whatever comes to it (at most 10 s) when it goes.
class ScopedSubreaper {
 public:
  ScopedSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~ScopedSubreaper() {
    reap_all();
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  ScopedSubreaper(const ScopedSubreaper&) = delete;
  ScopedSubreaper& operator=(const ScopedSubreaper&) = delete;

  // Reaps every child of this process, waiting at most 10 s for them to end.
  static void reap_all() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
      if (pid < 0 && errno == ECHILD) return;
      if (pid <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

}  // namespace kq::platform::testing
