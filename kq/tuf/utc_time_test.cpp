/*
 * Checks parse_expires over texts it must read and texts it must refuse, then the boundary at
 * which is_expired turns true.
 */
#include "kq/tuf/utc_time.h"

#include <gtest/gtest.h>

namespace kq::tuf {
namespace {

TEST(ParseExpires, ReadsTheCalendarForm) {
  const struct {
    const char* text;
    UtcTime time;
  } cases[] = {
      {"2030-01-02T03:04:05Z", {2030, 1, 2, 3 * 3600 + 4 * 60 + 5, 0}},
      {"2024-02-29T23:59:59Z", {2024, 2, 29, 86399, 0}},
      {"2000-02-29T00:00:00Z", {2000, 2, 29, 0, 0}},
      {"0000-01-01T00:00:00Z", {0, 1, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    auto time = parse_expires(c.text);
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(time.has_value()) << c.text;
    EXPECT_EQ(*time, c.time) << c.text;
  }
}

TEST(ParseExpires, RefusesEverythingElse) {
  // Ranges, shape and calendar are broken in turn: 1900 is no leap year, being divisible by 100
  // and not by 400, and "+030" fills four places yet holds a non-digit.
  for (const char* text : {"2023-02-29T00:00:00Z", "1900-02-29T00:00:00Z", "2030-13-01T00:00:00Z",
                           "2030-04-31T00:00:00Z", "2030-01-00T00:00:00Z", "2030-01-01T24:00:00Z",
                           "2030-01-01T00:60:00Z", "2030-01-01T00:00:60Z", "2030-01-01T00:00:00z",
                           "2030-01-01T00:00:00", "2030-01-01T00:00:00.5Z", "2030-01-01 00:00:00Z",
                           "2030-01-01T00:00:00+00:00", "12030-01-01T00:00:00Z", "+030-01-01T00:00:00Z", ""}) {
    auto time = parse_expires(text);
    ASSERT_FALSE(time.has_value()) << text;
    EXPECT_EQ(time.error().kind(), ErrorKind::invalid_metadata) << text;
  }
}

TEST(IsExpired, AnExpiryMustBeStrictlyLater) {
  const UtcTime expires{2030, 6, 1, 43200, 0};
  EXPECT_TRUE(is_expired(expires, expires));
  EXPECT_TRUE(is_expired(expires, {2030, 6, 1, 43200, 1}));
  // One nanosecond before the expiry: 43199 s and 999999999 ns still orders below 43200 s, as
  // seconds are compared before nanoseconds.
  EXPECT_FALSE(is_expired(expires, {2030, 6, 1, 43199, 999'999'999}));
  EXPECT_TRUE(is_expired(expires, {2031, 1, 1, 0, 0}));
  EXPECT_FALSE(is_expired(expires, {2030, 5, 31, 86399, 0}));
}

}  // namespace
}  // namespace kq::tuf
