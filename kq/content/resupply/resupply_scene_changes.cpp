/*
 * Decides whether content set N may follow P. The parts that must survive are compared first, then
 * each removed solid is matched against the triangles of doors 5, 6 and 7, and the solids left
 * over must open N's list. The first refusal ends the check. Removal indices count in P's solids,
 * not in N's.
 */
#include "kq/content/resupply/resupply_scene_changes.h"

#include <cmath>
#include <set>

#include "kq/content/chain/text_rules.h"
#include "kq/content/manifest/placement.h"
#include "kq/content/workday_era/workday_doors.h"

namespace kq::content::resupply {

namespace {

// Pi divided by 180.
constexpr double kDegreesToRadians = 0.017453292519943295;
// A limit per coordinate: a difference of 1 mm passes and 2 mm fails, and the extra 0.01 absorbs
// rounding from the sine and cosine.
constexpr double kPlacementToleranceMm = 1.01;

// The path is left out, so the same content may move to another file.
bool same_pin(const FilePin& a, const FilePin& b) { return a.sha256 == b.sha256 && a.bytes == b.bytes; }

// Rules 1 to 9 of the retained scene: one text for all of them.
Result<bool> keeps_scene(const ContentSet& P, const ContentSet& N, const workday::Doors& doors) {
  // P.workday must be present here; check_resupply_scene_changes tests it before the call.
  const workday::Doors& old_doors = P.workday->doors;
  // The exact counts also make first(4) below valid, since a span must hold at least that many
  // elements.
  if (doors.doors.size() != 7 || old_doors.doors.size() != 4) return false;
  if (workday::serialize_door_list(old_doors.doors) !=
      workday::serialize_door_list(std::span(doors.doors).first(4))) {
    return false;
  }
  const Manifest& pm = P.manifest;
  const Manifest& nm = N.manifest;
  if (!same_pin(nm.body, pm.body) || !same_pin(nm.motion, pm.motion) || nm.fit != pm.fit ||
      nm.joints != pm.joints || nm.clips != pm.clips || nm.body_vertex_limit != pm.body_vertex_limit) {
    return false;
  }
  if (map_changes_entries(pm.assets, nm.assets)) return false;
  // Must come before the prefix comparison below, which takes as many new placements as there are
  // old ones.
  if (nm.placements.size() < pm.placements.size()) return false;
  // Covers old and new placements together, so an added one can neither lack an id nor reuse an
  // old one. The views point into N's manifest, which outlives the set.
  std::set<std::string_view> ids;
  for (const Placement& p : nm.placements) {
    if (!p.id || !ids.insert(*p.id).second) return false;
  }
  if (encode_manifest_placements(pm.placements) !=
      encode_manifest_placements(std::span(nm.placements).first(pm.placements.size()))) {
    return false;
  }
  const Physical& pp = P.physical;
  const Physical& np = N.physical;
  if (KQ_TRY(encode_body_envelope(np.body)) != KQ_TRY(encode_body_envelope(pp.body))) return false;
  // Water and climb are not compared, so they may differ.
  if (np.spawn != pp.spawn || np.walk_mm_s != pp.walk_mm_s ||
      np.turn_millidegrees_s != pp.turn_millidegrees_s ||
      np.held_expiry_ticks != pp.held_expiry_ticks) {
    return false;
  }
  if (!begins_with_rows(np.floors, pp.floors)) return false;
  // The new domain must contain the old one: lower bounds may only fall and upper bounds only
  // rise, and equal bounds pass.
  return np.domain.east[0] <= pp.domain.east[0] && np.domain.east[1] >= pp.domain.east[1] &&
         np.domain.north[0] <= pp.domain.north[0] && np.domain.north[1] >= pp.domain.north[1];
}

// The pointer leads into `doors` and is valid only while that list is unchanged; it is null when
// no door has the id.
const workday::Door* find_door(const workday::Doors& doors, std::uint16_t id) {
  for (const auto& door : doors.doors) {
    if (door.id == id) return &door;
  }
  return nullptr;
}

// Turns each corner about the vertical axis by the angle with cosine c and sine s, then shifts it
// by the pivot. At 90 degrees with a zero pivot, (1000, 0, 0) lands on (0, 1000, 0). Corners are
// compared by position, so the same triangle listed from another corner fails.
bool places_onto(const Triangle& local, const Triangle& solid, const Point& pivot, double c, double s) {
  for (std::size_t p = 0; p < 3; ++p) {
    const double x = local[p][0];
    const double y = local[p][1];
    const double z = local[p][2];
    const double placed[3] = {x * c - y * s + pivot[0], x * s + y * c + pivot[1], z + pivot[2]};
    for (std::size_t k = 0; k < 3; ++k) {
      if (std::fabs(placed[k] - static_cast<double>(solid[p][k])) > kPlacementToleranceMm) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// Later solids move down: without 1 and 3, old solid 4 becomes number 2. An index past the end has
// no effect.
std::vector<Triangle> collect_home6_doors(std::span<const Triangle> solids,
                                          const std::set<std::uint64_t>& removed) {
  std::vector<Triangle> kept;
  for (std::uint64_t i = 0; i < solids.size(); ++i) {
    if (!removed.contains(i)) kept.push_back(solids[i]);
  }
  return kept;
}

Result<std::vector<Triangle>> check_home6_door_role_changes(const Physical& physical,
                                                            const workday::Doors& doors,
                                                            std::span<const DoorRemoval> removals) {
  if (removals.size() != 3) return fail("Home 6 door role change count");
  std::set<std::uint64_t> removed;
  for (std::uint16_t k = 5; k <= 7; ++k) {
    const workday::Door* door = find_door(doors, k);
    if (door == nullptr) return fail("selected Home 6 leaf missing");
    // Removals are matched by place: entry 0 must be door 5 and entry 2 door 7. The count of three
    // checked above keeps this index in range.
    const DoorRemoval& removal = removals[k - 5];
    if (removal.door != k || removal.solid_indices.size() != door->local_triangles.size()) {
      return fail("Home 6 door role change identity/geometry count");
    }
    // 90000 becomes 90 degrees and then about 1.5708 radians. Dividing by 1000.0 keeps fractions
    // of a degree.
    const double theta = door->closed_yaw_millidegrees / 1000.0 * kDegreesToRadians;
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    for (std::size_t j = 0; j < removal.solid_indices.size(); ++j) {
      const std::uint64_t n = removal.solid_indices[j];
      // Must come before the solid is read below.
      if (n >= physical.solids.size()) return fail("Home 6 removed solid index");
      // The set spans all three doors, so no solid can serve two leaves.
      if (!removed.insert(n).second) return fail("duplicate door solid removal");
      if (!places_onto(door->local_triangles[j], physical.solids[n], door->pivot_enu_mm, c, s)) {
        return fail("removed solid is not selected door geometry");
      }
    }
  }
  return collect_home6_doors(physical.solids, removed);
}

Status check_resupply_scene_changes(const ContentSet& P, const ContentSet& N,
                                    const workday::Doors& doors,
                                    std::span<const DoorRemoval> removals) {
  if (!P.workday) return fail("resupply workday missing");
  if (!KQ_TRY(keeps_scene(P, N, doors))) {
    return fail("resupply changed retained scene/body/doors/physical policy");
  }
  const std::vector<Triangle> kept = KQ_TRY(check_home6_door_role_changes(P.physical, doors, removals));
  const auto& solids = N.physical.solids;
  // Only the start of N's list is fixed; new solids may follow the kept ones.
  if (!begins_with_rows(solids, kept)) {
    return fail("resupply changed static geometry outside selected leaves");
  }
  return {};
}

}  // namespace kq::content::resupply
