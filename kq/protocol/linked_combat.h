// The linked combat command (kind 20) and its terminal: the acting life (required), the
// principal, a readiness word and an optional operation that may point at a target unit.
#pragma once

#include <cstdint>
#include <optional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/command_head.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

inline constexpr std::uint16_t kLinkedCombatCommandKind = 20;

struct LinkedCombatTarget {
  std::uint64_t unit = 0;
  std::uint64_t instance = 0;
  friend bool operator==(const LinkedCombatTarget&, const LinkedCombatTarget&) = default;
};

struct LinkedCombatOperation {
  std::uint8_t operation = 1;  // 1 to 4
  std::uint64_t prepare_request = 0;
  std::optional<LinkedCombatTarget> target;  // operations 1 and 2
  friend bool operator==(const LinkedCombatOperation&, const LinkedCombatOperation&) = default;
};

struct LinkedCombatOriginal {
  std::optional<std::uint64_t> life;  // required on the wire
  CommandPrincipal principal;
  std::uint64_t readiness = 0;
  std::optional<LinkedCombatOperation> operation;
  friend bool operator==(const LinkedCombatOriginal&, const LinkedCombatOriginal&) = default;
};

struct LinkedCombatTerminal {
  LinkedCombatOriginal original;
  std::uint8_t outcome = 0;
  std::uint64_t value = 0, result1 = 0, result2 = 0;
  std::optional<std::uint64_t> extra;  // only with outcome 0 and no operation
  friend bool operator==(const LinkedCombatTerminal&, const LinkedCombatTerminal&) = default;
};

Result<LinkedCombatTarget> decode_linked_combat_target(WireCursor& cursor);  // "linked combat target"
Result<LinkedCombatOriginal> decode_linked_combat_original(WireCursor& cursor);
void encode_linked_combat_original(Bytes& out, const LinkedCombatOriginal& original);
Result<LinkedCombatTerminal> decode_linked_combat_terminal(WireCursor& cursor);  // "linked combat outcome"
void encode_linked_combat_terminal(Bytes& out, const LinkedCombatTerminal& terminal);

}  // namespace kq::protocol
