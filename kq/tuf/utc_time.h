// A UTC instant as the expiry comparisons take it: a proleptic Gregorian date, the second of the
// day and the nanosecond within it. Ordered field by field, earliest first.
#pragma once

#include <compare>
#include <cstdint>
#include <string_view>

#include "kq/tuf/error.h"

namespace kq::tuf {

struct UtcTime {
  std::int32_t year = 1970;
  std::uint8_t month = 1;           // 1..12
  std::uint8_t day = 1;             // 1..31, valid for the month
  std::uint32_t second_of_day = 0;  // 0..86399
  std::uint32_t nanosecond = 0;     // 0..999999999

  friend auto operator<=>(const UtcTime&, const UtcTime&) = default;
  friend bool operator==(const UtcTime&, const UtcTime&) = default;
};

// Reads the `expires` form "YYYY-MM-DDTHH:MM:SSZ" (four-digit year, a real calendar date, no
// leap second); anything else is invalid_metadata.
Result<UtcTime> parse_expires(std::string_view text);

// A document whose expiry is at or before `now` has expired: an expiry must be strictly later.
inline bool is_expired(const UtcTime& expires, const UtcTime& now) { return expires <= now; }

}  // namespace kq::tuf
