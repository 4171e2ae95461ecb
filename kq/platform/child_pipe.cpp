#include "kq/platform/child_pipe.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "kq/base/error_text.h"
#include "kq/platform/fault.h"

namespace kq::platform {

Status move_above_standard_descriptors(UniqueFd& fd) {
  constexpr int kFirstFree = 3;
  if (fd.get() >= kFirstFree) return ok();
  if (const int err = injected_errno(Op::open)) return fail(os_error(err));
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, kFirstFree);
  if (moved < 0) return fail(os_error(errno));
  fd.reset(moved);
  return ok();
}

Result<PipeEnds> make_pipe() {
  if (const int err = injected_errno(Op::pipe)) return fail(os_error(err));
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(os_error(errno));
  PipeEnds ends{UniqueFd(fds[0]), UniqueFd(fds[1])};
  KQ_TRY(move_above_standard_descriptors(ends.read));
  KQ_TRY(move_above_standard_descriptors(ends.write));
  return ends;
}

Result<std::size_t> pipe_bytes_available(int read_fd) {
  if (const int err = injected_errno(Op::read)) return fail(os_error(err));
  int available = 0;
  if (::ioctl(read_fd, FIONREAD, &available) != 0) return fail(os_error(errno));
  return static_cast<std::size_t>(available < 0 ? 0 : available);
}

Result<std::size_t> read_pipe(int read_fd, std::span<std::uint8_t> buffer) {
  if (const int err = injected_errno(Op::read)) return fail(os_error(err));
  for (;;) {
    const ssize_t n = ::read(read_fd, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(os_error(errno));
  }
}

}  // namespace kq::platform
