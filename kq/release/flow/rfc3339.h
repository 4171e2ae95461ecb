// RFC 3339 date-time texts read as the UTC instants they denote, to the nanosecond.
#pragma once

#include <optional>
#include <string_view>

#include "kq/tuf/utc_time.h"

namespace kq::release::flow {

// "YYYY-MM-DD" then "T", "t" or a space, then "HH:MM:SS", an optional fraction of one or more
// digits after ".", and the offset: "Z", "z" or a sign with "HH:MM". The date must exist in the
// Gregorian calendar; hours 00-23, minutes 00-59, seconds 00-60 (a leap second reads as the
// first second after it); offset hours 00-23. A fraction finer than a nanosecond is rounded up,
// so the instant is never taken as earlier than the text says. Nothing for any other text.
std::optional<tuf::UtcTime> parse_rfc3339(std::string_view text);

}  // namespace kq::release::flow
