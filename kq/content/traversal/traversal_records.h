// The two documents of a traversal era: the era document, which pins its predecessor, its
// presentation and its selection, and the selection, which says how the era's physical rows
// derive from the predecessor's (rows withdrawn, rows appended, the totals) and where every
// appended row and adopted piece of content comes from (its provenance). Beside them, the row
// range operations and the conversions of generic values that the traversal checks share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/world/physical.h"
#include "kq/json/codec.h"
#include "kq/json/value.h"

namespace kq::content::traversal {

inline constexpr std::string_view kEraSchema = "velquor.v4.traversal-era/1";
inline constexpr std::string_view kSelectionSchema = "velquor.v4.traversal-selection/1";

// Rows first to last, both included.
using RowRange = std::array<std::uint64_t, 2>;

struct Rows {
  std::vector<RowRange> floors;
  std::vector<RowRange> solids;
};

struct Counts {
  std::uint64_t floors = 0;
  std::uint64_t solids = 0;
};

struct Era {
  std::string schema;
  FilePin predecessor;
  FilePin presentation;
  FilePin selection;
};

struct Selection {
  std::string schema;
  std::string story;
  std::string predecessor_physical_sha256;
  Rows withdrawn;
  std::vector<RowRange> kept_solid;
  Counts appended;
  Counts totals;
  json::Value sources;
  json::Value provenance;
  bool art_adopted = false;
  std::optional<json::Value> climb;  // absent or null: none
};

Result<Era> read_traversal_era(std::string_view bytes);
Result<Selection> read_traversal_selection(std::string_view bytes);

// The indexes the ranges name, ascending; "traversal row ranges" when a range starts before the
// previous one ended, ends before it starts or reaches `count`.
Result<std::vector<std::uint64_t>> expand_row_ranges(std::span<const RowRange> ranges,
                                                     std::uint64_t count);
// `rows` without the withdrawn ones, closed up, then every appended row.
Result<std::vector<Triangle>> apply_row_changes(std::span<const Triangle> rows,
                                                std::span<const RowRange> withdrawn,
                                                std::span<const Triangle> appended);

// Conversions of generic values with the JSON reader's errors: an array of [first, last] pairs,
// and six signed 32-bit numbers (east, north, east, north, up, up of two opposite corners).
Result<std::vector<RowRange>> value_to_row_ranges(const json::Value& value);
Result<std::array<std::int32_t, 6>> value_to_box(const json::Value& value);
json::Value rows_to_value(const Rows& rows);

// Rewrites the `path` of every pin-shaped object (`sha256`, `bytes` and a text `path`) inside
// `value` to "<directory>/<path>"; a pin-shaped object is not entered.
void prefix_pin_paths(json::Value& value, std::string_view directory);
// Sets the member at the end of `keys`, making the objects on the way (a null becomes one).
void set_member_path(json::Value& value, std::span<const std::string_view> keys, json::Value member);

// A hash of the nine coordinates of a row, for sets of rows.
struct TriangleHash {
  std::size_t operator()(const Triangle& t) const {
    std::size_t h = 1469598103934665603ull;
    for (const auto& p : t) {
      for (const std::int32_t c : p) h = (h ^ static_cast<std::uint32_t>(c)) * 1099511628211ull;
    }
    return h;
  }
};

// ---- provenance ----

// A member of a value; null when it is missing or the value is no object.
const json::Value& member(const json::Value& value, std::string_view key);
// The elements of the provenance array that are objects holding `key`, in array order.
std::vector<const json::Value*> entries_carrying(const Selection& selection, std::string_view key);
// The value under `key` of the one element carrying it; none when no element or several do.
const json::Value* single_entry(const Selection& selection, std::string_view key);
// Whether `value` is a text equal to `text`.
bool is_text(const json::Value& value, std::string_view text);
// Whether `value` is a text of at least the prefix's length that begins with it.
bool begins_with(const json::Value& value, std::string_view prefix);
// The text elements of an array, in order; empty for any other value.
std::vector<std::string_view> text_list(const json::Value& value);

}  // namespace kq::content::traversal

template <>
struct kq::json::Fields<kq::content::traversal::Rows> {
  using T = kq::content::traversal::Rows;
  static constexpr std::string_view name = "Rows";
  static constexpr auto list = FieldList{field("floors", &T::floors), field("solids", &T::solids)};
};

template <>
struct kq::json::Fields<kq::content::traversal::Counts> {
  using T = kq::content::traversal::Counts;
  static constexpr std::string_view name = "Counts";
  static constexpr auto list = FieldList{field("floors", &T::floors), field("solids", &T::solids)};
};

template <>
struct kq::json::Fields<kq::content::traversal::Era> {
  using T = kq::content::traversal::Era;
  static constexpr std::string_view name = "Era";
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("predecessor", &T::predecessor),
                 field("presentation", &T::presentation), field("selection", &T::selection)};
};

template <>
struct kq::json::Fields<kq::content::traversal::Selection> {
  using T = kq::content::traversal::Selection;
  static constexpr std::string_view name = "Selection";
  static constexpr std::size_t min_elements = 10;
  static constexpr auto list = FieldList{
      field("schema", &T::schema),
      field("story", &T::story),
      field("predecessor_physical_sha256", &T::predecessor_physical_sha256),
      field("withdrawn", &T::withdrawn),
      field("kept_solid", &T::kept_solid),
      field("appended", &T::appended),
      field("totals", &T::totals),
      field("sources", &T::sources),
      field("provenance", &T::provenance),
      field("art_adopted", &T::art_adopted),
      field("climb", &T::climb)};
};
