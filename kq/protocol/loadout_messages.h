// The loadout family: a command on one of four loadout slots (kind 15), its terminal, and the
// view of the four slots that the combat private set carries. Every decoder runs the family's
// check; every encoder runs it again and refuses, appending nothing, a record it would not
// decode.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/command_head.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

inline constexpr std::uint16_t kLoadoutCommandKind = 15;

struct LoadoutEntry {
  std::uint8_t kind = 0;    // 0 empty, 1 (value at most 255) or 2 (any value)
  std::uint16_t value = 0;  // 0 when empty
  friend bool operator==(const LoadoutEntry&, const LoadoutEntry&) = default;
};

struct LoadoutOriginal {
  std::optional<std::uint64_t> life;
  CommandPrincipal principal;
  std::uint8_t mode = 0;  // 0 to 2
  std::uint8_t slot = 1;  // 1 to 4
  std::uint64_t word_a = 0;
  LoadoutEntry entry;
  std::uint64_t word_b = 0;
  std::uint64_t word_c = 0;
  friend bool operator==(const LoadoutOriginal&, const LoadoutOriginal&) = default;
};

struct LoadoutTerminal {
  LoadoutOriginal original;
  std::uint8_t outcome = 0;  // 0 to 10
  std::uint64_t first_word = 0;  // non-zero
  std::uint64_t second_word = 0;
  std::uint64_t third_word = 0;  // non-zero with outcome 0
  std::uint64_t fourth_word = 0;
  std::uint64_t fifth_word = 0;
  friend bool operator==(const LoadoutTerminal&, const LoadoutTerminal&) = default;
};

struct LoadoutView {
  std::uint64_t head_word = 0;  // 0 marks the initial view
  std::uint8_t slot = 1;
  std::array<std::uint64_t, 8> words{};
  std::array<LoadoutEntry, 4> entries{};
  friend bool operator==(const LoadoutView&, const LoadoutView&) = default;
};

Status check_loadout_original(const LoadoutOriginal& original);  // "loadout principal/operands"
Status check_loadout_terminal(const LoadoutTerminal& terminal);  // "loadout terminal"
Status check_loadout_view(const LoadoutView& view);              // "loadout view"

// "loadout codec" for another kind.
Result<LoadoutOriginal> decode_loadout_original(WireCursor& cursor);
Result<LoadoutTerminal> decode_loadout_terminal(WireCursor& cursor);
Result<LoadoutView> decode_loadout_view(WireCursor& cursor);

// "validated loadout original", "validated loadout terminal", "validated loadout view", each
// followed by ": " and the check's own text.
Status encode_loadout_original(Bytes& out, const LoadoutOriginal& original);
Status encode_loadout_terminal(Bytes& out, const LoadoutTerminal& terminal);
Status encode_loadout_view(Bytes& out, const LoadoutView& view);

}  // namespace kq::protocol
