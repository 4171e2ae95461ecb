/*
 * Fills a buffer with getrandom, calling again while bytes are missing, since one call may give
 * fewer than asked.
 */
#include "kq/platform/random.h"

#include <sys/random.h>

#include "kq/platform/os_call.h"

namespace kq::platform {

Status fill_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = KQ_TRY(os_call(Op::random, [&] {
      return ::getrandom(out.data() + done, out.size() - done, 0);
    }));
    done += static_cast<std::size_t>(n);
  }
  return ok();
}

}  // namespace kq::platform
