#include "kq/release/trust/utc_from_millis.h"

namespace kq::release::trust {

Result<tuf::UtcTime> utc_from_millis(std::uint64_t ms) {
  if (ms > kLatestClockReading) return fail("UTC time range");
  const std::uint64_t day_number = ms / 86'400'000;
  // Days since 1970-01-01 to a civil date, counting in 400-year eras that start on March 1st
  // (H. Hinnant's civil_from_days); every value here is non-negative.
  const std::uint64_t z = day_number + 719'468;
  const std::uint64_t era = z / 146'097;
  const std::uint64_t doe = z - era * 146'097;
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::uint64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  tuf::UtcTime t;
  t.year = static_cast<std::int32_t>(year);
  t.month = static_cast<std::uint8_t>(month);
  t.day = static_cast<std::uint8_t>(day);
  t.second_of_day = static_cast<std::uint32_t>((ms / 1000) % 86'400);
  t.nanosecond = static_cast<std::uint32_t>(ms % 1000) * 1'000'000;
  return t;
}

}  // namespace kq::release::trust
