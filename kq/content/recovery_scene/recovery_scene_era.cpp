/*
 * Admits a scene that keeps its predecessor's content and adds a fixed list of floor triangles.
 * The descriptor's schema and sizes are checked first, then the pinned predecessor is loaded, and
 * the new presentation and ground are read and compared with that predecessor and with the
 * compiled-in completion. The predecessor set is changed at the very end, after the last step that
 * can fail, so a refused scene never yields a half-updated set.
 */
#include "kq/content/recovery_scene/recovery_scene_era.h"

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/parse_ahead.h"
#include "kq/content/chain/text_rules.h"
#include "kq/content/manifest/content_manifest.h"
#include "kq/content/manifest/presentation_contracts.h"
#include "kq/content/manifest/scene_presentation.h"
#include "kq/content/recovery_scene/recovery_ground_document.h"
#include "kq/content/recovery_scene/recovery_ground_solid_document.h"
#include "kq/content/workday_era/era_root.h"
#include "kq/content/workday_era/workday_doors.h"

namespace kq::content::recovery_scene {

namespace {

constexpr std::uint64_t kPresentationBound = 131072;
constexpr std::uint64_t kGroundBound = 32768;
constexpr std::uint64_t kDoorsBound = 458752;
constexpr std::uint64_t kAssetLimit = 160;
constexpr std::size_t kAddedFloors = 106;
constexpr std::size_t kPlacements = 154;
// An index, not a count: the predecessor needs at least 1501 solids for it to exist.
constexpr std::size_t kCheckedSolid = 1500;
constexpr std::string_view kPresentationContract = "velquor.v4.recovery-presentation/1";
constexpr const char* kRetainedGround = "recovery scene differs from exact retained-ground selection";
constexpr const char* kRetainedPresentation = "recovery scene changed retained presentation or physics";

// Steps 5 to 8: the completion itself, the kept pins, doors, floors and the checked solid.
Result<bool> keeps_retained_ground(const ContentSet& p, const ContentSet& s, const workday::Doors& doors,
                                   const Ground& ground, const GroundSource& source) {
  // A compiled text that cannot be parsed comes back as its own error, while a mere difference
  // gives false and the caller's message.
  const Ground reference = KQ_TRY(read_recovery_ground(source.ground));
  // Parsed records are compared, so layout of the JSON text does not matter, but values and the
  // order of tiles and floors do.
  if (!(ground == reference)) return false;
  const Manifest& pm = p.manifest;
  const Manifest& sm = s.manifest;
  // The completion is tied to one physical record by digest, so it cannot be applied to a scene
  // with other geometry. Equal asset counts refuse an added asset; an asset that only moved to
  // another path still passes.
  if (ground.floors.size() != kAddedFloors || ground.tiles.size() != 2 ||
      ground.source_physical_sha256 != pm.physical.sha256 || pm.placements.size() != kPlacements ||
      pm.assets.size() != sm.assets.size() || !same_pin_content(pm.body, sm.body) ||
      !same_pin_content(pm.motion, sm.motion) || map_changes_entries(pm.assets, sm.assets)) {
    return false;
  }
  // The comparison is with the doors now in force, which may come from a later scene than the
  // workday's own list, and is made on the encoded form.
  if (workday::encode_workday_doors(doors) != workday::encode_workday_doors(current_doors(*p.workday))) return false;
  // The successor's floors must be the old ones followed by the completion's in the same order;
  // swapping two added floors is refused.
  if (!appends_exactly(p.physical.floors, s.physical.floors, ground.floors)) return false;
  // The size test has to come first, since it guards the index.
  return p.physical.solids.size() > kCheckedSolid && p.physical.solids[kCheckedSolid] == source.solid;
}

// Ties each tile to the predecessor scene in two hops: tile to placement by id, then placement to
// model by asset name, whose digest must equal the tile's. Placements without an id are skipped,
// and the first match wins.
Status check_tiles(const Manifest& pm, const Ground& ground) {
  for (const Tile& tile : ground.tiles) {
    const Placement* placement = nullptr;
    for (const Placement& p : pm.placements) {
      if (p.id && *p.id == tile.placement_id) {
        placement = &p;
        break;
      }
    }
    if (placement == nullptr) return fail("recovery ground placement missing");
    const auto model = pm.assets.find(placement->asset);
    if (model == pm.assets.end() || model->second.sha256 != tile.model_sha256) {
      return fail("recovery ground model changed");
    }
  }
  return {};
}

Status check_presentation_kept(const ContentSet& p, const ContentSet& s) {
  if (!KQ_TRY(keeps_manifest_meaning(p.manifest, s.manifest, false))) return fail(kRetainedPresentation);
  // The floors grow by the completion, checked apart; the solids stay as they were.
  if (!KQ_TRY(keeps_rules_apart_from_rows(s.physical, p.physical)) || s.physical.solids != p.physical.solids) {
    return fail(kRetainedPresentation);
  }
  return {};
}

}  // namespace

// The returned text is a view of a compiled-in array, so it stays valid for the whole run. The
// solid is parsed once, on the first call; if that parse failed, a default Triangle would stand in
// instead of an error.
GroundSource compiled_recovery_ground() {
  static const Triangle solid = json::read<Triangle>(std::string_view(
      reinterpret_cast<const char*>(kRecoveryGroundSolidDocument), sizeof kRecoveryGroundSolidDocument)).value_or(Triangle{});
  return {{reinterpret_cast<const char*>(kRecoveryGroundDocument), sizeof kRecoveryGroundDocument}, solid};
}

// The optionals are tested before they are dereferenced. The retained-ground check comes before
// the tile check, so check_tiles sees a ground already known to equal the compiled one and to have
// two tiles.
Status check_recovery_ground(const ContentSet& p, const ContentSet& s, const workday::Doors& doors,
                             const Ground& ground, const GroundSource& source) {
  if (!p.workday) return fail("recovery scene requires workday");
  const auto& recovery = p.workday->recovery_part;
  if (!recovery) return fail("recovery scene requires recovery");
  // The recovery era must be the newest one in the set, and it may carry only one scene.
  if (p.current_identity != recovery->identity || recovery->scene) return fail(kRetainedGround);
  if (!KQ_TRY(keeps_retained_ground(p, s, doors, ground, source))) return fail(kRetainedGround);
  KQ_TRY(check_tiles(p.manifest, ground));
  return check_presentation_kept(p, s);
}

Result<ContentSet> check_recovery_scene_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                            bool full_load) {
  const Era era = KQ_TRY(read_recovery_scene_era(as_text(bytes)));
  // The limits are inclusive: a presentation of 131072 bytes passes and 131073 fails. This is
  // decided from the descriptor alone, before the disk is touched.
  if (era.schema != kEraSchema || era.presentation.bytes > kPresentationBound || era.ground.bytes > kGroundBound) {
    return fail("recovery scene reservation");
  }
  const std::filesystem::path root = KQ_TRY(canonical_parent(path, "recovery scene root"));
  KQ_TRY(verify_pinned_asset(root, era.predecessor));
  // Nothing is returned here; the load that decides acceptance happens in
  // admit_recovery_scene_era.
  parse_scene_ahead(root, era.presentation, SceneDocument::presentation);
  ContentSet predecessor = KQ_TRY(check_pinned_predecessor(
      root, era.predecessor, static_cast<std::uint8_t>(depth + 1), full_load));
  return admit_recovery_scene_era(std::move(predecessor), root, era, bytes, compiled_recovery_ground());
}

// Takes the predecessor by value, so an error simply drops it. The descriptor's schema and sizes
// are not tested again here; a direct caller must have done that.
Result<ContentSet> admit_recovery_scene_era(ContentSet p, const std::filesystem::path& root, const Era& era,
                                            ByteView bytes, const GroundSource& source) {
  if (hex_text(p.current_identity) != era.predecessor.sha256) return fail("recovery scene predecessor identity");
  ScenePresentation presentation =
      KQ_TRY(load_scene_presentation(root, era.presentation, "recovery presentation root",
                                     DoorsBound{kDoorsBound, "recovery scene door reservation"}));
  // Refers into presentation, which must therefore outlive it. Moving the manifest out below
  // leaves the doors member alone.
  const workday::Doors& doors = presentation.doors;
  // The era's identity is the digest of the descriptor's exact bytes, so even a change of
  // whitespace gives another identity.
  const Digest identity = sha256_digest(bytes);
  ContentSet successor = KQ_TRY(check_presentation_contracts(presentation.root, std::move(presentation.manifest),
                                                             identity, kAssetLimit, std::nullopt,
                                                             kPresentationContract));
  const Bytes ground_bytes = KQ_TRY(reserve_pinned_asset(root, era.ground));
  const Ground ground = KQ_TRY(read_recovery_ground(as_text(ground_bytes)));
  KQ_TRY(workday::check_workday_doors(doors, successor.manifest, successor.physical));
  KQ_TRY(check_recovery_ground(p, successor, doors, ground, source));
  // Parsed before p is touched, because this is the last step that can fail.
  const Digest physical_identity = KQ_TRY(parse_identity_digest(successor.manifest.physical.sha256));

  // Both optionals are known to be set, since check_recovery_ground has returned an error for
  // either being empty.
  RecoveryPart& recovery = *p.workday->recovery_part;
  RecoverySceneRecord record;
  // Copied, not moved, because the successor is still handed over whole to take_scene. The
  // predecessor's identity is likewise saved before take_scene receives p.
  record.physical = successor.physical;
  record.predecessor_identity = p.current_identity;
  record.identity = identity;
  record.physical_identity = physical_identity;
  // Setting this is what makes a second recovery scene on the same era fail.
  recovery.scene = identity;
  recovery.scene_record = std::move(record);

  take_scene(p, std::move(successor));
  return p;
}

}  // namespace kq::content::recovery_scene
