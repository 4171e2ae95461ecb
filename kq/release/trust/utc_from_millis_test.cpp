/*
 * Checks utc_from_millis in three ways: fixed instants around leap days and both ends of the
 * range, a sweep of days against gmtime_r, and readings past the limit, which must fail with the
 * exact error text.
 */
#include "kq/release/trust/utc_from_millis.h"

#include <gtest/gtest.h>

#include <ctime>

namespace kq::release::trust {
namespace {

tuf::UtcTime at(std::int32_t y, int mo, int d, std::uint32_t sec, std::uint32_t ns = 0) {
  return {y, static_cast<std::uint8_t>(mo), static_cast<std::uint8_t>(d), sec, ns};
}

TEST(UtcFromMillis, KnownInstants) {
  struct Case {
    std::uint64_t ms;
    tuf::UtcTime expected;
  };
  const Case cases[] = {
      {0, at(1970, 1, 1, 0)},
      {86'399'999, at(1970, 1, 1, 86'399, 999'000'000)},
      {951'782'400'000, at(2000, 2, 29, 0)},           // leap day of a 400-year leap year
      {4'107'542'400'000, at(2100, 3, 1, 0)},          // 2100 is no leap year
      {1'797'595'200'123, at(2026, 12, 18, 43'200, 123'000'000)},
      {kLatestClockReading, at(262142, 12, 31, 86'399, 999'000'000)},
  };
  for (const auto& c : cases) {
    auto t = utc_from_millis(c.ms);
    ASSERT_TRUE(t.has_value()) << c.ms;
    EXPECT_EQ(*t, c.expected) << c.ms;
  }
}

TEST(UtcFromMillis, AgreesWithTheCLibraryOverManyDays) {
  // Every 997th day up to the year 9999: the date the C library gives for the same second.
  for (std::uint64_t day = 0; day < 2'932'896; day += 997) {
    // The added 3'723'004 ms is 01:02:03.004, so each sampled day must give second 3723 and
    // 4'000'000 ns. A nonzero time of day also shows that it does not leak into the date.
    const std::uint64_t ms = day * 86'400'000 + 3'723'004;
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    ASSERT_NE(gmtime_r(&secs, &tm), nullptr);
    const auto t = utc_from_millis(ms);
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(*t, at(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, 3723, 4'000'000)) << day;
  }
}

TEST(UtcFromMillis, RefusesReadingsAfterTheLastDay) {
  // The first value is the first millisecond past the limit. UINT64_MAX shows that the far end of
  // the input type is refused too, not wrapped into some date.
  for (std::uint64_t ms : {kLatestClockReading + 1, std::uint64_t{UINT64_MAX}}) {
    auto t = utc_from_millis(ms);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error().text(), "UTC time range");
  }
}

}  // namespace
}  // namespace kq::release::trust
