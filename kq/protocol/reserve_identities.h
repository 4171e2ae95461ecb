// Three small optional records that several realm messages embed: the reserve original
// identity (two words, both zero or both non-zero), the consumption presence byte, and the
// calendar disclosure of the combat public set.
#pragma once

#include <cstdint>
#include <optional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct WordPair {
  std::uint64_t word_a = 0, word_b = 0;
  friend bool operator==(const WordPair&, const WordPair&) = default;
};

struct CalendarDisclosure {
  std::uint64_t word_a = 0;
  std::uint64_t identity_word = 0;  // non-zero
  friend bool operator==(const CalendarDisclosure&, const CalendarDisclosure&) = default;
};

// Absent for two zero words; "reserve original identity" when only one is zero.
Result<std::optional<WordPair>> decode_reserve_original_identity(WireCursor& cursor);
Result<bool> decode_consumption_presence(WireCursor& cursor);  // "consumption presence"
// "calendar disclosure presence", "calendar disclosure identity".
Result<std::optional<CalendarDisclosure>> decode_calendar_disclosure(WireCursor& cursor);
void encode_calendar_disclosure(Bytes& out, const std::optional<CalendarDisclosure>& disclosure);

}  // namespace kq::protocol
