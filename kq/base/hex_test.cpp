/*
 * Checks the digest grammar on both sides of its limits and the way from text to bytes and back.
 * Refused texts go through both parser names, which must report the same error.
 */
#include "kq/base/hex.h"

#include <gtest/gtest.h>

namespace kq {
namespace {

TEST(ParsePublicDigest, AcceptsExactlySixtyFourLowerCaseDigits) {
  // Eight digits and 56 sevens make 64; the first four bytes all differ, so swapped halves or
  // positions would show.
  const std::string good = "00ff10a0" + std::string(56, '7');
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {good, true},
      {"00FF10A0" + std::string(56, '7'), false},  // upper case
      {good.substr(1), false},                     // 63 digits
      {good + "0", false},                         // 65 digits
      {"", false},
      {std::string(63, '0') + "g", false},
      {std::string(63, '0') + " ", false},
  };
  for (const Case& c : cases) {
    const Result<Digest> parsed = parse_public_digest(c.text);
    // ASSERT rather than EXPECT, because error() may not be called on a result that holds a value.
    ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(parsed.error().text(), "public digest grammar");
      EXPECT_EQ(parse_sha256_hex(c.text).error().text(), "public digest grammar");
    }
  }
  const Digest d = parse_sha256_hex(good).value();
  EXPECT_EQ(d[0], 0x00);
  EXPECT_EQ(d[1], 0xff);
  EXPECT_EQ(d[2], 0x10);
  EXPECT_EQ(d[3], 0xa0);
  EXPECT_EQ(hex_lower(d), good);
}

}  // namespace
}  // namespace kq
