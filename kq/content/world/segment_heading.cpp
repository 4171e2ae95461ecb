#include "kq/content/world/segment_heading.h"

#include <array>
#include <cmath>

namespace kq::content {

namespace {

using i128 = __int128;

// round(atan(2^-i) * 2^32 / 2pi) for i = 0 .. 29: the rotation angles in binary-angle units.
constexpr std::array<std::int64_t, 30> kAtanTable = {
    536870912, 316933406, 167458907, 85004756, 42667331, 21354465, 10679838, 5340245,
    2670163,   1335087,   667544,    333772,   166886,   83443,    41722,    20861,
    10430,     5215,      2608,      1304,     652,      326,      163,      81,
    41,        20,        10,        5,        3,        1};

// 2^30 times the gain of the 31 rotation steps, rounded down.
constexpr std::int64_t kRotationStart = 652032874;

}  // namespace

std::uint64_t integer_sqrt(std::uint64_t s) { return static_cast<std::uint64_t>(integer_sqrt128(s)); }

unsigned __int128 integer_sqrt128(unsigned __int128 s) {
  // A floating root seeds the search; the steps make it exact.
  unsigned __int128 n = static_cast<unsigned __int128>(std::sqrt(static_cast<long double>(s)));
  while (n * n > s) --n;
  while ((n + 1) * (n + 1) <= s) ++n;
  return n;
}

bool check_segment_heading(const PlanPoint& a, const PlanPoint& b, std::int32_t facing_mdeg) {
  // Any two 32-bit points: the squared length may pass 64 bits, so it is formed in 128.
  const std::int64_t dx = std::int64_t{b[0]} - a[0];
  const std::int64_t dy = std::int64_t{b[1]} - a[1];
  const i128 s = i128{dx} * dx + i128{dy} * dy;
  if (s <= 0) return false;
  const auto n = static_cast<std::int64_t>(integer_sqrt128(static_cast<unsigned __int128>(s)));

  std::int64_t r = facing_mdeg % 360000;
  if (r < 0) r += 360000;
  const std::int64_t d = r <= 180000 ? r : r - 360000;
  std::int64_t theta = d;
  std::int64_t sigma = 1;
  if (d > 90000) {
    theta = d - 180000;
    sigma = -1;
  } else if (d < -90000) {
    theta = d + 180000;
    sigma = -1;
  }
  std::int64_t z = theta * (std::int64_t{1} << 32) / 360000;  // toward zero

  std::int64_t x = kRotationStart;
  std::int64_t y = 0;
  for (int i = 0; i <= 30; ++i) {
    const std::int64_t step = z < 0 ? -1 : 1;
    const std::int64_t next_x = x - step * (y >> i);
    const std::int64_t next_y = y + step * (x >> i);
    x = next_x;
    y = next_y;
    if (i <= 29) z -= step * kAtanTable[i];
  }
  const i128 c = sigma * x;
  const i128 sn = sigma * y;
  const i128 tolerance = (i128{n} << 31) / 1000;
  const i128 e1 = i128{dy} * (i128{1} << 30) + sn * n;
  const i128 e2 = c * n - i128{dx} * (i128{1} << 30);
  const auto magnitude = [](i128 v) { return v < 0 ? -v : v; };
  return magnitude(e1) <= tolerance && magnitude(e2) <= tolerance;
}

}  // namespace kq::content
