// Wall-clock and monotonic time.
#pragma once

#include <chrono>
#include <cstdint>

#include "kq/base/error.h"

namespace kq::platform {

// The system's UTC wall-clock time in whole milliseconds since 1970-01-01T00:00:00Z. A clock
// before that instant fails with "system UTC before epoch"; one whose count does not fit in 64
// bits with "system UTC range"; a failing clock read with the system's error text.
Result<std::uint64_t> system_utc_millis();

// A monotonic clock for deadlines and waits: never steps back, unaffected by wall-clock
// changes. Only differences between two readings mean anything.
Result<std::chrono::nanoseconds> monotonic_now();

}  // namespace kq::platform
