// The letter command (kind 19) and its terminal. A letter names no unit (modes 0 and 1) or is
// addressed to one player-side unit other than the sender's (mode 2).
#pragma once

#include <cstdint>
#include <optional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/command_head.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

inline constexpr std::uint16_t kLetterCommandKind = 19;

struct LetterOriginal {
  std::optional<std::uint64_t> life;
  CommandPrincipal principal;
  std::uint8_t mode = 0;  // 0 to 2
  std::uint64_t word_a = 0, word_b = 0, word_c = 0;
  std::uint64_t unit_word = 0;  // the addressed unit in mode 2, else 0
  friend bool operator==(const LetterOriginal&, const LetterOriginal&) = default;
};

struct LetterTerminal {
  LetterOriginal original;
  std::uint8_t outcome = 0;
  std::uint8_t reason = 0;
  std::uint64_t first_word = 0, second_word = 0, third_word = 0, fourth_word = 0;
  friend bool operator==(const LetterTerminal&, const LetterTerminal&) = default;
};

Result<LetterOriginal> decode_letter_original(WireCursor& cursor);  // "letter original codec"
void encode_letter_original(Bytes& out, const LetterOriginal& original);
Status check_letter_operands(const LetterOriginal& original);  // "letter operands"
Result<LetterTerminal> decode_letter_terminal(WireCursor& cursor);
void encode_letter_terminal(Bytes& out, const LetterTerminal& terminal);
Status check_letter_terminal(const LetterTerminal& terminal);  // "letter terminal"

}  // namespace kq::protocol
