// Trust clock readings (milliseconds since 1970-01-01T00:00:00 UTC) as the UTC instants that the
// TUF expiry comparisons take.
#pragma once

#include <cstdint>

#include "kq/base/error.h"
#include "kq/tuf/utc_time.h"

namespace kq::release::trust {

// 262142-12-31T23:59:59.999, the latest reading that converts.
inline constexpr std::uint64_t kLatestClockReading = 8'210'266'876'799'999;

// The proleptic Gregorian date, second of the day and nanosecond of `ms`; "UTC time range" for
// a reading whose day falls after 262142-12-31.
Result<tuf::UtcTime> utc_from_millis(std::uint64_t ms);

}  // namespace kq::release::trust
