#include "kq/content/world/segment_heading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

namespace kq::content {
namespace {

TEST(SegmentHeading, WrittenCases) {
  struct Case {
    PlanPoint a, b;
    std::int32_t facing;
    bool agrees;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}, 0, false},
      {{0, 0}, {1000, 0}, 0, true},
      {{0, 0}, {1000, 0}, 114, true},
      {{0, 0}, {1000, 0}, 115, false},
      {{0, 0}, {1000, 0}, 360115, false},
      {{0, 0}, {1000, 0}, -115, false},
      {{0, 0}, {1000, 0}, 360000, true},
      {{0, 0}, {0, -1000}, 90000, true},
      {{0, 0}, {0, 1000}, 270000, true},
      {{0, 0}, {0, 1000}, -90000, true},
      {{0, 0}, {-1000, 0}, 180000, true},
      {{0, 0}, {-1000, 0}, -180000, true},
      {{0, 0}, {1000, 2}, 0, false},
      {{0, 0}, {600, 1}, 0, true},
      {{0, 0}, {600, 2}, 0, false},
      {{0, 0}, {707, -707}, 45000, true},
      {{-1000000, -1000000}, {1000000, 1000000}, 315000, true},
      {{1000000, 1000000}, {-1000000, -1000000}, 135000, true},
      {{-1000000, 1000000}, {1000000, -1000000}, 45000, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_segment_heading(c.a, c.b, c.facing), c.agrees)
        << c.a[0] << "," << c.a[1] << " -> " << c.b[0] << "," << c.b[1] << " at " << c.facing;
  }
  // Far beyond the bounds the physical rules keep: still defined, still exact.
  EXPECT_TRUE(check_segment_heading({INT32_MIN, 0}, {INT32_MAX, 0}, 0));
  EXPECT_FALSE(check_segment_heading({INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, 0));
  EXPECT_TRUE(check_segment_heading({INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, 315000));
  EXPECT_EQ(integer_sqrt(0), 0u);
  EXPECT_EQ(integer_sqrt(8000000000000ull), 2828427u);
  EXPECT_EQ(integer_sqrt(360001), 600u);
  EXPECT_EQ(integer_sqrt(UINT64_MAX), 4294967295u);
}

// The verdict of the fixed-point test against the same rule in doubles: the base (dx, dy) within
// 2n/1000 of n (cos d, -sin d) on each axis, n the floored length. Cases within a hair of the
// boundary are left out: there the two may round differently, which the rule leaves open.
TEST(SegmentHeading, AgreesWithADoubleReferenceOnBothSides) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::int32_t> coordinate(-1000000, 1000000);
  std::uniform_int_distribution<std::int32_t> short_offset(-5000, 5000);
  std::uniform_int_distribution<std::int32_t> skew(-400, 400);
  int accepted = 0;
  int refused = 0;
  int near = 0;
  for (int i = 0; i < 20000; ++i) {
    const PlanPoint a{coordinate(rng), coordinate(rng)};
    PlanPoint b{a[0] + short_offset(rng), a[1] + short_offset(rng)};
    if (i % 2 == 0) b = {coordinate(rng), coordinate(rng)};
    const double dx = static_cast<double>(b[0]) - a[0];
    const double dy = static_cast<double>(b[1]) - a[1];
    if (dx == 0 && dy == 0) continue;
    // A heading near the segment's own, turned by up to 0.4 degrees, and its wrapped forms.
    const double own = std::atan2(-dy, dx) * 180.0 / std::numbers::pi * 1000.0;
    std::int32_t facing = static_cast<std::int32_t>(std::lround(own)) + skew(rng);
    facing += 360000 * static_cast<std::int32_t>(rng() % 3 - 1);
    const double n = static_cast<double>(
        integer_sqrt(static_cast<std::uint64_t>(dx * dx + dy * dy)));
    const double d = facing * std::numbers::pi / 180000.0;
    const double error = std::max(std::fabs(dx - n * std::cos(d)), std::fabs(dy + n * std::sin(d)));
    const double tolerance = 2.0 * n / 1000.0;
    if (std::fabs(error - tolerance) <= 1e-6 * n + 1e-3) {
      ++near;
      continue;
    }
    const bool expected = error <= tolerance;
    ASSERT_EQ(check_segment_heading(a, b, facing), expected)
        << a[0] << "," << a[1] << " -> " << b[0] << "," << b[1] << " at " << facing;
    (expected ? accepted : refused) += 1;
  }
  std::printf("heading: accepted=%d refused=%d near the boundary=%d\n", accepted, refused, near);
  EXPECT_GT(accepted, 2000);
  EXPECT_GT(refused, 2000);
}

}  // namespace
}  // namespace kq::content
