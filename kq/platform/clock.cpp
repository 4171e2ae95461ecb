#include "kq/platform/clock.h"

#include <time.h>

#include "kq/platform/os_call.h"

namespace kq::platform {
namespace {

Result<timespec> read_clock(clockid_t id) {
  timespec ts{};
  KQ_TRY(os_call(Op::clock, [&] { return ::clock_gettime(id, &ts); }));
  return ts;
}

}  // namespace

Result<std::uint64_t> system_utc_millis() {
  const timespec ts = KQ_TRY(read_clock(CLOCK_REALTIME));
  if (ts.tv_sec < 0) return fail("system UTC before epoch");
  const auto seconds = static_cast<std::uint64_t>(ts.tv_sec);
  const auto millis = static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
  std::uint64_t total = 0;
  if (__builtin_mul_overflow(seconds, std::uint64_t{1000}, &total) ||
      __builtin_add_overflow(total, millis, &total)) {
    return fail("system UTC range");
  }
  return total;
}

Result<std::chrono::nanoseconds> monotonic_now() {
  const timespec ts = KQ_TRY(read_clock(CLOCK_MONOTONIC));
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace kq::platform
