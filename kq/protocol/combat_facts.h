// The combat state of one unit: its role, life, combat state and the time it began, weapon,
// an optional window and step, and a motion context that must agree with the rest. It travels
// in two forms: the compact record inside each actor of a combat public set, tested against the
// set's clock, and the saved context of a combat private set, which carries its own clock.
#pragma once

#include <cstdint>
#include <optional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/readiness_context.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct CombatWindow {
  std::uint64_t word = 0;  // non-zero
  std::uint64_t end = 0;   // after `since`
  friend bool operator==(const CombatWindow&, const CombatWindow&) = default;
};

struct CombatFacts {
  std::uint64_t serial = 1;  // non-zero; 1 for roles 1 and 2
  // Compact form: the set's clock (0 for role 1), not on the wire. Saved form: on the wire.
  std::uint64_t clock = 0;
  std::uint64_t aux = 0;
  std::uint8_t role = 0;  // 0 to 4
  std::uint16_t life = 0, life_max = 0;
  std::uint8_t state = 0;  // 0 to 16
  std::uint64_t since = 0;
  std::optional<std::uint8_t> weapon;  // 0xFFFF on the wire when absent
  bool drawn = false;
  std::uint64_t reference = 0;
  std::optional<CombatWindow> window;  // only in state 12
  std::optional<std::uint8_t> step;    // only in states 15 and 16; at most 18
  MotionContext motion;
  friend bool operator==(const CombatFacts&, const CombatFacts&) = default;
};

inline constexpr std::uint16_t kCombatFactsVersion = 18;

// The shared body of both forms, from `clock` (read only when `clock_given` is false) to
// `step`, then the facts rules: "combat weapon", "combat drawn", "combat public facts".
Result<CombatFacts> decode_combat_facts(WireCursor& cursor, std::uint64_t serial,
                                        bool clock_given, std::uint64_t clock);
// The motion context against the other fields.
Status check_combat_motion(const CombatFacts& facts);
// "compact combat version" for a version other than 18.
Result<CombatFacts> decode_compact_combat(WireCursor& cursor, std::uint64_t clock);
// "combat facts version" for a version other than `version`.
Result<CombatFacts> decode_saved_combat_context(WireCursor& cursor, std::uint16_t version);
// Only the motion context's encoder can refuse.
Status encode_compact_combat(Bytes& out, const CombatFacts& facts);
Status encode_saved_combat_context(Bytes& out, const CombatFacts& facts, std::uint16_t version);

}  // namespace kq::protocol
