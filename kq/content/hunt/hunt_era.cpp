/*
 * Admits a hunt era on top of the content set of its pinned predecessor. The era document's limits
 * come first, then the predecessor, the definitions and models, and the new scene, which must keep
 * what the old one held. Only after every check has passed is the hunt part attached to the
 * workday and the scene handed to the set. A failure on the way returns an error, and the partly
 * built local set is dropped.
 */
#include "kq/content/hunt/hunt_era.h"

#include <algorithm>

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/parse_ahead.h"
#include "kq/content/chain/text_rules.h"
#include "kq/content/hunt/hunt_definitions.h"
#include "kq/content/manifest/placement.h"
#include "kq/content/manifest/presentation_contracts.h"
#include "kq/content/workday_era/era_root.h"
#include "kq/content/workday_era/workday_doors.h"

namespace kq::content::hunt {

namespace {

constexpr std::string_view kPresentationSchema = "velquor.v4.hunt-presentation/1";
constexpr std::uint64_t kPresentationBound = 1048576;
constexpr std::uint64_t kAssetLimit = 160;

// The path is left out, so a file may be stored elsewhere as long as its digest and size are the
// same.
bool same_content(const FilePin& a, const FilePin& b) { return a.sha256 == b.sha256 && a.bytes == b.bytes; }

// Shared edges count as contained, so a range contains itself.
bool contains(const Range& outer, const Range& inner) { return outer[0] <= inner[0] && outer[1] >= inner[1]; }

bool inside(std::int32_t value, const Range& range) { return value >= range[0] && value <= range[1]; }

// A difference gives false, while an error means that a body envelope could not be encoded. The
// caller gives the two different outcomes.
Result<bool> keeps_scene(const ContentSet& before, const ContentSet& after) {
  const Manifest& old_scene = before.manifest;
  const Manifest& scene = after.manifest;
  if (!same_content(old_scene.body, scene.body) || !same_content(old_scene.motion, scene.motion)) return false;
  if (old_scene.fit != scene.fit || old_scene.joints != scene.joints) return false;
  if (old_scene.clips != scene.clips || old_scene.body_vertex_limit != scene.body_vertex_limit) return false;
  if (map_changes_entries(old_scene.assets, scene.assets)) return false;

  const auto& placements = scene.placements;
  if (collect_present_entries(placements).size() != placements.size()) return false;
  const auto& old_placements = old_scene.placements;
  // Must precede the prefix comparison, because taking more elements from a span than it has is
  // undefined. With 5 old placements and 7 new ones, the first 5 must encode identically and the
  // last 2 are additions.
  if (placements.size() < old_placements.size()) return false;
  if (encode_manifest_placements(old_placements) !=
      encode_manifest_placements(std::span(placements).first(old_placements.size()))) {
    return false;
  }

  const Physical& old_world = before.physical;
  const Physical& world = after.physical;
  if (KQ_TRY(encode_body_envelope(old_world.body)) != KQ_TRY(encode_body_envelope(world.body))) return false;
  if (old_world.spawn != world.spawn || old_world.walk_mm_s != world.walk_mm_s ||
      old_world.turn_millidegrees_s != world.turn_millidegrees_s ||
      old_world.held_expiry_ticks != world.held_expiry_ticks) {
    return false;
  }
  if (!begins_with_rows(world.floors, old_world.floors) || !begins_with_rows(world.solids, old_world.solids)) {
    return false;
  }
  // The domain may grow on any side but not shrink.
  return contains(world.domain.east, old_world.domain.east) && contains(world.domain.north, old_world.domain.north);
}

// The spawn lies in the roaming ranges, and the ranges in the scene's domain.
bool inside_scene(const Definitions& d, const Domain& domain) {
  // The spawn's place in the domain follows from the two steps together. Its height, the third
  // value, is not looked at here.
  return inside(d.spawn[0], d.bounds_east) && inside(d.spawn[1], d.bounds_north) &&
         contains(domain.east, d.bounds_east) && contains(domain.north, d.bounds_north);
}

}  // namespace

Status compare_hunt_scene(const ContentSet& before, const ContentSet& after) {
  if (!KQ_TRY(keeps_scene(before, after))) return fail("hunt changed retained scene/body/physical policy");
  return ok();
}

Result<ContentSet> check_hunt_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                  bool full_load) {
  Era era = KQ_TRY(json::read<Era>(as_text(bytes)));
  // The sizes are those declared in the pins, so an era that announces too large a file is refused
  // before that file is read.
  if (era.schema != kEraSchema || !era.qualification_only || era.seed == 0 ||
      era.definitions.bytes > kDefinitionsBound || era.presentation.bytes > kPresentationBound) {
    return fail("hunt era contract");
  }
  std::filesystem::path era_root = KQ_TRY(canonical_parent(path, "hunt parent"));

  KQ_TRY(verify_pinned_asset(era_root, era.predecessor));
  // No result is taken from this call; the manifest used further down is read from the pinned
  // bytes.
  parse_scene_ahead(era_root, era.presentation, SceneDocument::manifest);
  // The sum is computed as int, hence the cast back to the narrower depth.
  ContentSet set = KQ_TRY(check_pinned_predecessor(era_root, era.predecessor,
                                                   static_cast<std::uint8_t>(depth + 1), full_load));
  // Ties the set that was built to the pin: its identity, written as hex, must be the digest the
  // era names.
  if (hex_text(set.current_identity) != era.predecessor.sha256) return fail("hunt predecessor identity");

  // The raw bytes are kept after parsing because the hunt part stores them beside the parsed
  // definitions.
  Bytes definitions_bytes = KQ_TRY(reserve_pinned_asset(era_root, era.definitions));
  Definitions definitions = KQ_TRY(check_hunt_definitions(definitions_bytes));
  for (const FilePin* pin : {&era.hare_model, &era.hare_motion, &era.meat_model}) {
    KQ_TRY(verify_pinned_asset(era_root, *pin));
  }

  // Declared outside the block so that it outlives the presentation bytes, which are released once
  // parsed.
  Manifest manifest;
  {
    const Bytes presentation = KQ_TRY(reserve_pinned_asset(era_root, era.presentation));
    manifest = KQ_TRY(read_content_manifest_record(as_text(presentation)));
  }
  const std::filesystem::path scene_root =
      KQ_TRY(canonical_parent(era_root / era.presentation.path, "hunt scene parent"));
  const Identity era_digest = sha256_digest(bytes);
  ContentSet scene = KQ_TRY(check_presentation_contracts(scene_root, std::move(manifest), era_digest,
                                                         kAssetLimit, std::nullopt, kPresentationSchema));
  // Has to run while the set still holds the predecessor's scene, before the new one is handed
  // over below.
  KQ_TRY(compare_hunt_scene(set, scene));
  if (!inside_scene(definitions, scene.physical.domain)) return fail("hunt outside admitted scene");
  if (!set.workday) return fail("hunt requires workday");
  WorkdayPart& workday = *set.workday;
  // The hunt attaches once, to a workday that already has its melee part.
  if (!workday.melee_part || workday.hunt_part) return fail("hunt requires exact melee predecessor");
  // The doors come from the predecessor but are checked against the new scene, which the set is
  // about to take.
  KQ_TRY(check_workday_doors(workday.doors, scene.manifest, scene.physical));
  const Digest physical_digest = KQ_TRY(parse_identity_digest(scene.manifest.physical.sha256));

  // The physical data is copied because the scene is still needed whole afterwards. The
  // predecessor's identity is read here, before the set is passed on to be changed.
  workday.hunt_part = HuntPart{.identity = era_digest,
                               .era_root = std::move(era_root),
                               .physical = scene.physical,
                               .era = std::move(era),
                               .definitions = std::move(definitions),
                               .definitions_bytes = std::move(definitions_bytes),
                               .predecessor = set.current_identity,
                               .physical_digest = physical_digest};
  // Moves the scene away, so every read of it has to come earlier.
  take_scene(set, std::move(scene));
  return set;
}

}  // namespace kq::content::hunt
