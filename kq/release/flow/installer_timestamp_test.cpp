/*
 * Tests the expiry check and the date-time parser beneath it. Expiry cases wrap one date-time in a
 * small metadata document and compare it with a fixed clock; refusal cases pass whole documents
 * and match the error text. The last test calls parse_rfc3339 directly, since a boolean cannot
 * show which UTC fields an offset, a leap second or a long fraction produced.
 */
#include "kq/release/flow/installer_timestamp.h"

#include <gtest/gtest.h>

#include "kq/release/flow/rfc3339.h"

namespace kq::release::flow {
namespace {

// 2026-12-19T04:00:00.250Z
constexpr std::uint64_t kNow = 1'797'652'800'250;

Result<bool> check(std::string_view json, std::uint64_t now = kNow) {
  return check_installer_timestamp(as_bytes(json), now);
}

// The text goes in unescaped, so it must not hold a quote or a backslash.
std::string with_expires(std::string_view expires) {
  return R"({"signatures":[],"signed":{"_type":"timestamp","expires":")" + std::string(expires) +
         R"("}})";
}

TEST(InstallerTimestamp, ExpiresAtOrBeforeNow) {
  struct Case {
    std::string expires;
    bool expired;
  };
  // An offset is subtracted to reach UTC: 23:30:00.251 on the 18th at -04:30 is 04:00:00.251 on
  // the 19th, one millisecond after kNow. The last row carries into year 10000, so the comparison
  // must hold beyond four-digit years.
  const Case cases[] = {
      {"2026-12-19T04:00:00.250Z", true},  // equal to the millisecond
      {"2026-12-19T04:00:00.251Z", false},
      {"2026-12-19T04:00:00.249999999Z", true},
      // Finer than the clock: expires at the first millisecond at or after it.
      {"2026-12-19T04:00:00.2500001Z", false},
      {"2026-12-19T04:00:00.25000000000001Z", false},
      {"2026-12-19T04:00:00.25000000000000Z", true},
      {"2026-12-19t04:00:00.25z", true},
      {"2026-12-19 04:00:01Z", false},
      // Offsets: the same instant written in other zones.
      {"2026-12-19T05:00:00.250+01:00", true},
      {"2026-12-19T05:00:00.251+01:00", false},
      {"2026-12-18T23:30:00.251-04:30", false},
      {"2026-12-18T23:30:00.250-04:30", true},
      {"2026-12-18T23:59:59+23:59", true},
      {"2027-01-01T00:00:00Z", false},
      {"1970-01-01T00:00:00Z", true},
      {"9999-12-31T23:59:60-23:59", false},
  };
  for (const Case& c : cases) {
    auto expired = check(with_expires(c.expires));
    ASSERT_TRUE(expired) << c.expires << ": " << expired.error().text();
    EXPECT_EQ(*expired, c.expired) << c.expires;
  }
}

TEST(InstallerTimestamp, Refusals) {
  struct Case {
    std::string json;
    std::string error;
  };
  // The first five rows have no string at signed.expires; the others have one that the parser
  // refuses. 2030 is not a leap year, so it has no 29 February, and a seconds field of 60 is
  // accepted elsewhere in these tests while 61 is not.
  const Case cases[] = {
      {R"({"signed":{"expires":1797652800}})", "installer timestamp expiration absent"},
      {R"({"signed":{}})", "installer timestamp expiration absent"},
      {R"({"signed":[]})", "installer timestamp expiration absent"},
      {R"({"expires":"2030-01-01T00:00:00Z"})", "installer timestamp expiration absent"},
      {R"(["signed"])", "installer timestamp expiration absent"},
      {with_expires("2030-01-01"), "installer timestamp expiration invalid"},
      {with_expires("2030-01-01T00:00:00"), "installer timestamp expiration invalid"},
      {with_expires("2030-02-29T00:00:00Z"), "installer timestamp expiration invalid"},
      {with_expires("2030-13-01T00:00:00Z"), "installer timestamp expiration invalid"},
      {with_expires("2030-01-01T24:00:00Z"), "installer timestamp expiration invalid"},
      {with_expires("2030-01-01T00:60:00Z"), "installer timestamp expiration invalid"},
      {with_expires("2030-01-01T00:00:61Z"), "installer timestamp expiration invalid"},
      {with_expires("2030-01-01T00:00:00.Z"), "installer timestamp expiration invalid"},
      {with_expires("2030-01-01T00:00:00+0100"), "installer timestamp expiration invalid"},
      {with_expires("2030-01-01T00:00:00+24:00"), "installer timestamp expiration invalid"},
      {with_expires("2030-01-01T00:00:00Z "), "installer timestamp expiration invalid"},
      {with_expires("2030-1-01T00:00:00Z"), "installer timestamp expiration invalid"},
      {with_expires("+2030-01-01T00:00:00Z"), "installer timestamp expiration invalid"},
      {with_expires("2030-01-01_00:00:00Z"), "installer timestamp expiration invalid"},
  };
  for (const Case& c : cases) {
    auto expired = check(c.json);
    ASSERT_FALSE(expired) << c.json;
    EXPECT_EQ(expired.error().text(), c.error) << c.json;
  }
  // A complete document followed by more text must fail as JSON, before its expiration is looked
  // at.
  auto trailing = check(with_expires("2030-01-01T00:00:00Z") + " x");
  ASSERT_FALSE(trailing);
  EXPECT_NE(trailing.error().text().find(" at line 1 column"), std::string::npos)
      << trailing.error().text();
  // The document is valid here, so the error can come only from converting the clock, which
  // happens after the expiration is parsed.
  auto range = check(with_expires("2030-01-01T00:00:00Z"), ~std::uint64_t{0});
  ASSERT_FALSE(range);
  EXPECT_EQ(range.error().text(), "UTC time range");
}

TEST(Rfc3339, OffsetsCarryAcrossDaysMonthsAndYears) {
  struct Case {
    std::string text;
    tuf::UtcTime utc;
  };
  // second_of_day counts from UTC midnight: 00:30 on 1 March 2024 at +01:00 is 23:30 on 29
  // February, or 84600 seconds. A fraction finer than a nanosecond rounds up, so ten nines carry
  // through second, day and month to 1 July.
  const Case cases[] = {
      {"2024-03-01T00:30:00+01:00", {2024, 2, 29, 84600, 0}},
      {"2023-12-31T23:00:00-01:00", {2024, 1, 1, 0, 0}},
      {"0000-01-01T00:00:00+00:01", {-1, 12, 31, 86340, 0}},
      {"2030-06-30T23:59:60Z", {2030, 7, 1, 0, 0}},
      {"2030-06-30T23:59:59.9999999999Z", {2030, 7, 1, 0, 0}},
      {"2030-06-30T12:00:00.5Z", {2030, 6, 30, 43200, 500'000'000}},
  };
  for (const Case& c : cases) {
    auto utc = parse_rfc3339(c.text);
    ASSERT_TRUE(utc) << c.text;
    EXPECT_EQ(*utc, c.utc) << c.text << ": " << utc->year << "-" << int(utc->month) << "-"
                           << int(utc->day) << " " << utc->second_of_day << "." << utc->nanosecond;
  }
}

}  // namespace
}  // namespace kq::release::flow
