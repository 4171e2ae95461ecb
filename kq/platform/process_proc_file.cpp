/*
 * Both reads use a buffer larger than the longest result they accept, so content cut short becomes
 * an error instead of passing for the whole.
 */
#include "kq/platform/process_proc_file.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "kq/platform/fault.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform {

std::expected<std::string, int> read_proc_file(const std::string& path, std::size_t bound) {
  if (const int err = injected_errno(Op::proc)) return std::unexpected(err);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::unexpected(errno);
  // The extra byte tells a full file from a longer one: with a bound of 64, 64 bytes pass and a
  // 65th gives E2BIG.
  std::string text(bound + 1, '\0');
  std::size_t used = 0;
  while (used < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + used, text.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > bound) return std::unexpected(E2BIG);
  text.resize(used);
  return text;
}

std::expected<std::string, int> read_proc_link(const std::string& path) {
  if (const int err = injected_errno(Op::proc)) return std::unexpected(err);
  std::string target(PATH_MAX, '\0');
  const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  if (n < 0) return std::unexpected(errno);
  // readlink cuts a long target without an error, so a completely filled buffer may hold only part
  // of it and is refused.
  if (static_cast<std::size_t>(n) >= target.size()) return std::unexpected(ENAMETOOLONG);
  target.resize(static_cast<std::size_t>(n));
  return target;
}

}  // namespace kq::platform
