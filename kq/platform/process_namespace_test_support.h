// Part of a test run in a PID namespace of its own, for tests of code that reads the machine's
// whole process list: there the list holds only the processes the test starts, whatever other
// programs of the machine run. Test code only.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace kq::platform::testing {

namespace process_namespace_detail {

inline void write_all(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// In the namespace's first process: /proc of the namespace, then `body` with its results
// written to `fd` as "R" and, for each failure, its file, line and message, each ended by NUL.
[[noreturn]] inline void run_first(int fd, const std::function<void()>& body) {
  if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
    write_all(fd, "U");
    ::_exit(0);
  }
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    body();
  }
  std::string report = "R";
  for (int i = 0; i < results.size(); ++i) {
    const ::testing::TestPartResult& result = results.GetTestPartResult(i);
    if (!result.failed()) continue;
    report += std::string(result.file_name() ? result.file_name() : "?") + '\0' +
              std::to_string(result.line_number()) + '\0' + result.message() + '\0';
  }
  write_all(fd, report);
  // Every other process of the namespace is killed as its first process ends.
  ::_exit(0);
}

}  // namespace process_namespace_detail

// Runs `body` (a part of the current test, with its assertions) in a forked process that is
// the first of a new PID namespace and mount namespace with its own /proc, so that the process
// list read there holds only what `body` starts; its failures are reported as this test's, and
// whatever it left running ends with it. False, with nothing run, when the kernel does not let
// this process make the namespaces or mount their /proc.
inline bool run_in_own_pid_namespace(const std::function<void()>& body) {
  namespace detail = process_namespace_detail;
  int out[2];
  if (::pipe(out) != 0) return false;
  const pid_t outer = ::fork();
  if (outer < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return false;
  }
  if (outer == 0) {
    ::close(out[0]);
    // Private mounts, so that the namespace's /proc is seen by nothing outside it.
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      detail::write_all(out[1], "U");
      ::_exit(0);
    }
    const pid_t first = ::fork();
    if (first == 0) detail::run_first(out[1], body);
    if (first < 0) detail::write_all(out[1], "U");
    int status = 0;
    while (first > 0 && ::waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string report;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(outer, &status, 0) < 0 && errno == EINTR) {
  }
  if (report.empty()) {
    ADD_FAILURE() << "the part of the test in its own PID namespace ended without a report";
    return true;
  }
  if (report[0] != 'R') return false;
  std::size_t at = 1;
  const auto field = [&] {
    const std::size_t end = report.find('\0', at);
    std::string text = report.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? report.size() : end + 1;
    return text;
  };
  while (at < report.size()) {
    const std::string file = field();
    const int line = std::atoi(field().c_str());
    const std::string message = field();
    ADD_FAILURE_AT(file.c_str(), line) << message;
  }
  return true;
}

// Runs `body` in a PID namespace of its own where the kernel allows it, else here, seeing the
// machine's whole process list (and saying so).
inline void run_with_own_processes_only(const std::function<void()>& body) {
  if (run_in_own_pid_namespace(body)) return;
  std::printf("no PID namespace of its own here: the test sees every process of the machine\n");
  body();
}

}  // namespace kq::platform::testing
