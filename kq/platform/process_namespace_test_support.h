// Part of a test run in a PID namespace of its own, for tests of code that reads the machine's
// whole process list: there the list holds only the processes the test starts, whatever other
// programs of the machine run; and a tracer outside that namespace, which is nobody in it.
// Test code only.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "kq/platform/process_tree_test_support.h"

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

// A tracer in the test's own PID namespace, made before run_in_own_pid_namespace, that seizes
// a process of the namespace made there when the part of the test in it asks. In there its id
// has no number: the kernel shows the process it traces as traced by nobody (TracerPid 0), yet
// refuses that process to every other tracer. It passes on every stop of its tracee, and lets
// go once the namespace has ended and the object goes.
class OuterTracer {
 public:
  OuterTracer() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return;
    helper_ = ::fork();
    if (helper_ == 0) {
      // It holds nothing of the test's but its end: a copy of a connection's end would keep
      // the connection open for its peer.
      const int own = ends[1];
      ::close_range(3, static_cast<unsigned>(own) - 1, 0);
      ::close_range(static_cast<unsigned>(own) + 1, ~0u, 0);
      serve(own);
    }
    ::close(ends[1]);
    if (helper_ > 0) {
      connection_ = ends[0];
    } else {
      ::close(ends[0]);
    }
  }
  ~OuterTracer() {
    if (helper_ <= 0) return;
    // Its last word: the helper lets go of its tracee and ends once every end but its own is
    // closed, the copies of the namespace's processes among them.
    ::close(connection_);
    while (::waitpid(helper_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  OuterTracer(const OuterTracer&) = delete;
  OuterTracer& operator=(const OuterTracer&) = delete;

  // From the part of the test in its own namespace: has process `pid` (its id there) seized
  // from outside; whether it is. Once per object.
  bool seize(pid_t pid) const {
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u));
    if (handle < 0) return false;
    HandleMessage out;
    cmsghdr* rights = CMSG_FIRSTHDR(&out.message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &handle, sizeof handle);
    const bool sent = ::sendmsg(connection_, &out.message, MSG_NOSIGNAL) == 1;
    ::close(handle);
    char seized = 0;
    return sent && ::recv(connection_, &seized, 1, 0) == 1 && seized == 1;
  }

 private:
  // The one message the helper takes: a byte, and a descriptor beside it.
  struct HandleMessage {
    HandleMessage() {
      message.msg_iov = &payload;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
    }
    HandleMessage(const HandleMessage&) = delete;
    HandleMessage& operator=(const HandleMessage&) = delete;

    char word = 0;
    iovec payload{&word, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
  };

  // The helper: receives a handle on the process to trace, seizes it by the id it has in this
  // namespace (the handle's fdinfo, read through this namespace's /proc, gives it), answers
  // whether it did, and holds it until its connection ends.
  [[noreturn]] static void serve(int connection) {
    const pid_t pid = received_pid(connection);
    if (pid > 0) {
      const OtherTracer tracer(pid);
      const char seized = tracer.seized() ? 1 : 0;
      (void)!::send(connection, &seized, 1, MSG_NOSIGNAL);
      char more = 0;
      while (::recv(connection, &more, 1, 0) > 0) {
      }
    }
    ::_exit(0);
  }

  // The id, in this namespace, of the process whose handle comes in on `connection`; -1 when
  // none comes or it cannot be read.
  static pid_t received_pid(int connection) {
    HandleMessage in;
    if (::recvmsg(connection, &in.message, MSG_CMSG_CLOEXEC) != 1) return -1;
    const cmsghdr* rights = CMSG_FIRSTHDR(&in.message);
    if (rights == nullptr || rights->cmsg_type != SCM_RIGHTS) return -1;
    int handle = -1;
    std::memcpy(&handle, CMSG_DATA(rights), sizeof handle);
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", handle);
    const int info = ::open(path, O_RDONLY | O_CLOEXEC);
    char text[1024] = {};
    const ssize_t n = info < 0 ? -1 : ::read(info, text, sizeof text - 1);
    if (info >= 0) ::close(info);
    ::close(handle);
    if (n <= 0) return -1;
    const char* field = std::strstr(text, "\nPid:");
    return field == nullptr ? -1 : static_cast<pid_t>(std::atol(field + 6));
  }

  pid_t helper_ = -1;
  int connection_ = -1;
};

}  // namespace kq::platform::testing
