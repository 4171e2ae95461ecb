// The combat command: kind 5 (short form) and kind 8 (long form, which adds the instance of
// the unit acted on). The command terminal of these kinds begins with the same record.
#pragma once

#include <cstdint>
#include <optional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/command_head.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct CombatOriginal {
  std::optional<std::uint64_t> life;
  CommandPrincipal principal;
  std::uint8_t action = 0;  // short form 0 to 3, long form 0 to 6
  std::uint64_t unit = 0;
  std::optional<std::uint64_t> instance;  // present exactly in the long form
  std::uint64_t word = 0;  // non-zero
  friend bool operator==(const CombatOriginal&, const CombatOriginal&) = default;
};

// "combat codec" for another kind, "combat operands" for a broken operand rule.
Result<CombatOriginal> decode_combat_original(WireCursor& cursor);
void encode_combat_original(Bytes& out, const CombatOriginal& original);

}  // namespace kq::protocol
