/*
 * Turns a process id into a pidfd once, in open; polling and signalling then go through that
 * descriptor, and the stored id is only reported back. Injected errors take the place of the
 * system call in open, has_exited and send_signal.
 */
#include "kq/platform/process_handle.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "kq/base/error_text.h"
#include "kq/platform/fault.h"

namespace kq::platform {

Result<std::optional<ProcessHandle>> ProcessHandle::open(std::uint32_t pid) {
  // An id beyond the range of pid_t can name no process.
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return std::nullopt;
  // An injected error passes through the same mapping as a real one, so ESRCH here also yields
  // nothing rather than a failure.
  int err = injected_errno(Op::open);
  int fd = -1;
  if (err == 0) {
    fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u));
    if (fd < 0) err = errno;
  }
  // An id that names a thread is refused with EINVAL, or with ENOENT by newer kernels.
  if (err == ESRCH || err == EINVAL || err == ENOENT) return std::nullopt;
  if (err != 0) return fail(os_error(err));
  return ProcessHandle(UniqueFd(fd), pid);
}

Result<bool> ProcessHandle::has_exited() const {
  if (const int err = injected_errno(Op::wait)) return fail(os_error(err));
  pollfd entry{fd_.get(), POLLIN, 0};
  for (;;) {
    const int n = ::poll(&entry, 1, 0);
    if (n == 0) return false;
    if (n > 0) {
      // poll counts a bad descriptor as ready instead of failing; without this test it would read
      // as a process still running.
      if ((entry.revents & POLLNVAL) != 0) return fail(os_error(EBADF));
      return (entry.revents & (POLLIN | POLLHUP)) != 0;
    }
    if (errno != EINTR) return fail(os_error(errno));
  }
}

bool ProcessHandle::wait_for_end_or(int other, std::chrono::milliseconds limit) const {
  pollfd entries[2] = {{fd_.get(), POLLIN, 0}, {other, POLLIN, 0}};
  const nfds_t count = other >= 0 ? 2 : 1;
  // A negative timeout would make poll wait forever, so -5 ms becomes 0.
  if (::poll(entries, count, static_cast<int>(std::max<std::int64_t>(limit.count(), 0))) <= 0) {
    return false;
  }
  // A pipe whose writer has closed with bytes left reports POLLIN and POLLHUP together, giving
  // false until it is drained.
  return count == 2 && (entries[1].revents & POLLIN) == 0 &&
         (entries[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

Status ProcessHandle::send_signal(int signal) const {
  if (const int err = injected_errno(Op::signal)) return fail(os_error(err));
  if (::syscall(SYS_pidfd_send_signal, fd_.get(), signal, nullptr, 0u) == 0) return ok();
  if (errno == ESRCH) return ok();
  return fail(os_error(errno));
}

}  // namespace kq::platform
