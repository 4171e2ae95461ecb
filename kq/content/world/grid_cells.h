// The 2000 mm grid on which floors, solids and waters reserve space.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace kq::content {

// The cell of a coordinate, rounded toward negative infinity: -1 lies in cell -1, 1999 in 0.
constexpr std::int64_t grid_cell(std::int64_t v) {
  const std::int64_t q = v / 2000;
  return (v % 2000 != 0 && v < 0) ? q - 1 : q;
}

// The number of cells a run of coordinates spans on one axis. The cell of a coordinate grows
// with it, so the lowest and highest coordinates give the lowest and highest cells.
template <class Range>
inline std::uint64_t cell_span(const Range& coordinates) {
  std::int64_t low = INT64_MAX;
  std::int64_t high = INT64_MIN;
  for (std::int64_t v : coordinates) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  return static_cast<std::uint64_t>(grid_cell(high) - grid_cell(low) + 1);
}

}  // namespace kq::content
