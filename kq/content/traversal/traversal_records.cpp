/*
 * Reads the era and selection documents, applies a selection's row changes to a list of triangles,
 * and gives the traversal checks small tools for JSON values whose shape is not fixed. Row changes
 * run through expand_row_ranges, which validates the ranges before anything is removed. Several
 * lookups return pointers, references or views into the value they were given, so that value must
 * stay alive and unchanged while the result is used.
 */
#include "kq/content/traversal/traversal_records.h"

#include <unordered_set>

namespace kq::content::traversal {

Result<Era> read_traversal_era(std::string_view bytes) { return json::read<Era>(bytes); }

Result<Selection> read_traversal_selection(std::string_view bytes) {
  return json::read<Selection>(bytes);
}

Result<std::vector<std::uint64_t>> expand_row_ranges(std::span<const RowRange> ranges,
                                                     std::uint64_t count) {
  std::vector<std::uint64_t> out;
  // The lowest index the next range may start at. Ranges [2,4] and [5,5] with a count of 6 give 2,
  // 3, 4, 5, while [2,4] followed by [4,5] fails because 4 is below 5.
  std::uint64_t next = 0;
  for (const auto& [first, last] : ranges) {
    // last < count, so last + 1 never wraps.
    if (first < next || last < first || last >= count) return fail("traversal row ranges");
    // Comes after the check, so a range with a huge end is refused before it can ask for memory.
    out.reserve(out.size() + (last - first + 1));
    for (std::uint64_t i = first;; ++i) {
      out.push_back(i);
      if (i == last) break;
    }
    next = last + 1;
  }
  return out;
}

Result<std::vector<Triangle>> apply_row_changes(std::span<const Triangle> rows,
                                                std::span<const RowRange> withdrawn,
                                                std::span<const Triangle> appended) {
  const auto indexes = KQ_TRY(expand_row_ranges(withdrawn, rows.size()));
  const std::unordered_set<std::uint64_t> gone(indexes.begin(), indexes.end());
  std::vector<Triangle> out;
  // The indexes are distinct and below rows.size(), so the subtraction cannot wrap. Five rows with
  // [1,2] withdrawn and two appended reserve 5 - 2 + 2 = 5: old rows 0, 3 and 4, then the new
  // ones.
  out.reserve(rows.size() - gone.size() + appended.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!gone.contains(i)) out.push_back(rows[i]);
  }
  out.insert(out.end(), appended.begin(), appended.end());
  return out;
}

Result<std::vector<RowRange>> value_to_row_ranges(const json::Value& value) {
  // Writing the value out and reading it back lets the typed reader do all the shape and range
  // checks.
  return json::read<std::vector<RowRange>>(json::write_value(value));
}

Result<std::array<std::int32_t, 6>> value_to_box(const json::Value& value) {
  return json::read<std::array<std::int32_t, 6>>(json::write_value(value));
}

namespace {

json::Value ranges_value(const std::vector<RowRange>& ranges) {
  json::Array array;
  array.reserve(ranges.size());
  for (const auto& [first, last] : ranges) {
    array.emplace_back(json::Array{json::Value(first), json::Value(last)});
  }
  return json::Value(std::move(array));
}

// Gives `member` something lasting to refer to when a key is missing.
const json::Value kNull;

}  // namespace

json::Value rows_to_value(const Rows& rows) {
  json::Value value{json::Object{}};
  value.set("floors", ranges_value(rows.floors));
  value.set("solids", ranges_value(rows.solids));
  return value;
}

void prefix_pin_paths(json::Value& value, std::string_view directory) {
  if (json::Array* array = value.as_array()) {
    for (auto& element : *array) prefix_pin_paths(element, directory);
    return;
  }
  json::Object* object = value.as_object();
  if (object == nullptr) return;
  // An object with both keys but no text `path` is not treated as a pin, and its members are still
  // searched below.
  if (value.find("sha256") != nullptr && value.find("bytes") != nullptr) {
    for (auto& [key, member] : *object) {
      if (key != "path") continue;
      if (const json::Text* path = member.as_text()) {
        // The new text is complete before the assignment destroys the one `path` points to. With
        // directory "workday", "doors.json" becomes "workday/doors.json"; a second call would add
        // the prefix again.
        member = json::Value(std::string(directory) + "/" + *path);
        return;
      }
    }
  }
  for (auto& [key, member] : *object) prefix_pin_paths(member, directory);
}

// `keys` must not be empty. Whatever on the way is not an object is replaced by one, and its old
// content is lost.
void set_member_path(json::Value& value, std::span<const std::string_view> keys, json::Value member) {
  if (value.as_object() == nullptr) value = json::Value(json::Object{});
  if (keys.size() == 1) {
    value.set(std::string(keys.front()), std::move(member));
    return;
  }
  // Works on a copy and stores it back, so the inner object's other members survive.
  json::Value inner = value.find(keys.front()) ? *value.find(keys.front()) : json::Value();
  set_member_path(inner, keys.subspan(1), std::move(member));
  value.set(std::string(keys.front()), std::move(inner));
}

// A missing key and an explicit null look the same to the caller.
const json::Value& member(const json::Value& value, std::string_view key) {
  const json::Value* found = value.find(key);
  return found == nullptr ? kNull : *found;
}

std::vector<const json::Value*> entries_carrying(const Selection& selection, std::string_view key) {
  std::vector<const json::Value*> out;
  const json::Array* array = selection.provenance.as_array();
  if (array == nullptr) return out;
  for (const auto& element : *array) {
    if (const json::Value* found = element.find(key)) out.push_back(found);
  }
  return out;
}

const json::Value* single_entry(const Selection& selection, std::string_view key) {
  const auto entries = entries_carrying(selection, key);
  return entries.size() == 1 ? entries.front() : nullptr;
}

bool is_text(const json::Value& value, std::string_view text) {
  const json::Text* held = value.as_text();
  return held != nullptr && *held == text;
}

bool begins_with(const json::Value& value, std::string_view prefix) {
  const json::Text* held = value.as_text();
  return held != nullptr && held->starts_with(prefix);
}

// Elements that are not text are skipped without an error, so the list can be shorter than the
// array and positions may not line up.
std::vector<std::string_view> text_list(const json::Value& value) {
  std::vector<std::string_view> out;
  if (const json::Array* array = value.as_array()) {
    for (const auto& element : *array) {
      if (const json::Text* text = element.as_text()) out.push_back(*text);
    }
  }
  return out;
}

}  // namespace kq::content::traversal
