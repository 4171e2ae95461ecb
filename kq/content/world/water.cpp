/*
 * Validates the waters in two stages and returns the first failure: each water on its own, then
 * each pair for overlap. The first stage carries the set of identifiers and the running cell total
 * from one water to the next, so its result depends on all the waters before. The pair stage runs
 * only once every outline is known to be simple and counter-clockwise.
 */
#include "kq/content/world/water.h"

#include <set>
#include <string>
#include <vector>

#include "kq/content/world/grid_cells.h"
#include "kq/content/world/polygon_geometry.h"

namespace kq::content {

namespace {

// Equal in value but not in meaning: the first limits a coordinate's magnitude, the second the
// grid cells of all waters together.
constexpr std::int64_t kCoordinateBound = 1000000;
constexpr std::uint64_t kReservationBound = 1000000;

bool water_id_valid(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

bool in_range(std::int64_t v, std::int64_t low, std::int64_t high) { return low <= v && v <= high; }

// Multiplies the spans of the two axes, so an L-shaped water reserves as much as the rectangle
// around it.
std::uint64_t water_cells(const std::vector<PlanPoint>& polygon) {
  std::vector<std::int64_t> east;
  std::vector<std::int64_t> north;
  for (const auto& p : polygon) {
    east.push_back(p[0]);
    north.push_back(p[1]);
  }
  return cell_span(east) * cell_span(north);
}

// Closed comparison: boxes that only touch, such as east 0 to 10 and 10 to 20, still go on to the
// exact test.
bool boxes_meet(const std::vector<PlanPoint>& a, const std::vector<PlanPoint>& b) {
  const auto [a_low, a_high] = geometry::polygon_bounds(a);
  const auto [b_low, b_high] = geometry::polygon_bounds(b);
  return a_low[0] <= b_high[0] && b_low[0] <= a_high[0] && a_low[1] <= b_high[1] && b_low[1] <= a_high[1];
}

Status check_one_water(const Water& water, const Domain& domain, std::set<std::string>& ids,
                       std::uint64_t& reserved) {
  if (!water_id_valid(water.id) || !ids.insert(water.id).second) return fail("physical water id");
  if (!in_range(water.surface_mm, -kCoordinateBound, kCoordinateBound)) return fail("physical water shape");
  if (water.polygon.size() < 3 || water.polygon.size() > 64) return fail("physical water shape");
  for (const auto& [east, north] : water.polygon) {
    // Both limits apply, since the domain may be wider than the fixed bound.
    if (!in_range(east, -kCoordinateBound, kCoordinateBound) ||
        !in_range(north, -kCoordinateBound, kCoordinateBound) ||
        !in_range(east, domain.east[0], domain.east[1]) ||
        !in_range(north, domain.north[0], domain.north[1])) {
      return fail("physical water outside the domain");
    }
  }
  if (!geometry::polygon_is_simple(water.polygon) || geometry::doubled_signed_area(water.polygon) <= 0) {
    return fail("physical water polygon is not simple and counter-clockwise");
  }
  // Every vertex lies within a kilometre, so a water spans at most 1001 cells each way.
  reserved += water_cells(water.polygon);
  // Tested after each addition, so the total cannot build up: one water adds at most 1001 * 1001 =
  // 1002001, which already exceeds the bound.
  if (reserved > kReservationBound) return fail("physical water spatial reservation");
  return ok();
}

}  // namespace

Status check_physical_water(std::span<const Water> waters, const Domain& domain) {
  if (waters.empty()) return fail("physical water array is empty");
  if (waters.size() > 256) return fail("physical water bound");
  std::set<std::string> ids;
  std::uint64_t reserved = 0;
  for (const auto& water : waters) KQ_TRY(check_one_water(water, domain, ids, reserved));
  for (std::size_t i = 0; i < waters.size(); ++i) {
    for (std::size_t j = i + 1; j < waters.size(); ++j) {
      // The box test comes first to spare the exact one; 256 waters make 32640 pairs.
      if (boxes_meet(waters[i].polygon, waters[j].polygon) &&
          geometry::polygons_overlap(waters[i].polygon, waters[j].polygon)) {
        return fail("physical waters overlap");
      }
    }
  }
  return ok();
}

}  // namespace kq::content
