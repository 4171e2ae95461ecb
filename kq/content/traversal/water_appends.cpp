/*
 * Decides whether one physical state may follow another by withdrawing and appending declared rows
 * and adding water surfaces. Provenance entries are walked solids first, then floors, and the
 * running ends of their ranges become the totals that the list sizes must match. The kept rows are
 * then rebuilt from the earlier state and compared with the start of the later lists. The new
 * waters are tested last, since that step maps old solid indices to new ones and relies on the
 * lists agreeing.
 */
#include "kq/content/traversal/water_appends.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_set>

#include "kq/content/world/polygon_geometry.h"

namespace kq::content::traversal {

namespace {

// Height over a water's surface, in millimetres, from which a solid no longer matters: over a
// surface at 0, a solid with its lowest corner at 1999 is tested and one at 2000 is not.
constexpr std::int32_t kClearanceMm = 2000;

Status provenance_error() { return fail("water era provenance"); }

// Half-open, unlike RowRange, whose last row belongs to it: [0,2] here means rows 0 and 1.
struct Range {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// Elements 0 and 1 of the entry's `appended`, both unsigned integers.
std::optional<Range> appended_range(const json::Value& entry) {
  const json::Array* array = member(entry, "appended").as_array();
  if (array == nullptr || array->size() < 2) return std::nullopt;
  const std::uint64_t* start = (*array)[0].as_u64();
  const std::uint64_t* end = (*array)[1].as_u64();
  if (start == nullptr || end == nullptr) return std::nullopt;
  return Range{*start, *end};
}

// The pointers lead into `s.provenance` and keep its order, so they hold only while the selection
// is left unchanged.
std::vector<const json::Value*> append_entries(const Selection& s, std::string_view what) {
  std::vector<const json::Value*> out;
  if (const json::Array* array = s.provenance.as_array()) {
    for (const json::Value& element : *array) {
      if (is_text(member(element, "append"), what)) out.push_back(&element);
    }
  }
  return out;
}

// Whether a solid can be skipped by its extent alone: it lies wholly beside the bounds.
bool outside_bounds(const Triangle& t, const PlanPoint& low, const PlanPoint& high) {
  for (int axis = 0; axis < 2; ++axis) {
    const auto below = [&](const Point& p) { return p[axis] < low[axis]; };
    const auto above = [&](const Point& p) { return p[axis] > high[axis]; };
    if (std::all_of(t.begin(), t.end(), below) || std::all_of(t.begin(), t.end(), above)) return true;
  }
  return false;
}

}  // namespace

// With each first coordinate below its second, the corners run so that every face looks outward.
// Forge rows are compared with this result row by row, so the order of triangles and of their
// corners is part of the check.
std::array<Triangle, 12> box_triangles(const std::array<std::int32_t, 6>& box) {
  const auto [ea, na, eb, nb, ua, ub] = box;
  return {{
      {{{ea, na, ua}, {eb, nb, ua}, {eb, na, ua}}},
      {{{ea, na, ua}, {ea, nb, ua}, {eb, nb, ua}}},
      {{{ea, na, ub}, {eb, na, ub}, {eb, nb, ub}}},
      {{{ea, na, ub}, {eb, nb, ub}, {ea, nb, ub}}},
      {{{ea, na, ua}, {eb, na, ua}, {eb, na, ub}}},
      {{{ea, na, ua}, {eb, na, ub}, {ea, na, ub}}},
      {{{eb, na, ua}, {eb, nb, ua}, {eb, nb, ub}}},
      {{{eb, na, ua}, {eb, nb, ub}, {eb, na, ub}}},
      {{{eb, nb, ua}, {ea, nb, ua}, {ea, nb, ub}}},
      {{{eb, nb, ua}, {ea, nb, ub}, {eb, nb, ub}}},
      {{{ea, nb, ua}, {ea, na, ua}, {ea, na, ub}}},
      {{{ea, nb, ua}, {ea, na, ub}, {ea, nb, ub}}},
  }};
}

Status check_traversal_appends(const Physical& before, const Physical& after, const Selection& s,
                               std::uint64_t kept_floors, std::uint64_t kept_solids) {
  // Null both when no entry carries the key and when several do, so a duplicate marker counts as a
  // missing one.
  const json::Value* inn_doors = single_entry(s, "inn_doors");
  const bool region_unique = entries_carrying(s, "region").size() == 1;
  const json::Value* forge = single_entry(s, "forge");

  // Solids: inn beds, inn furnishings, the region's, then the forge's boxes, tiling from 0.
  std::uint64_t x = 0;
  bool seen_furnishing = false;
  bool seen_region = false;
  bool seen_forge = false;
  std::vector<Triangle> boxes;
  for (const json::Value* entry : append_entries(s, "solids")) {
    const auto range = appended_range(*entry);
    if (!range) return provenance_error();
    const json::Text* held_role = member(*entry, "role").as_text();
    const std::string_view role = held_role == nullptr ? std::string_view{} : *held_role;
    const bool is_role = held_role != nullptr;
    // The flags are raised before the role is judged, and each role tests only the flags of later
    // ones: beds may follow beds, but not a region's solids.
    seen_furnishing = seen_furnishing || (is_role && role == "inn_furnishing");
    seen_region = seen_region || (is_role && role == "region");
    seen_forge = seen_forge || (is_role && role == "forge");
    const bool bed_ok = is_role && role == "inn_bed" && !seen_furnishing && !seen_region && !seen_forge;
    const bool furnishing_ok =
        is_role && role == "inn_furnishing" && inn_doors != nullptr && !seen_region && !seen_forge;
    const bool region_ok = is_role && role == "region" && region_unique && !seen_forge;
    bool box_ok = false;
    if (is_role && role == "forge" && forge != nullptr && region_unique) {
      const json::Text* name = member(*entry, "box").as_text();
      const json::Value* box = name == nullptr ? nullptr : member(*forge, "boxes").find(*name);
      if (box != nullptr) {
        // An unreadable box only makes the entry's role unfit.
        if (const auto corners = value_to_box(*box)) {
          const auto triangles = box_triangles(*corners);
          boxes.insert(boxes.end(), triangles.begin(), triangles.end());
          box_ok = range->end - range->start == 12;
        }
      }
    }
    // Ranges [0,4] and [4,10] tile and leave x at 10; after [0,4], a start of 5 leaves a gap and
    // is refused.
    const bool tiles = range->end > range->start && range->start == x;
    if (tiles) x = range->end;
    if (!tiles || !(bed_ok || furnishing_ok || region_ok || box_ok)) {
      return fail("water era appends a solid that is no inn bed's or furnishing's");
    }
  }

  const auto forge_error = [] { return fail("water era forge solids are not its interior boxes"); };
  // A forge role without a single forge entry was refused in the loop, so this catches a forge
  // entry for which no solids are appended.
  if ((forge != nullptr) != seen_forge) return forge_error();
  if (forge != nullptr) {
    const json::Object* named = member(*forge, "boxes").as_object();
    if (named != nullptr ? named->size() != boxes.size() / 12 : !boxes.empty()) return forge_error();
    // Without this test the subtraction below could wrap and put the span outside the list.
    if (after.solids.size() < boxes.size()) return forge_error();
    const std::span<const Triangle> last(after.solids.data() + after.solids.size() - boxes.size(),
                                         boxes.size());
    if (!std::ranges::equal(last, boxes)) return forge_error();
  }

  std::uint64_t y = 0;
  for (const json::Value* entry : append_entries(s, "floors")) {
    const auto range = appended_range(*entry);
    if (!range) return provenance_error();
    if (!is_text(member(*entry, "role"), "region") || !region_unique || range->start != y ||
        range->end <= range->start) {
      return fail("water era appends a floor that is no region's");
    }
    y = range->end;
  }

  // The comparison is between JSON values, so [[3,3.0]] does not match a withdrawn range of
  // [[3,3]].
  const bool withdrawals_declared =
      inn_doors != nullptr
          ? rows_to_value(s.withdrawn) == member(*inn_doors, "withdrawn")
          : s.withdrawn.floors.empty() && s.withdrawn.solids.empty();

  const auto more_than_waters = [] { return fail("water era changes more than its waters"); };
  // An appended count that wraps a sum here leaves more kept rows than the new lists hold, which
  // the prefix tests below refuse with the same text.
  if (after.schema != "velquor.v4.physical/3" || after.climb.size() != before.climb.size() ||
      !withdrawals_declared || after.climb != before.climb || s.appended.floors != y ||
      s.appended.solids != x || after.solids.size() != kept_solids + s.appended.solids ||
      after.floors.size() != y + kept_floors) {
    return more_than_waters();
  }
  // With nothing appended, this gives the kept rows alone. As the sizes already match, an equal
  // prefix leaves exactly the declared number of appended rows after it.
  const auto floors = KQ_TRY(apply_row_changes(before.floors, s.withdrawn.floors, {}));
  if (floors.size() != kept_floors || !begins_with_rows(after.floors, floors)) {
    return more_than_waters();
  }
  const auto solids = KQ_TRY(apply_row_changes(before.solids, s.withdrawn.solids, {}));
  if (solids.size() != kept_solids || !begins_with_rows(after.solids, solids)) {
    return more_than_waters();
  }
  if (!s.kept_solid.empty()) return more_than_waters();

  // Predecessor solid index to the index of the same row among the kept ones.
  constexpr std::uint64_t kGone = std::numeric_limits<std::uint64_t>::max();
  // The walk below needs these indices in ascending order. With row 1 of four withdrawn, `moved`
  // becomes 0, kGone, 1, 2.
  const auto withdrawn = KQ_TRY(expand_row_ranges(s.withdrawn.solids, before.solids.size()));
  std::vector<std::uint64_t> moved(before.solids.size(), kGone);
  {
    std::size_t w = 0;
    std::uint64_t next = 0;
    for (std::uint64_t i = 0; i < before.solids.size(); ++i) {
      if (w < withdrawn.size() && withdrawn[w] == i) {
        ++w;
        continue;
      }
      moved[i] = next++;
    }
  }

  const std::size_t before_waters = before.water ? before.water->size() : 0;
  const std::size_t after_waters = after.water ? after.water->size() : 0;
  const std::uint64_t appended_waters = after_waters > before_waters ? after_waters - before_waters : 0;
  std::uint64_t z = 0;
  for (const json::Value* entry : append_entries(s, "water")) {
    const auto range = appended_range(*entry);
    // The bound on `end` also keeps the index into `after.water` inside the list, and no range
    // passes when there is no new water.
    if (!range || range->start != z || range->end <= range->start || range->end > appended_waters) {
      return provenance_error();
    }
    // The entry names bed solids by their index in `before`. Withdrawn ones drop out, and appended
    // solids can never be in the bed, as `moved` holds kept rows only.
    const auto bed_ranges = KQ_TRY(value_to_row_ranges(member(member(*entry, "bed"), "solids")));
    const auto bed_rows = KQ_TRY(expand_row_ranges(bed_ranges, before.solids.size()));
    std::unordered_set<std::uint64_t> bed;
    for (const std::uint64_t i : bed_rows) {
      if (moved[i] != kGone) bed.insert(moved[i]);
    }
    for (std::uint64_t w = range->start; w < range->end; ++w) {
      const Water& water = (*after.water)[before_waters + w];
      const auto [low, high] = geometry::polygon_bounds(water.polygon);
      // Added in 64 bits and then capped: a surface at 2147483000 would give 2147485000, more than
      // a 32-bit height holds.
      const std::int64_t sum = std::int64_t{water.surface_mm} + kClearanceMm;
      const std::int32_t threshold = static_cast<std::int32_t>(
          std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
      for (std::size_t j = 0; j < after.solids.size(); ++j) {
        const Triangle& t = after.solids[j];
        if (outside_bounds(t, low, high) || bed.contains(j)) continue;
        // Only the lowest corner counts and there is no lower limit, so a solid wholly under the
        // surface is tested too.
        if (std::min({t[0][2], t[1][2], t[2][2]}) >= threshold) continue;
        if (geometry::water_overlaps_triangle(water.polygon, t[0], t[1], t[2])) {
          return fail("water era polygon is met by a solid other than its bed");
        }
      }
    }
    z = range->end;
  }
  // Each new water has to be covered by an entry; a single new one with no entry leaves z at 0 and
  // is refused.
  if (z != appended_waters) return provenance_error();
  return {};
}

}  // namespace kq::content::traversal
