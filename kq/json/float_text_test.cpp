/*
 * Checks the float writers in two ways: tables of exact expected text for each notation, and a
 * round trip of random bit patterns through the reader. The tables pin down where plain notation
 * gives way to an exponent, while the round trip shows that no digit needed to recover the value
 * is missing.
 */
#include "kq/json/float_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "kq/json/codec.h"

namespace kq::json {
namespace {

std::string f64(double v) {
  std::string out;
  append_f64(out, v);
  return out;
}
std::string f32(float v) {
  std::string out;
  append_f32(out, v);
  return out;
}

TEST(FloatText, SixtyFourBitNotation) {
  // The pairs around each limit matter most: 1e15 is plain and 1e16 is not, 0.00001 is plain and
  // 0.000001 is not. 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal
  // itself already rounds to the even neighbour ending in 2.
  const std::pair<double, std::string> cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-1.5, "-1.5"},
      {100.0, "100.0"},
      {123.456, "123.456"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e15, "1000000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {1e16, "1e+16"},
      {12345678901234567.0, "1.2345678901234568e+16"},
      {0.00001, "0.00001"},
      {0.000012, "0.000012"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {0.07836368680000305, "0.07836368680000305"},
      {-0.9963250756263733, "-0.9963250756263733"},
      {0.033393250340987196, "0.033393250340987196"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {-std::numeric_limits<double>::denorm_min(), "-5e-324"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(f64(value), text) << text;
}

TEST(FloatText, ThirtyTwoBitNotation) {
  // The limits differ from the 64-bit ones: 1e12f is the last power of ten written plainly, and
  // 0.000001f is still plain here.
  const std::pair<float, std::string> cases[] = {
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {1.0f, "1.0"},
      {100.0f, "100.0"},
      {1e12f, "1000000000000.0"},
      {16777216.0f, "16777216.0"},
      {0.5f, "0.5"},
      {0.000001f, "0.000001"},
      {123.456f, "123.456"},
      {1.5707964f, "1.5707964"},
      {1e13f, "1e+13"},
      {1.5e-7f, "1.5e-7"},
      {0.1f, "0.1"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::numeric_limits<float>::min(), "1.1754944e-38"},
      {-std::numeric_limits<float>::infinity(), "null"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(f32(value), text) << text;
}

TEST(FloatText, MessageNotationHasNoPlusSign) {
  EXPECT_EQ(f64_message_text(1e16), "1e16");
  EXPECT_EQ(f64_message_text(1e300), "1e300");
  // Exponent 3 lies in the plain range, so the missing plus sign makes no difference.
  EXPECT_EQ(f64_message_text(1e3), "1000.0");
  EXPECT_EQ(f64_message_text(-1.5e-7), "-1.5e-7");
}

// Reading the written text back gives the same bits, for random patterns of every exponent.
TEST(FloatText, WrittenTextReadsBackToTheSameValue) {
  // The fixed seed gives the same patterns in each run, so a failure can be repeated.
  std::mt19937_64 random(20261218);
  for (int i = 0; i < 20000; ++i) {
    // Random bits, unlike random values from a range, reach subnormal and huge numbers as well.
    // They also give infinities and NaNs, which are skipped because their text is null.
    const double d = std::bit_cast<double>(random());
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (std::isfinite(d)) {
      const auto back = read<double>(f64(d));
      // ASSERT leaves the test here, before an empty result would be dereferenced below.
      ASSERT_TRUE(back.has_value()) << f64(d);
      // Bits are compared because == would accept 0.0 in place of -0.0.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(d)) << f64(d);
    }
    if (std::isfinite(f)) {
      const auto back = read<float>(f32(f));
      ASSERT_TRUE(back.has_value()) << f32(f);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(*back), std::bit_cast<std::uint32_t>(f)) << f32(f);
    }
  }
}

}  // namespace
}  // namespace kq::json
