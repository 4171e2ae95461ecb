/*
 * Decides whether a new content set may follow its predecessor, stopping at the first rule that
 * fails. compare_traversal_predecessors finds the row for the new set's identity and sends the
 * domino, Old Warrens and reading eras to comparisons of their own; the rest go to
 * compare_general. Its first half ties identity, counts, pins and manifest sections to the row and
 * the selection. Its second half puts the admitted changes back, requires the remainder to equal
 * the predecessor, and replays the row edits. The halves must run in that order, because the
 * second indexes lists by counts the first has established.
 */
#include "kq/content/traversal/traversal_comparison.h"

#include <algorithm>
#include <unordered_set>

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/text_rules.h"
#include "kq/content/traversal/root_checks.h"
#include "kq/content/traversal/water_appends.h"

namespace kq::content::traversal {

namespace {

constexpr std::string_view kBareTable = "tabletop.bare_table";
// Solid rows 0 to 1500 are named by index elsewhere and may never be withdrawn.
constexpr std::uint64_t kAuthorityBound = 1500;

Status retained_changed() { return fail("traversal changed the retained presentation"); }

// Whether the predecessor set is the one the row pins.
bool follows_pinned_predecessor(const ContentSet& p, const WorkdayPart& w, const Identity& row,
                                const Constants& constants) {
  // A predecessor at the root of the chain has no era records, so its expedition part must carry
  // the set's identity. The row's pin itself is compared in general_identity_and_roots.
  if (row.predecessor_sha256 == constants.chain_root()) {
    return w.era_records.empty() && w.expedition_part &&
           w.expedition_part->identity == p.current_identity;
  }
  // Above the root, the newest record must be both the loaded set and the one the row pins; an
  // older matching record does not count.
  return !w.era_records.empty() && w.era_records.back().identity == p.current_identity &&
         hex_text(w.era_records.back().identity) == row.predecessor_sha256;
}

// The marker must be true exactly when art arrives. A new rest or bow section decides first;
// otherwise only a new fishing section calls for it, so a set that merely keeps its fishing
// section must leave it false.
bool art_marker_holds(const Manifest& p, const Manifest& n, bool art_adopted) {
  if ((n.rest && !p.rest) || (n.bow && !p.bow)) return art_adopted;
  if (!n.fishing) return !art_adopted;
  return art_adopted == !p.fishing;
}

bool water_prefix(const Physical& p, const Physical& n) {
  static const std::vector<Water> kNone;
  const auto& before = p.water ? *p.water : kNone;
  const auto& after = n.water ? *n.water : kNone;
  // Waters may only be appended: a, b may become a, b, c but not b, a, c. The size test has to
  // come first, since std::equal reads as many elements from the new list as the old one has.
  return after.size() >= before.size() && std::equal(before.begin(), before.end(), after.begin());
}

// Steps of the first half that end in the common text.
bool selection_and_counts_hold(const ContentSet& p, const ContentSet& n, const Selection& s,
                               const Identity& row, bool adoption) {
  const Manifest& pm = p.manifest;
  const Manifest& nm = n.manifest;
  if (s.predecessor_physical_sha256 != pm.physical.sha256) return false;
  if (s.totals.floors != n.physical.floors.size() || s.totals.solids != n.physical.solids.size()) {
    return false;
  }
  // Together with the test above, this makes the selection, the actual lists and the row agree on
  // the same two counts.
  if (s.totals.floors != row.floors || s.totals.solids != row.solids) return false;
  if (n.physical.climb.size() != row.climb_faces || water_count(n.physical) != row.waters) return false;
  if (!water_prefix(p.physical, n.physical)) return false;
  // Without adoption, climb faces are accepted only in the step from schema 2 to schema 3, over a
  // predecessor that had none.
  if (!n.physical.climb.empty() && !adoption &&
      !(n.physical.schema == "velquor.v4.physical/3" && p.physical.schema == "velquor.v4.physical/2" &&
        p.physical.climb.empty())) {
    return false;
  }
  // Both row values are exact counts here despite their names: one asset fewer is refused just
  // like one more.
  if (nm.assets.size() != row.max_assets || nm.placements.size() != row.placement_limit) return false;
  if (nm.assets.size() < pm.assets.size() || nm.placements.size() < pm.placements.size()) return false;
  if (!adoption &&
      (nm.assets.size() != pm.assets.size() || nm.placements.size() != pm.placements.size())) {
    return false;
  }
  return true;
}

// The first half of the general path: identity, selection, pins and the roots.
Status general_identity_and_roots(const ContentSet& p, const ContentSet& n,
                                  const workday::Doors& doors, const Selection& s,
                                  const Identity& row, bool adoption, const Context& context) {
  // Relies on compare_traversal_predecessors having refused a predecessor without a workday.
  const WorkdayPart& w = *p.workday;
  const bool linked = follows_pinned_predecessor(p, w, row, context.constants);
  if (hex_text(p.current_identity) != row.predecessor_sha256) return retained_changed();
  if (s.schema != kSelectionSchema || !linked) return retained_changed();
  if (!art_marker_holds(p.manifest, n.manifest, s.art_adopted)) return retained_changed();
  if (!selection_and_counts_hold(p, n, s, row, adoption)) return retained_changed();

  const Manifest& pm = p.manifest;
  const Manifest& nm = n.manifest;
  if (!pin_retained_or_adopted(adoption, s, "body", pm.body, nm.body) ||
      !pin_retained_or_adopted(adoption, s, "motion", pm.motion, nm.motion)) {
    return retained_changed();
  }
  const bool roots = check_bow_root(pm, nm, adoption, s) && check_rest_root(pm, nm, adoption, s) &&
                     check_fishing_root(pm, nm, adoption, s) &&
                     check_fields_root(pm, nm, adoption, s) && check_forge_root(pm, nm, adoption, s) &&
                     check_jory_root(pm, nm, adoption, s) &&
                     check_needs_root(pm, nm, adoption, s, context.documents) &&
                     check_tabletop_root(pm, nm, adoption, s, context.constants, context.documents);
  if (!roots) return retained_changed();
  // expected_manifest later takes the predecessor's assets wholesale, so the second half cannot
  // notice a changed asset; it has to be caught here.
  if (map_changes_entries(pm.assets, nm.assets)) return retained_changed();
  // An error from this check keeps its own text; only a plain false becomes the common one.
  if (!KQ_TRY(check_inn_doors_root(current_doors(w), doors, adoption, s))) return retained_changed();
  if (!check_region_root(pm, nm, p.physical, n.physical, adoption, s)) return retained_changed();
  return {};
}

// What the manifest would be had the era changed only what the roots admit.
Result<Manifest> expected_manifest(const ContentSet& p, const ContentSet& n,
                                   const workday::Doors& doors) {
  const Manifest& pm = p.manifest;
  Manifest e = n.manifest;
  // A field copied from the predecessor drops out of the encoded comparison, so it needs a check
  // of its own elsewhere. Anything not put back must encode exactly as before.
  e.physical = pm.physical;
  e.body = pm.body;
  e.motion = pm.motion;
  e.assets = pm.assets;
  e.bow = pm.bow;
  e.rest = pm.rest;
  e.fishing = pm.fishing;
  e.fields = pm.fields;
  e.jory = pm.jory;
  e.needs = pm.needs;
  e.tabletop = pm.tabletop;
  const std::size_t count = pm.placements.size();
  // Cuts off appended placements: with 40 before and 56 now, the first 40 remain. The first half
  // has made sure that the new list is not shorter.
  e.placements.resize(count);
  // When the tabletop first arrives, a placement may switch to the bare table. Only that switch is
  // undone, so any other asset change still shows.
  if (!pm.tabletop && n.manifest.tabletop) {
    for (std::size_t i = 0; i < count; ++i) {
      if (e.placements[i].asset == kBareTable) e.placements[i].asset = pm.placements[i].asset;
    }
  }
  const auto& before_doors = current_doors(*p.workday).doors;
  // Doors past the predecessor's count are new, and the placement each one names may have been
  // moved or turned. With 3 doors before and 5 now, the doors at 3 and 4 are handled.
  for (std::size_t i = before_doors.size(); i < doors.doors.size(); ++i) {
    const std::size_t index = doors.doors[i].placement_index;
    // A new door has to use a placement the predecessor already had; a larger index would also
    // read past both lists.
    if (index >= count) return fail("traversal inn leaf placement");
    e.placements[index].position = pm.placements[index].position;
    e.placements[index].yaw = pm.placements[index].yaw;
  }
  return e;
}

// The second half: everything else byte for byte, then the rows.
Status general_presentation_and_rows(const ContentSet& p, const ContentSet& n,
                                     const workday::Doors& doors, const Selection& s,
                                     const Identity& row, bool adoption) {
  const Manifest e = KQ_TRY(expected_manifest(p, n, doors));
  // The rows are the selection's, checked apart below.
  Physical q = without_rows(n.physical);
  q.schema = p.physical.schema;
  q.climb = p.physical.climb;
  // Without adoption the water stays in the comparison and must be unchanged; the same goes for
  // the domain when the selection has no region entry.
  if (adoption) q.water = p.physical.water;
  if (single_entry(s, "region") != nullptr) q.domain = p.physical.domain;
  if (KQ_TRY(encode_content_manifest(e)) != KQ_TRY(encode_content_manifest(p.manifest))) {
    return fail("traversal changed more than physical roles");
  }
  if (!KQ_TRY(keeps_rules_apart_from_rows(q, p.physical))) {
    return fail("traversal changed more than physical roles");
  }

  const Physical& pp = p.physical;
  const Physical& np = n.physical;
  const auto wf = KQ_TRY(expand_row_ranges(s.withdrawn.floors, pp.floors.size()));
  const auto ws = KQ_TRY(expand_row_ranges(s.withdrawn.solids, pp.solids.size()));
  const std::uint64_t kept_floors = pp.floors.size() - wf.size();
  const std::uint64_t kept_solids = pp.solids.size() - ws.size();

  const auto not_selection = [] { return fail("traversal physical is not its selection"); };
  // For example, 10 floors with 2 withdrawn and 3 appended must total 11.
  if (s.appended.floors + kept_floors != s.totals.floors ||
      s.appended.solids + kept_solids != s.totals.solids) {
    return not_selection();
  }
  // The totals are the new counts (first half), so the appended tails start inside the lists. A
  // document's appended count that wraps a sum above leaves a kept count beyond the new one.
  const std::span<const Triangle> new_floors(np.floors);
  const std::span<const Triangle> new_solids(np.solids);
  if (kept_floors > new_floors.size() || kept_solids > new_solids.size()) return not_selection();
  // The tail comes from the new list itself, so the comparison really tests its front: the
  // predecessor's rows without the withdrawn ones, in their old order.
  const auto floors = KQ_TRY(apply_row_changes(pp.floors, s.withdrawn.floors, new_floors.subspan(kept_floors)));
  if (!std::ranges::equal(floors, new_floors)) return not_selection();
  const auto solids = KQ_TRY(apply_row_changes(pp.solids, s.withdrawn.solids, new_solids.subspan(kept_solids)));
  if (!std::ranges::equal(solids, new_solids)) return not_selection();

  // Looking at the first range alone counts on the ranges being in ascending order. A withdrawal
  // starting at 1500 is refused, one at 1501 is not.
  if (!s.withdrawn.solids.empty() && s.withdrawn.solids.front()[0] <= kAuthorityBound) {
    return fail("traversal moves a solid the authority names by index");
  }

  // These are indexes into the predecessor's floors. Each must be a withdrawn floor whose triangle
  // the predecessor also holds as a solid, so that taking the floor away leaves the solid there.
  const auto kept_solid = KQ_TRY(expand_row_ranges(s.kept_solid, pp.floors.size()));
  if (!kept_solid.empty()) {
    const std::unordered_set<std::uint64_t> withdrawn(wf.begin(), wf.end());
    const std::unordered_set<Triangle, TriangleHash> held(pp.solids.begin(), pp.solids.end());
    for (const std::uint64_t k : kept_solid) {
      if (!withdrawn.contains(k) || !held.contains(pp.floors[k])) {
        return fail("traversal floor that stays solid is not solid");
      }
    }
  }

  // Adoption takes precedence, so an era with new water and climb faces is checked by
  // check_traversal_appends alone.
  if (adoption) return check_traversal_appends(pp, np, s, kept_floors, kept_solids);
  if (row.climb_faces != 0) {
    return check_climb_append(pp.solids, pp.solids.size(), np.floors, np.floors.size(), kept_floors, s);
  }
  return {};
}

}  // namespace

Context program_context() { return {traversal_constants(), embedded_documents()}; }

std::uint64_t water_count(const Physical& physical) {
  // A missing list counts the same as an empty one.
  return physical.water ? physical.water->size() : 0;
}

bool same_doors(const workday::Doors& a, const workday::Doors& b) {
  return workday::encode_workday_doors(a) == workday::encode_workday_doors(b);
}

// Compares the paths component by component without touching the disk. /packs/era/previous seen
// from /packs/era gives "previous"; a sibling directory or the same directory gives nothing.
std::optional<std::string> relative_predecessor_directory(const ContentSet& predecessor,
                                                          const ContentSet& next) {
  auto p = predecessor.pack_root.begin();
  for (auto n = next.pack_root.begin(); n != next.pack_root.end(); ++n, ++p) {
    // A trailing separator of a root is an empty last component.
    if (n->empty() && std::next(n) == next.pack_root.end()) break;
    if (p == predecessor.pack_root.end() || *p != *n) return std::nullopt;
  }
  std::string directory;
  for (; p != predecessor.pack_root.end(); ++p) {
    // Skips the empty component that a trailing separator leaves, which would otherwise add a
    // stray slash.
    if (p->empty()) continue;
    if (!directory.empty()) directory += '/';
    directory += p->string();
  }
  if (directory.empty()) return std::nullopt;
  return directory;
}

bool pin_retained_or_adopted(bool adoption, const Selection& selection, std::string_view name,
                             const FilePin& before, const FilePin& after) {
  // The path is left out on purpose of this test's scope: a pin with the same digest and length
  // counts as retained wherever its file lies.
  if (before.sha256 == after.sha256 && before.bytes == after.bytes) return true;
  if (!adoption) return false;
  const json::Array* provenance = selection.provenance.as_array();
  if (provenance == nullptr) return false;
  for (const json::Value& element : *provenance) {
    const json::Value& entry = member(element, name);
    // An element without an entry of this name is passed over, so the matching one may stand
    // anywhere in the array. It must give both the old and the new digest.
    if (entry.as_object() == nullptr) continue;
    if (is_text(member(entry, "predecessor_sha256"), before.sha256) &&
        is_text(member(entry, "successor_sha256"), after.sha256)) {
      return true;
    }
  }
  return false;
}

Status compare_general(const ContentSet& predecessor, const ContentSet& next,
                       const workday::Doors& doors, const Selection& selection, const Identity& row,
                       const Context& context) {
  // Adoption means the row has more waters than the predecessor: 3 over 2 is adoption, 3 over 3 is
  // not. The first half then holds the new set to the row's count.
  const bool adoption = row.waters > water_count(predecessor.physical);
  KQ_TRY(general_identity_and_roots(predecessor, next, doors, selection, row, adoption, context));
  return general_presentation_and_rows(predecessor, next, doors, selection, row, adoption);
}

Status compare_traversal_predecessors(const ContentSet& predecessor, const ContentSet& next,
                                      const workday::Doors& doors, const Selection& selection,
                                      const Context& context) {
  // Has to come before any comparison, since the general path dereferences the workday without
  // testing it.
  if (!predecessor.workday) return fail("traversal requires a played workday");
  const auto found = traversal_era_index(next.current_identity, context.constants);
  if (!found) return fail("traversal era is not admitted");
  const Identity& row = *found->row;
  const Constants& c = context.constants;
  if (row.era_sha256 == c.era(kDominoEra)) {
    return compare_domino_era(predecessor, next, doors, selection, row, context);
  }
  if (row.era_sha256 == c.era(kOldWarrensEra)) {
    return compare_old_warrens_era(predecessor, next, doors, selection, row, context);
  }
  // Chosen by the selection's content, not by identity, and only after the two eras recognised by
  // their digest.
  if (single_entry(selection, "books") != nullptr) {
    return compare_reading_era(predecessor, next, doors, selection, row, context);
  }
  return compare_general(predecessor, next, doors, selection, row, context);
}

}  // namespace kq::content::traversal
