// The one-byte movement control and the held range: four words, two offsets bounded to
// +-1000 and a movement that is not running. Encoders write an invalid movement as the byte
// 254, which every decoder refuses.
#pragma once

#include <cstdint>
#include <optional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct MovementControl {
  std::int8_t sign = 0;  // -1, 0 or +1
  bool moving = false;
  bool running = false;  // implies moving
  bool option_a = false;
  std::uint8_t option_b = 0;  // 0 to 2
  bool option_c = false;
  bool option_d = false;
  friend bool operator==(const MovementControl&, const MovementControl&) = default;
};

struct HeldRange {
  std::uint64_t held_0 = 0, held_1 = 0, held_2 = 0, held_3 = 0;
  std::int16_t offset_0 = 0, offset_1 = 0;  // -1000 to 1000
  MovementControl movement;                 // not running
  friend bool operator==(const HeldRange&, const HeldRange&) = default;
};

// The version-8 held range message: tag 26, or tag 64 with the extra word. Its held words 0 to
// 2 equal scope words 2, 5 and 6 (from 0), else "Held unit scope".
struct HeldMessage {
  UnitScope scope;
  HeldRange held;
  std::optional<std::uint32_t> held_extra;
  std::uint8_t tag() const { return held_extra ? 64 : 26; }
  friend bool operator==(const HeldMessage&, const HeldMessage&) = default;
};

// Legacy kind 3 (wire version 1): a held range alone.
struct LegacyKind3 {
  HeldRange held;
  friend bool operator==(const LegacyKind3&, const LegacyKind3&) = default;
};

inline constexpr std::uint8_t kInvalidMovementByte = 254;

// Bytes 215 to 254 fail with "movement control encoding".
Result<MovementControl> decode_movement_control(std::uint8_t byte);
// The byte of a valid movement, or 254 for an invalid one.
std::uint8_t encode_movement_control(const MovementControl& movement);

// "held range" for an offset past +-1000 or a running movement.
Result<HeldRange> decode_held_range(WireCursor& cursor);
void encode_held_range(Bytes& out, const HeldRange& held);

Result<HeldMessage> decode_held_message(std::uint8_t tag, WireCursor& cursor);
// Appends the tag and the body; writes what it is given.
void encode_held_message(Bytes& out, const HeldMessage& message);

Result<LegacyKind3> decode_legacy_kind3(WireCursor& cursor);
Status encode_legacy_body(Bytes& out, const LegacyKind3& body);

}  // namespace kq::protocol
