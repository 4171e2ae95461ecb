/*
 * Parses, checks and encodes the doors of a workday scene. Reading and encoding hand over to the
 * JSON codec, while the check matches the door count to the schema, then walks the doors in order
 * and stops at the first broken rule. Each door is tied to its placement by both index and id, and
 * the two must agree on hinge position and closed heading. Reading alone applies none of these
 * scene rules, so a caller runs the check before relying on a parsed set.
 */
#include "kq/content/workday_era/workday_doors.h"

#include <cmath>
#include <set>
#include <string_view>

namespace kq::content::workday {

namespace {

// The number of doors a schema requires, or 0 for an unknown schema.
std::size_t required_door_count(std::string_view schema) {
  if (schema == kDoorsSchemaV1) return 4;
  if (schema == kDoorsSchemaV2) return 7;
  if (schema == kDoorsSchemaV3) return 15;
  return 0;
}

constexpr std::int32_t kWorldLimitMm = 1000000;
constexpr std::int32_t kLeafLimitMm = 10000;
constexpr std::size_t kMaxLeafTriangles = 256;
// Doors 1 to 7 stand at north 20000 mm or more, in cell 1; doors 8 to 15 below it, in cell 2.
constexpr std::int32_t kCellLineNorthMm = 20000;

// An id holds 1 to 128 bytes, all ASCII; control characters pass. The cast matters where char is
// signed: byte 0x80 would compare as -128 and get through.
bool placement_id_is_valid(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  for (const char c : id) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Both limits are inclusive, so -10000 and 10000 pass and 10001 fails. An empty list returns true;
// the caller refuses that case itself.
bool leaf_is_in_bounds(const std::vector<Triangle>& triangles) {
  for (const Triangle& triangle : triangles) {
    for (const Point& point : triangle) {
      for (const std::int32_t c : point) {
        if (c < -kLeafLimitMm || c > kLeafLimitMm) return false;
      }
    }
  }
  return true;
}

// The placement stands on the hinge, in 32-bit floating point (north is minus z).
bool placement_stands_on_hinge(const Placement& placement, const Point& pivot) {
  const float east = static_cast<float>(pivot[0]);
  const float north = static_cast<float>(pivot[1]);
  const float up = static_cast<float>(pivot[2]);
  // In millimetres. Near the world limit neighbouring floats lie 0.0625 mm apart, so an exact
  // comparison would refuse well-placed doors.
  constexpr float kTolerance = 0.1f;
  // The negated <= also refuses a NaN position. A position of 1.0002 against east 1000 is 0.2 mm
  // off and fails.
  if (!(std::fabs(placement.position[0] * 1000.0f - east) <= kTolerance)) return false;
  if (!(std::fabs(placement.position[2] * -1000.0f - north) <= kTolerance)) return false;
  return std::fabs(placement.position[1] * 1000.0f - up) <= kTolerance;
}

// The placement's yaw (radians) matches the closed heading within one millidegree. The heading
// is compared as written, without wrapping: a yaw near 2π does not match a heading near 0.
bool yaw_matches_closed_heading(float yaw, std::int32_t closed_yaw_millidegrees) {
  constexpr float kDegreesPerRadian = 57.29578f;
  const float millidegrees = yaw * kDegreesPerRadian * 1000.0f;
  return std::fabs(millidegrees - static_cast<float>(closed_yaw_millidegrees)) <= 1.0f;
}

}  // namespace

Result<Doors> read_workday_doors(std::string_view bytes) { return json::read<Doors>(bytes); }

bool is_point_in_domain(const Point& point, const Physical& physical) {
  for (const std::int32_t c : point) {
    if (c < -kWorldLimitMm || c > kWorldLimitMm) return false;
  }
  const Domain& d = physical.domain;
  return d.east[0] <= point[0] && point[0] <= d.east[1] && d.north[0] <= point[1] &&
         point[1] <= d.north[1];
}

Status check_workday_doors(const Doors& doors, const Manifest& manifest, const Physical& physical) {
  const std::size_t required = required_door_count(doors.schema);
  // The test for 0 is needed: an unknown schema with an empty door list would otherwise match on
  // count.
  if (required == 0 || doors.doors.size() != required) return fail("workday door schema/count");

  std::set<std::uint16_t> used_indexes;
  // These views point into the strings of `doors`, which outlives the set.
  std::set<std::string_view> used_ids;
  for (std::size_t i = 0; i < doors.doors.size(); ++i) {
    const Door& door = doors.doors[i];
    // Must come before the lookup below. It has its own message, but a fault in an earlier door is
    // still reported first.
    if (door.placement_index >= manifest.placements.size()) return fail("door placement");
    const Placement& placement = manifest.placements[door.placement_index];
    const auto broken = [] { return fail("workday door geometry/identity"); };

    // Ids run 1, 2, 3 and so on in list order, which also rules out duplicates.
    if (door.id != i + 1) return broken();
    if (!placement.id || *placement.id != door.placement_id) return broken();
    // North 19999 gives cell 2 and north 20000 gives cell 1. The owner cell must agree with this
    // and, separately, with the door's id.
    const std::uint64_t cell_by_north = door.pivot_enu_mm[1] < kCellLineNorthMm ? 2 : 1;
    if (door.owner_cell != cell_by_north) return broken();
    if ((door.owner_cell == 1) != (door.id < 8)) return broken();
    if (used_indexes.contains(door.placement_index)) return broken();
    if (used_ids.contains(door.placement_id)) return broken();
    if (!placement_id_is_valid(door.placement_id)) return broken();
    if (!is_point_in_domain(door.pivot_enu_mm, physical)) return broken();
    if (door.closed_yaw_millidegrees < 0 || door.closed_yaw_millidegrees > 359999) return broken();
    if (door.open_delta_millidegrees != 90000 && door.open_delta_millidegrees != -90000) {
      return broken();
    }
    if (door.local_triangles.empty() || door.local_triangles.size() > kMaxLeafTriangles) {
      return broken();
    }
    if (!leaf_is_in_bounds(door.local_triangles)) return broken();
    for (const float s : placement.scale) {
      // Scale must be exactly 1 on each axis; the negated comparison refuses NaN as well.
      if (!(s == 1.0f)) return broken();
    }
    // Runs after the domain check, which keeps coordinates within 1,000,000, where integers
    // convert to float exactly.
    if (!placement_stands_on_hinge(placement, door.pivot_enu_mm)) return broken();
    if (!yaw_matches_closed_heading(placement.yaw, door.closed_yaw_millidegrees)) return broken();

    used_indexes.insert(door.placement_index);
    used_ids.insert(door.placement_id);
  }
  return {};
}

std::string encode_workday_doors(const Doors& doors) { return json::write_canonical(doors); }
std::string serialize_workday_door(const Door& door) { return json::write_canonical(door); }
std::string serialize_door_list(std::span<const Door> doors) {
  return json::write_canonical(std::vector<Door>(doors.begin(), doors.end()));
}

}  // namespace kq::content::workday
