// Test helpers for trees of processes: bounded waits, a process's parent and session, ids
// reported by processes over a pipe, and this test process as the reaper of its orphaned
// descendants. Test
// code only.
#pragma once

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
inline long session_of(std::uint32_t pid) { return proc_stat_field(pid, 6); }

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
