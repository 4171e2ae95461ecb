// Text rules that content checks of several documents share.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "kq/content/chain/file_pin.h"

namespace kq::content {

// 1 to 48 bytes, each an ASCII letter, a digit, '-', '.', ':' or '_'.
bool is_content_id(std::string_view text);

// 1 to `longest` bytes, each from 0x20 to 0x7E.
bool is_printable(std::string_view text, std::size_t longest);
// Exactly `length` bytes, each 0-9 or a-f.
bool is_lower_hex(std::string_view text, std::size_t length);

// Whether an earlier row of a table has the row's label or the row's id (either alone is
// enough). Rows name their members `id` and `label`.
template <class Row>
bool row_repeats_id_or_label(const Row& row, std::span<const Row> earlier) {
  for (const Row& other : earlier) {
    if (other.label == row.label || other.id == row.id) return true;
  }
  return false;
}

// Whether `first` loses or changes a pin (its `sha256` or `bytes`; paths do not count) when it
// is replaced by `second`. Entries that only `second` has do not count.
bool map_changes_entries(const FilePinMap& first, const FilePinMap& second);

}  // namespace kq::content
