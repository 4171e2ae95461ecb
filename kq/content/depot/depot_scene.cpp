/*
 * Decides whether a depot scene is its predecessor's scene plus exactly the given additions.
 * check_depot_scene first settles what the two comparisons take for granted, then runs them in
 * turn: one over placements, assets, geometry and doors, one over the body and the physical rules.
 * A comparison that answers false becomes one of two fixed refusals, while an error raised inside
 * it is passed on with its own text.
 */
#include "kq/content/depot/depot_scene.h"

#include <algorithm>

#include "kq/content/chain/text_rules.h"
#include "kq/content/depot/depot_additions.h"

namespace kq::content::depot {

namespace {

constexpr const char* kOutside = "depot changed outside selected additive scene";
constexpr const char* kRetained = "depot changed retained body or physical policy";

// Dereferences the workday, the resupply part and its scene record untested, so the caller must
// have checked all three.
Result<bool> keeps_to_the_additions(const ContentSet& p, const ContentSet& n, const workday::Doors& doors,
                                    const Additions& additions) {
  const ResupplyPart& resupply = *p.workday->resupply_part;
  const Manifest& pm = p.manifest;
  const Manifest& nm = n.manifest;
  // A set that already holds a depot is refused, so the step cannot be applied twice.
  if (resupply.depot || resupply.depot_record) return false;
  if (p.current_identity != resupply.scene_record->identity) return false;
  // Must precede the spans below: they take fixed counts from the placement arrays and would run
  // past the end of a shorter one.
  if (pm.placements.size() != kPredecessorPlacements || nm.placements.size() != kDepotPlacements) return false;
  if (nm.assets.size() != pm.assets.size() + 3) return false;
  const std::span<const Placement> kept(nm.placements.data(), kPredecessorPlacements);
  if (encode_manifest_placements(kept) != encode_manifest_placements(pm.placements)) return false;
  std::vector<Placement> added;
  for (const PlacedModel& placed : additions.placements) added.push_back(placed.placement);
  const std::span<const Placement> appended(nm.placements.data() + kPredecessorPlacements,
                                            kDepotPlacements - kPredecessorPlacements);
  if (encode_manifest_placements(appended) != encode_manifest_placements(added)) return false;
  if (map_changes_entries(pm.assets, nm.assets)) return false;
  if (placed_models_conflict(additions.placements, pm.assets, nm.assets)) return false;
  if (!appends_exactly(p.physical.floors, n.physical.floors, additions.floors)) return false;
  if (!appends_exactly(p.physical.solids, n.physical.solids, additions.solids)) return false;
  // The depot may not alter doors: they must encode to the same value as those of the resupply
  // scene.
  return workday::encode_workday_doors(doors) == workday::encode_workday_doors(resupply.scene_record->doors);
}

Result<bool> keeps_body_and_policy(const ContentSet& p, const ContentSet& n) {
  if (!same_pin_content(p.manifest.body, n.manifest.body) || !same_pin_content(p.manifest.motion, n.manifest.motion)) {
    return false;
  }
  if (!KQ_TRY(keeps_manifest_meaning(p.manifest, n.manifest, true))) return false;
  if (!KQ_TRY(keeps_rules_apart_from_rows(n.physical, p.physical))) return false;
  // The body the terms' contact geometry is measured for.
  const physical::Body& body = p.physical.body;
  return body.half_width_mm == 280 && body.clearance_height_mm == 2000 && body.wall_foot_allowance_mm == 120;
}

}  // namespace

// True means conflict. An asset name the predecessor already uses conflicts even if its content is
// the same; a name absent from the new map conflicts too. Placements may share one new asset if
// their models agree with its entry.
bool placed_models_conflict(const std::vector<PlacedModel>& placed, const FilePinMap& before,
                            const FilePinMap& after) {
  for (const PlacedModel& model : placed) {
    const std::string& asset = model.placement.asset;
    if (before.contains(asset)) return true;
    const auto entry = after.find(asset);
    if (entry == after.end() || !same_pin_content(entry->second, model.model)) return true;
  }
  return false;
}

Status check_depot_scene(const ContentSet& p, const ContentSet& n, const workday::Doors& doors,
                         const Additions& additions) {
  // Checked here as well, so a direct caller cannot compare a scene against other additions.
  KQ_TRY(load_depot_additions(additions));
  if (!p.workday || !p.workday->resupply_part) return fail("depot requires resupply");
  if (!p.workday->resupply_part->scene_record) return fail("depot requires corrected scene");
  if (!KQ_TRY(keeps_to_the_additions(p, n, doors, additions))) return fail(kOutside);
  if (!KQ_TRY(keeps_body_and_policy(p, n))) return fail(kRetained);
  return {};
}

}  // namespace kq::content::depot
