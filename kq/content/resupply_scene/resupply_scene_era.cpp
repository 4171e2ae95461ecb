/*
 * Admits a scene document on top of the predecessor it pins. The first step reads the document,
 * limits the sizes it declares and loads the predecessor; the second builds a successor from the
 * new presentation, holds it against the predecessor and files a scene record in the predecessor's
 * resupply part. The set returned is that predecessor, brought up to the scene by take_scene. The
 * routine is read and compared only on a full load.
 */
#include "kq/content/resupply_scene/resupply_scene_era.h"

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/parse_ahead.h"
#include "kq/content/manifest/presentation_contracts.h"
#include "kq/content/manifest/scene_presentation.h"
#include "kq/content/resupply/resupply_route.h"
#include "kq/content/resupply_scene/inn_route.h"
#include "kq/content/workday_era/era_root.h"
#include "kq/content/workday_era/workday_doors.h"

namespace kq::content::resupply_scene {

namespace {

// The first three limit sizes declared in the era document, and a size equal to its limit passes.
// kDoorsBound goes to the presentation loader instead.
constexpr std::uint64_t kPresentationBound = 131072;
constexpr std::uint64_t kAddedFloorsBound = 32768;
constexpr std::uint64_t kRoutineBound = 16384;
constexpr std::uint64_t kDoorsBound = 458752;
constexpr std::uint64_t kAssetLimit = 160;
constexpr std::string_view kPresentationContract = "velquor.v4.resupply-presentation/1";

}  // namespace

Result<ContentSet> check_resupply_scene_era(const std::filesystem::path& path, Bytes bytes,
                                            std::uint8_t depth, bool full_load) {
  const Era era = KQ_TRY(read_resupply_scene_era(as_text(bytes)));
  // Refuses oversized declarations before any of these three assets is read.
  if (era.schema != kEraSchema || era.presentation.bytes > kPresentationBound ||
      era.added_floors.bytes > kAddedFloorsBound || era.routine.bytes > kRoutineBound) {
    return fail("resupply scene schema/reservation");
  }
  const std::filesystem::path root = KQ_TRY(canonical_parent(path, "scene root"));
  KQ_TRY(verify_pinned_asset(root, era.predecessor));
  // No result is used here; the presentation is still loaded through its pin in
  // admit_resupply_scene_era.
  parse_scene_ahead(root, era.presentation, SceneDocument::presentation);
  ContentSet predecessor = KQ_TRY(check_pinned_predecessor(
      root, era.predecessor, static_cast<std::uint8_t>(depth + 1), full_load));
  return admit_resupply_scene_era(std::move(predecessor), root, era, bytes, full_load,
                                  compiled_home6_revision());
}

// Takes the predecessor by value and fills in its scene only after the checks, so a refusal never
// hands back a partly updated set.
Result<ContentSet> admit_resupply_scene_era(ContentSet p, const std::filesystem::path& root, const Era& era,
                                            ByteView bytes, bool full_load, RevisionSource revision) {
  // Ties the set passed in to the one the era document pins, whichever caller supplied it.
  if (hex_text(p.current_identity) != era.predecessor.sha256) return fail("scene predecessor identity");

  ScenePresentation presentation = KQ_TRY(load_scene_presentation(
      root, era.presentation, "scene presentation root", DoorsBound{kDoorsBound, "scene door reservation"}));
  // Refers into presentation. The manifest is moved out below while the doors stay in place until
  // the record takes them.
  workday::Doors& doors = presentation.doors;

  const Digest identity = sha256_digest(bytes);
  ContentSet successor = KQ_TRY(check_presentation_contracts(presentation.root, std::move(presentation.manifest),
                                                             identity, kAssetLimit, std::nullopt,
                                                             kPresentationContract));

  const Bytes floors_bytes = KQ_TRY(reserve_pinned_asset(root, era.added_floors));
  const std::vector<Triangle> added = KQ_TRY(read_added_floors(as_text(floors_bytes)));
  KQ_TRY(workday::check_workday_doors(doors, successor.manifest, successor.physical));
  KQ_TRY(check_home6_door_revision(p, successor, doors, added, revision));
  // A reference into p, so the writes below land in the set that is returned.
  ResupplyPart& resupply = *p.workday->resupply_part;

  std::optional<workday::Definitions> routine;
  std::optional<std::string> routine_json;
  // Otherwise both optionals stay empty, and so do the record's routine fields.
  if (full_load) {
    const Bytes routine_bytes = KQ_TRY(reserve_pinned_asset(root, era.routine));
    routine = KQ_TRY(workday::read_workday_definitions(as_text(routine_bytes)));
    if (!resupply.terms) return fail("scene private terms");
    routine_json = KQ_TRY(resupply::check_resupply_route(*routine, successor.physical, doors, *resupply.terms));
    if (!resupply.routine) return fail("scene previous routine");
    // Compares with the resupply era's routine, which is still at hand because the new one goes
    // into the scene record and does not replace it.
    KQ_TRY(check_inn_route(*resupply.routine, *routine));
  }

  ResupplySceneRecord record;
  record.physical_identity = KQ_TRY(parse_identity_digest(successor.manifest.physical.sha256));
  // Copied, not moved, because successor is handed on whole to take_scene below.
  record.physical = successor.physical;
  record.doors = std::move(doors);
  record.routine = std::move(routine);
  record.routine_json = std::move(routine_json);
  // Saved before take_scene brings the scene into p, since the returned set has the scene's own
  // identity as its current one.
  record.predecessor_identity = p.current_identity;
  record.identity = identity;
  resupply.scene = identity;
  resupply.scene_record = std::move(record);

  take_scene(p, std::move(successor));
  return p;
}

}  // namespace kq::content::resupply_scene
