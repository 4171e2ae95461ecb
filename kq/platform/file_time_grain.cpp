/*
 * Cuts file times down to a process-wide grain that a scoped test object sets and its destructor
 * puts back to 1.
 */
#include "kq/platform/file_time_grain.h"

#include <time.h>

#include <algorithm>
#include <atomic>

namespace kq::platform {
namespace {

std::atomic<std::int64_t> g_grain{1};  // only tests change it

}  // namespace

struct timespec reported_file_time(const struct timespec& time) {
  const std::int64_t grain = g_grain.load(std::memory_order_relaxed);
  if (grain == 1) return time;
  struct timespec cut = time;
  // A grain of 1'000'000 turns 123'456'789 ns into 123'000'000; a whole second leaves 0.
  cut.tv_nsec -= cut.tv_nsec % grain;
  return cut;
}

namespace testing {

FileTimeGrain::FileTimeGrain(std::int64_t grain_ns) noexcept {
  g_grain.store(std::clamp<std::int64_t>(grain_ns, 1, 1'000'000'000));
}

FileTimeGrain::~FileTimeGrain() { g_grain.store(1); }

}  // namespace testing
}  // namespace kq::platform
