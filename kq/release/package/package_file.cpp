/*
 * Turns a positioned read that may come up short into a full buffer or an error.
 */
#include "kq/release/package/package_file.h"

#include "kq/platform/file_ops.h"

namespace kq::release::package {

Status read_exact_at(int fd, std::uint64_t offset, std::span<std::uint8_t> buffer) {
  const std::size_t got = KQ_TRY(platform::read_at(fd, offset, buffer));
  // The buffer is not cleared here, so its contents mean nothing after a failure.
  if (got != buffer.size()) return fail("unexpected end of file");
  return ok();
}

}  // namespace kq::release::package
