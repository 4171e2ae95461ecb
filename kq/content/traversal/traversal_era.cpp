/*
 * Admits one traversal era and returns the content set that results from it. The era document is
 * matched to its row by digest, its pinned predecessor is checked one level deeper, and then the
 * new scene is loaded and compared with that predecessor. The predecessor is changed only after
 * the last check has passed: it gains an era record, takes over the new scene and is what the
 * caller receives.
 */
#include "kq/content/traversal/traversal_era.h"

#include "kq/base/sha256.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/parse_ahead.h"
#include "kq/content/manifest/presentation_contracts.h"
#include "kq/content/manifest/scene_presentation.h"
#include "kq/content/workday_era/era_root.h"

namespace kq::content::traversal {

namespace {

// Upper limits in bytes, themselves allowed: 1 MiB, 256 KiB and 448 KiB. The first two are tested
// on the era's pins before those files are loaded, the third is handed to the scene loader.
constexpr std::uint64_t kPresentationBound = 1048576;
constexpr std::uint64_t kSelectionBound = 262144;
constexpr std::uint64_t kDoorsBound = 458752;
constexpr std::string_view kSceneContract = "velquor.v4.expedition-presentation/1";

// The era document against its row: every rule has the one text.
bool matches_row(const Era& era, const Identity& row) {
  return era.schema == kEraSchema && era.predecessor.sha256 == row.predecessor_sha256 &&
         era.presentation.sha256 == row.presentation_sha256 &&
         era.presentation.bytes <= kPresentationBound &&
         era.selection.sha256 == row.selection_sha256 && era.selection.bytes <= kSelectionBound;
}

}  // namespace

Result<ContentSet> check_traversal_era(const std::filesystem::path& path, Bytes bytes,
                                       std::uint8_t depth, bool full_load) {
  // Uses the program's own identity table and documents; the other overload takes them from the
  // caller.
  return check_traversal_era(path, std::move(bytes), depth, full_load, program_context());
}

Result<ContentSet> check_traversal_era(const std::filesystem::path& path, Bytes bytes,
                                       std::uint8_t depth, bool full_load, const Context& context) {
  const Era era = KQ_TRY(read_traversal_era(as_text(bytes)));
  // The digest covers the whole document, so a single changed byte, even a space, finds no row.
  const auto found = traversal_era_index(sha256_digest(bytes), context.constants);
  if (!found || !matches_row(era, *found->row)) {
    return fail("selected traversal identity/reservation");
  }
  const std::filesystem::path era_root = KQ_TRY(canonical_parent(path, "traversal root"));
  // The predecessor is judged by the bytes its pin reserved.
  parse_scene_ahead(era_root, era.presentation, SceneDocument::presentation);
  // Runs before the new scene is examined, so an error in the predecessor is reported first.
  ContentSet predecessor = KQ_TRY(check_pinned_predecessor(
      era_root, era.predecessor, static_cast<std::uint8_t>(depth + 1), full_load));
  return check_traversal_scene(std::move(predecessor), era_root, era, bytes, *found->row, context);
}

Result<ContentSet> check_traversal_scene(ContentSet predecessor, const std::filesystem::path& era_root,
                                         const Era& era, ByteView era_bytes, const Identity& row,
                                         const Context& context) {
  ScenePresentation presentation = KQ_TRY(load_scene_presentation(
      era_root, era.presentation, "traversal scene root", DoorsBound{kDoorsBound, "traversal door reservation"}));
  // Refers into `presentation`, whose manifest is moved away below while its doors stay usable
  // until they are moved into the record.
  workday::Doors& doors = presentation.doors;

  const Digest era_digest = sha256_digest(era_bytes);
  ContentSet next = KQ_TRY(check_presentation_contracts(presentation.root, std::move(presentation.manifest),
                                                        era_digest, row.max_assets,
                                                        row.placement_limit, kSceneContract));
  // The era document does not pin the physical itself; its digest is known only once the manifest
  // is loaded, so this part of the row is tested here.
  if (next.manifest.physical.sha256 != row.physical_sha256) return fail("selected traversal physical");

  const Bytes selection_bytes = KQ_TRY(reserve_pinned_asset(era_root, era.selection));
  Selection selection = KQ_TRY(read_traversal_selection(as_text(selection_bytes)));
  KQ_TRY(workday::check_workday_doors(doors, next.manifest, next.physical));
  KQ_TRY(compare_traversal_predecessors(predecessor, next, doors, selection, context));

  // The comparison has proved the played-workday part present.
  WorkdayPart& workday = *predecessor.workday;
  // Must be settled before the record is appended and before the doors are moved out, since it
  // reads both.
  const bool new_doors = !same_doors(doors, current_doors(workday));
  EraRecord record;
  record.pin = KQ_TRY(parse_identity_digest(next.manifest.physical.sha256));
  record.predecessor = predecessor.current_identity;
  record.identity = next.current_identity;
  // Copied and not moved, because `next` still has to hand its scene over whole at the end.
  record.physical = next.physical;
  record.selection = std::move(selection);
  // A record without doors means that the era left the current ones unchanged.
  if (new_doors) record.doors = std::move(doors);
  workday.era_records.push_back(std::move(record));

  take_scene(predecessor, std::move(next));
  return predecessor;
}

}  // namespace kq::content::traversal
