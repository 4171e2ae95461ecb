// The operands of the three activity commands: activity (kind 4), selected activity (kind 9,
// which adds a selection) and consumption (kind 10, which carries only the third word, the
// selection and an optional reserve). One record serves the three kinds; the encoder chooses the
// kind from its contents.
#pragma once

#include <cstdint>
#include <optional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/command_head.h"
#include "kq/protocol/reserve_identities.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct ActivityOriginal {
  std::optional<std::uint64_t> life;
  CommandPrincipal principal;
  std::uint8_t activity = 0;
  std::uint64_t first_word = 0;
  std::uint16_t activity_code = 0;
  std::uint64_t second_word = 0;
  std::uint64_t third_word = 0;
  std::uint64_t fourth_word = 0;
  std::optional<WordPair> selection;
  std::optional<WordPair> reserve;
  friend bool operator==(const ActivityOriginal&, const ActivityOriginal&) = default;
};

// One of the thirteen known activity codes: 1 to 15 without 2 and 6.
bool find_activity_code(std::uint16_t code);

// Activity 14 with a selection of two non-zero words, a non-zero third word, no reserve and
// the words that kind 10 does not carry all zero.
bool is_read_activity_with_operands(const ActivityOriginal& original);

// "activity codec" for a kind other than 4, 9 and 10; the operand texts by activity.
Result<ActivityOriginal> decode_activity_original(WireCursor& cursor);

// A record that fits no layout is written as its envelope and the kind 0, which every command
// decoder refuses.
void encode_activity_original(Bytes& out, const ActivityOriginal& original);

}  // namespace kq::protocol
