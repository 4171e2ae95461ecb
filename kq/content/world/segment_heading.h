// Whether a segment from `a` to `b` points along a heading in millidegrees (0 east, 90000 south,
// 180000 west, 270000 north), within two thousandths of its length on each axis. Integer
// arithmetic only (an exact integer square root and a fixed-point rotation), so every platform
// gives the same verdict.
#pragma once

#include <cstdint>

#include "kq/content/world/physical.h"

namespace kq::content {

bool check_segment_heading(const PlanPoint& a, const PlanPoint& b, std::int32_t facing_mdeg);

// The integer square root of `s`, rounded down.
std::uint64_t integer_sqrt(std::uint64_t s);
// The same for `s` below 2^126 (the squared length of any two 32-bit points is below 2^65).
unsigned __int128 integer_sqrt128(unsigned __int128 s);

}  // namespace kq::content
