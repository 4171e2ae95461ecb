/*
 * Admits a hunt definitions document in stages: its size, its JSON form, the identity constants
 * written here, the roster's quarry row and the goods registry, then the numeric bounds. The first
 * stage that fails decides the error text, so the order of the checks is part of the result. The
 * row check without a roster loads the compiled-in one and hands over to the check that takes one.
 */
#include "kq/content/hunt/hunt_definitions.h"

#include <algorithm>

#include "kq/content/chain/embedded_documents.h"
#include "kq/content/melee/melee_definitions.h"

namespace kq::content::hunt {

namespace {

constexpr std::uint64_t kDayTicks = 518400;
constexpr std::size_t kMostSpawnWindows = 4;

bool in(std::uint64_t value, std::uint64_t least, std::uint64_t most) {
  return value >= least && value <= most;
}

// These fields must match exactly. Since day_ticks is held to kDayTicks here, the window check can
// use the constant in place of the field.
bool authored(const Definitions& d) {
  return d.schema == kDefinitionsSchema && d.qualification_only &&
         d.encounter == "qualification.cloverhollow.meadow_hare" &&
         d.label == "Meadow hare (test encounter)" && d.species == "animal.hare" && d.hit_points == 132 &&
         d.armor == 0 && d.damage_response_percent == std::array<std::uint16_t, 3>{100, 100, 100} &&
         !d.retaliates && d.day_ticks == kDayTicks;
}

// Windows may touch but not overlap, as each end is exclusive: {0, 100}, {100, 200} passes, while
// a second start of 99 falls before the previous end of 100 and fails.
bool windows_ordered(const Definitions& d) {
  std::uint64_t previous_end = 0;
  for (const auto& [start, end] : d.spawn_windows) {
    if (start >= end || end > kDayTicks || start < previous_end) return false;
    previous_end = end;
  }
  return true;
}

// The safe radius has the threat radius as its lower bound, which also caps the threat radius at
// 100000: with a threat of 4000, a safe radius of 4000 passes and 3999 fails.
bool flee_holds(const Flee& f) {
  return f.threat_radius_mm >= 1 && in(f.safe_radius_mm, f.threat_radius_mm, 100000) &&
         in(f.reaction_ticks, 1, 3600) && in(f.leg_ticks, 1, 3600) && f.legs_per_burst == 2 &&
         in(f.rest_ticks, 1, 3600) && in(f.speed_mm_s, 1, 10000) && in(f.zigzag_angle_millidegrees, 1, 89999);
}

bool collection_holds(const Collection& c) {
  return in(c.horizontal_radius_mm, 1, 10000) && c.maximum_foot_height_difference_mm <= 10000 &&
         c.obstruction_anchor_height_mm <= 10000;
}

}  // namespace

bool hunt_matches_roster_row(const Roster& roster, const Definitions& d) {
  const auto row = std::ranges::find(roster.rows, d.unit, &roster::Row::unit);
  if (row == roster.rows.end() || !row->quarry) return false;
  const roster::Quarry& quarry = *row->quarry;
  const auto registry = embedded_goods_registry();
  if (!registry) return false;
  // The quarry's loot names its good by text only, so the numeric item definition has to be looked
  // up in the registry before it can be compared.
  const Good* good = find_good(**registry, quarry.loot.good);
  if (good == nullptr) return false;
  return d.spawn == quarry.spawn && d.bounds_east == quarry.bounds_east && d.bounds_north == quarry.bounds_north &&
         d.respawn_delay_ticks == quarry.respawn_delay_ticks && d.spawn_windows == quarry.spawn_windows &&
         d.item_definition == good->definition && d.item_semantic_id == quarry.loot.good &&
         d.reward_quantity == quarry.loot.quantity && d.reward_numerator == quarry.loot.numerator &&
         d.reward_denominator == quarry.loot.denominator;
}

Status check_hunt_definition_rows(const Definitions& d) {
  // Tested before the roster is loaded, so a wrong identity is reported ahead of any roster
  // failure. The overload repeats the test because it can be called directly.
  if (!authored(d)) return fail("hunt authored mechanic identity");
  const Roster* roster = KQ_TRY(embedded_roster());
  return check_hunt_definition_rows(d, *roster);
}

Status check_hunt_definition_rows(const Definitions& d, const Roster& roster) {
  if (!authored(d)) return fail("hunt authored mechanic identity");
  if (!hunt_matches_roster_row(roster, d)) return fail("hunt definitions differ from the roster row");
  if (!in(d.spawn_windows.size(), 1, kMostSpawnWindows)) return fail("hunt spawn window count");
  if (!windows_ordered(d)) return fail("hunt spawn window bounds/order");
  // The ranges come before the spawn, which is judged against them.
  if (!melee::creature_range_holds(d.bounds_east) || !melee::creature_range_holds(d.bounds_north)) {
    return fail("hunt roaming bounds");
  }
  if (!melee::creature_spawn_holds(d.spawn, d.bounds_east, d.bounds_north) || !melee::creature_body_holds(d.body)) {
    return fail("hunt spawn/body bounds");
  }
  if (!flee_holds(d.flee)) return fail("hunt fleeing bounds");
  if (!collection_holds(d.collection)) return fail("hunt collection bounds");
  return ok();
}

Result<Definitions> check_hunt_definitions(ByteView bytes) {
  if (bytes.size() > kDefinitionsBound) return fail("hunt definition reservation");
  Definitions d = KQ_TRY(json::read<Definitions>(as_text(bytes)));
  KQ_TRY(check_hunt_definition_rows(d));
  return d;
}

}  // namespace kq::content::hunt
