#include "kq/content/notice/notice_selection.h"

#include <algorithm>
#include <array>

#include "kq/base/sha256.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/expedition/expedition_pins.h"
#include "kq/content/traversal/traversal_identity.h"

namespace kq::content {

namespace {

// The era identities of the reference content that carry the notice: the expedition's
// predecessor and its own identity, one further era, and the eight traversal identity rows.
// Each comes with the era that the reference pack gains; the expedition's two and the traversal
// rows the content holds are here.
std::span<const std::string_view> selectable_notice_identities() {
  static const std::vector<std::string_view> identities = [] {
    static const expedition::Pins pins = expedition::compiled_expedition_pins();
    std::vector<std::string_view> out = {pins.predecessor, pins.era};
    for (const traversal::Identity& row : traversal::traversal_constants().rows) {
      if (!row.era_sha256.empty()) out.push_back(row.era_sha256);
    }
    return out;
  }();
  return identities;
}

// The solids that carry the notice paper (the catalogue's paper faces) and one further row of
// the board's scene.
constexpr std::array<std::size_t, 3> kBoardSolids = {416, 417, 1500};

bool keeps_board_solids(const std::vector<Triangle>& current, const std::vector<Triangle>& expedition) {
  if (std::min(current.size(), expedition.size()) < kBoardSolids.back() + 1) return false;
  return std::ranges::all_of(kBoardSolids, [&](std::size_t row) { return current[row] == expedition[row]; });
}

const EraRecord* record_with_identity(const WorkdayPart& w, const Identity& identity) {
  const auto found = std::ranges::find(w.era_records, identity, &EraRecord::identity);
  return found == w.era_records.end() ? nullptr : &*found;
}

Identity loaded_ancestor_or_self(const WorkdayPart& w, const Identity& identity) {
  return find_loaded_ancestor(w, identity).value_or(identity);
}

// After traversal eras: the records, followed back from R, lead to the expedition, R's scene is
// the current one and the board's solids are the expedition's.
bool traversal_keeps_board(const ContentSet& set, const EraRecord& r) {
  const WorkdayPart& w = *set.workday;
  const ExpeditionPart& expedition = *w.expedition_part;
  Identity cur = loaded_ancestor_or_self(w, r.identity);
  // Each step moves one era back; a walk longer than a chain can be is a cycle of records.
  std::size_t steps = 0;
  while (const EraRecord* older = record_with_identity(w, cur)) {
    if (++steps > kMaxEraDepth) return false;
    cur = loaded_ancestor_or_self(w, older->predecessor);
  }
  if (cur != expedition.identity) return false;
  if (hex_text(r.pin) != set.manifest.physical.sha256) return false;
  return keeps_board_solids(set.physical.solids, expedition.contract.physical.solids);
}

// Without traversal eras: the expedition extends the pinned recovery scene and keeps its rows.
bool expedition_keeps_board(const ContentSet& set, const Identity& ancestor, std::string_view scene_pin) {
  const WorkdayPart& w = *set.workday;
  const ExpeditionPart& expedition = *w.expedition_part;
  if (!w.recovery_part || !w.recovery_part->scene || !w.recovery_part->scene_record) return false;
  if (ancestor != expedition.identity) return false;
  if (hex_text(expedition.contract.predecessor_digest) != scene_pin) return false;
  if (expedition.contract.predecessor_digest != *w.recovery_part->scene) return false;
  const Physical& scene = w.recovery_part->scene_record->physical;
  if (!begins_with_rows(set.physical.floors, scene.floors) || !begins_with_rows(set.physical.solids, scene.solids)) {
    return false;
  }
  return hex_text(expedition.pin) == set.manifest.physical.sha256;
}

}  // namespace

NoticeSources compiled_notice_sources() {
  return {compiled_notice_catalogue_text(), compiled_notice_catalogue_pin(), selectable_notice_identities()};
}

Digest selected_notice_digest(const Identity& identity, const NoticeSources& sources) {
  const std::string text = hex_text(identity);
  if (std::ranges::find(sources.selectable, std::string_view(text)) == sources.selectable.end()) return Digest{};
  return sha256_digest(as_bytes(sources.text));
}

Result<std::optional<notice::Catalogue>> load_selected_notice_catalogue(const Identity& identity,
                                                                        const NoticeSources& sources) {
  if (selected_notice_digest(identity, sources) == Digest{}) return std::nullopt;
  if (hex_text(sha256_digest(as_bytes(sources.text))) != sources.pin) return fail("selected notice bytes differ");
  return KQ_TRY(load_notice_catalogue(sources.text, sources.pins));
}

bool check_notice_selection_digest(const ContentSet& set, const NoticePins& pins) {
  if (!set.workday) return false;
  const auto ancestor = find_loaded_ancestor(*set.workday, set.current_identity);
  if (!ancestor) return false;
  if (!set.workday->expedition_part) return false;
  if (const EraRecord* r = record_with_identity(*set.workday, *ancestor)) return traversal_keeps_board(set, *r);
  return expedition_keeps_board(set, *ancestor, pins.scene_sha256);
}

}  // namespace kq::content
