#include "kq/content/chain/content_era.h"

#include <array>

#include "kq/content/captain/captain_era.h"
#include "kq/content/depot/depot_era.h"
#include "kq/content/equipment/equipment_era.h"
#include "kq/content/expedition/expedition_era.h"
#include "kq/content/fitted/fitted_weapon_era.h"
#include "kq/content/grounded_defeat/grounded_defeat_era.h"
#include "kq/content/hunt/hunt_era.h"
#include "kq/content/manifest/presentation_contracts.h"
#include "kq/content/melee/melee_era.h"
#include "kq/content/presentation_era/presentation_era.h"
#include "kq/content/readiness/readiness_era.h"
#include "kq/content/recovery/recovery_era.h"
#include "kq/content/recovery_scene/recovery_scene_era.h"
#include "kq/content/resupply/resupply_era.h"
#include "kq/content/resupply_scene/resupply_scene_era.h"
#include "kq/content/traversal/traversal_era.h"
#include "kq/content/workday_era/workday_era.h"
#include "kq/content/chain/parse_ahead.h"
#include "kq/content/chain/pin_walk.h"
#include "kq/json/schema_peek.h"
#include "kq/platform/file_tree.h"

namespace kq::content {

namespace {

// Compared in this order, whole texts byte for byte; the first equal one wins.
constexpr std::array<EraTableEntry, 17> kEraTable{{
    {"velquor.v4.readiness-era/1", "readiness era", readiness::check_readiness_era},
    {"velquor.v4.captain-era/1", "captain era", captain::check_captain_era},
    {"velquor.v4.grounded-defeat-presentation/1", "grounded defeat presentation",
     grounded_defeat::check_grounded_defeat},
    {"velquor.v4.traversal-era/1", "traversal era", traversal::check_traversal_era},
    {"velquor.v4.expedition-era/1", "expedition era", expedition::check_expedition_era},
    {"velquor.v4.recovery-scene/1", "recovery scene", recovery_scene::check_recovery_scene_era},
    {"velquor.v4.player-recovery-era/1", "player recovery era", recovery::check_recovery_era},
    {"velquor.v4.depot-era/1", "depot era", depot::check_depot_era},
    {"velquor.v4.resupply-scene/1", "resupply scene", resupply_scene::check_resupply_scene_era},
    {"velquor.v4.resupply-era/1", "resupply era", resupply::check_resupply_era},
    {"velquor.v4.hunt-era/1", "hunt era", hunt::check_hunt_era},
    {"velquor.v4.melee-era/1", "melee era", melee::check_melee_era},
    {"velquor.v4.fitted-weapon-era/1", "fitted weapon era", fitted::check_fitted_weapon_era},
    {"velquor.v4.fitted-weapon-era/2", "fitted weapon era", fitted::check_fitted_weapon_era},
    {"velquor.v4.presentation-era/1", "presentation era", presentation::check_presentation_era},
    {"velquor.v4.workday-era/1", "workday era", workday::check_workday_era},
    {"velquor.v4.equipment-era/1", "equipment era", equipment::check_catalogue_changes},
}};

// The bytes of the document at `path` of the walk's tree, following links: its length is tested
// before it is read, on the descriptor it is then read through, and at most one byte more than
// the bound is read, so a file that grew is refused too.
Result<Bytes> read_era_document(const std::filesystem::path& path) {
  const platform::TreeFile file = KQ_TRY(PinWalk::files().open_file(path));
  const auto info = KQ_TRY(platform::tree_file_info(file));
  if (info.size > kEraDocumentBound) return fail("manifest bound");
  Bytes bytes = KQ_TRY(platform::read_tree_file(file, platform::read_limit_for(kEraDocumentBound)));
  if (bytes.size() > kEraDocumentBound) return fail("manifest bound");
  return bytes;
}

Result<ContentSet> dispatch(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                            bool full_load) {
  // The schema decides the step; a document that is not JSON fails here whatever it names. The
  // document is only read through, not built: the step reads it with its own reader.
  const EraTableEntry* entry = select_era_step(KQ_TRY(json::peek_schema(as_text(bytes))));
  if (entry == nullptr) return check_content_manifest(path, std::move(bytes));
  return entry->step(path, std::move(bytes), depth, full_load);
}

Result<ContentSet> walk_document(const std::filesystem::path& path, std::uint8_t depth, bool full_load) {
  if (depth > kMaxEraDepth) return fail("content era depth");
  Bytes bytes = KQ_TRY(read_era_document(path));
  return dispatch(path, std::move(bytes), depth, full_load);
}

Result<ContentSet> walk_predecessor(PinnedFile file, std::uint8_t depth, bool full_load) {
  if (depth > kMaxEraDepth) return fail("content era depth");
  if (file.bytes.size() > kEraDocumentBound) return fail("manifest bound");
  return dispatch(file.path, std::move(file.bytes), depth, full_load);
}

Result<ContentSet> walk_pinned_predecessor(const std::filesystem::path& root, const FilePin& pin,
                                           std::uint8_t depth, bool full_load, PredecessorWalk walk) {
  if (depth > kMaxEraDepth) return fail("content era depth");
  if (pin.bytes > kEraDocumentBound) {
    KQ_TRY(verify_pinned_asset(root, pin));
    return fail("manifest bound");
  }
  PinnedFile file = KQ_TRY(reserve_pinned_file(root, pin));
  return walk(std::move(file), depth, full_load);
}

}  // namespace

const EraTableEntry* select_era_step(const std::optional<std::string>& schema) {
  if (!schema) return nullptr;
  for (const auto& entry : kEraTable) {
    if (entry.schema == *schema) return &entry;
  }
  return nullptr;
}

std::span<const EraTableEntry> era_table() { return kEraTable; }

// Each entry point opens the walk of the pinned files and the parse-ahead of its physical records
// unless its caller is within one; what it opens ends with it, so every hash left for later is
// judged before it returns, and no record is read ahead after it.

Result<ContentSet> check_content_era(const std::filesystem::path& path, std::uint8_t depth,
                                     bool full_load) {
  return check_content_era(platform::disk_tree(), path, depth, full_load);
}

Result<ContentSet> check_content_era(const platform::FileTree& tree, const std::filesystem::path& path,
                                     std::uint8_t depth, bool full_load) {
  ParseAhead::Scope ahead;
  PinWalk::Scope walk(tree);
  return walk.finish(walk_document(path, depth, full_load));
}

Result<ContentSet> check_predecessor_era(PinnedFile file, std::uint8_t depth, bool full_load) {
  ParseAhead::Scope ahead;
  PinWalk::Scope walk;
  return walk.finish(walk_predecessor(std::move(file), depth, full_load));
}

Result<ContentSet> check_pinned_predecessor(const std::filesystem::path& root, const FilePin& pin,
                                            std::uint8_t depth, bool full_load) {
  return check_pinned_predecessor(root, pin, depth, full_load, check_predecessor_era);
}

Result<ContentSet> check_pinned_predecessor(const std::filesystem::path& root, const FilePin& pin,
                                            std::uint8_t depth, bool full_load, PredecessorWalk walk) {
  ParseAhead::Scope ahead;
  PinWalk::Scope files;
  return files.finish(walk_pinned_predecessor(root, pin, depth, full_load, walk));
}

}  // namespace kq::content
