/*
 * Packs a movement into one byte and reads and writes the held range built around it, both in the
 * version-8 message and as legacy kind 3. Decoders read all their fields before they check ranges
 * or scope, so a short frame is reported as truncated first. Encoders report no errors: an invalid
 * movement becomes a byte that the decoder refuses.
 */
#include "kq/protocol/held_range.h"

#include "kq/base/decode.h"

namespace kq::protocol {

Result<MovementControl> decode_movement_control(std::uint8_t byte) {
  // The encoder's values run from -1 to 214, with -1 stored as 255. Adding 1 modulo 256 brings
  // them to 0 to 215, one for each of the 3 * 3 * 2 * 3 * 2 * 2 = 216 combinations.
  unsigned b = (byte + 1u) % 256u;
  if (b > 215) return decode_failure("movement control encoding");
  MovementControl m;
  // The digits come off lowest first, in bases 3, 3, 2, 3, 2, 2. Byte 100 gives 101 and the digits
  // 2, 0, 1, 2, 1, 0: sign +1, not moving, option_a, option_b 2, option_c.
  const unsigned d0 = b % 3;
  b /= 3;
  const unsigned d1 = b % 3;
  b /= 3;
  const unsigned d2 = b % 2;
  b /= 2;
  const unsigned d3 = b % 3;
  b /= 3;
  const unsigned d4 = b % 2;
  b /= 2;
  const unsigned d5 = b;
  m.sign = static_cast<std::int8_t>(static_cast<int>(d0) - 1);
  // One digit holds both flags: 0 is neither, 1 moving, 2 moving and running. Running without
  // moving has no digit, so the encoder refuses it.
  m.moving = d1 != 0;
  m.running = d1 == 2;
  m.option_a = d2 == 1;
  m.option_b = static_cast<std::uint8_t>(d3);
  m.option_c = d4 == 1;
  m.option_d = d5 == 1;
  return m;
}

std::uint8_t encode_movement_control(const MovementControl& m) {
  // An out-of-range digit would spill into the next one: option_b 3 adds 54, which is what
  // option_c adds.
  if (m.sign < -1 || m.sign > 1 || m.option_b > 2 || (m.running && !m.moving))
    return kInvalidMovementByte;
  const int value = m.sign + 3 * (int{m.moving} + int{m.running}) + 9 * int{m.option_a} +
                    18 * m.option_b + 54 * int{m.option_c} + 108 * int{m.option_d};
  return static_cast<std::uint8_t>((value + 256) % 256);
}

Result<HeldRange> decode_held_range(WireCursor& cursor) {
  HeldRange held;
  held.held_0 = KQ_TRY(read_wire_u64(cursor));
  held.held_1 = KQ_TRY(read_wire_u64(cursor));
  held.held_2 = KQ_TRY(read_wire_u64(cursor));
  held.held_3 = KQ_TRY(read_wire_u64(cursor));
  // Offsets travel as two's complement: 0xFC18 is -1000.
  held.offset_0 = static_cast<std::int16_t>(KQ_TRY(read_wire_u16(cursor)));
  held.offset_1 = static_cast<std::int16_t>(KQ_TRY(read_wire_u16(cursor)));
  held.movement = KQ_TRY(decode_movement_control(KQ_TRY(read_wire_u8(cursor))));
  const auto in_bounds = [](std::int16_t offset) { return offset >= -1000 && offset <= 1000; };
  if (!in_bounds(held.offset_0) || !in_bounds(held.offset_1) || held.movement.running)
    return decode_failure("held range");
  return held;
}

void encode_held_range(Bytes& out, const HeldRange& held) {
  for (std::uint64_t word : {held.held_0, held.held_1, held.held_2, held.held_3})
    write_wire_u64(out, word);
  write_wire_u16(out, static_cast<std::uint16_t>(held.offset_0));
  write_wire_u16(out, static_cast<std::uint16_t>(held.offset_1));
  // A held range never runs: the running bit is not written.
  MovementControl movement = held.movement;
  // Clearing the flag keeps moving as it was, so a running movement goes out as a moving one
  // instead of a byte that decode_held_range refuses.
  movement.running = false;
  out.push_back(encode_movement_control(movement));
}

Result<HeldMessage> decode_held_message(std::uint8_t tag, WireCursor& cursor) {
  HeldMessage message;
  message.scope = KQ_TRY(read_unit_scope(cursor));
  message.held = KQ_TRY(decode_held_range(cursor));
  // Mirrors tag(), which is 64 exactly when the extra word is present.
  if (tag == 64) message.held_extra = KQ_TRY(read_wire_u32(cursor));
  const auto& words = message.scope.words;
  if (message.held.held_0 != words[2] || message.held.held_1 != words[5] ||
      message.held.held_2 != words[6])
    return decode_failure("Held unit scope");
  return message;
}

void encode_held_message(Bytes& out, const HeldMessage& message) {
  out.push_back(message.tag());
  write_unit_scope(out, message.scope);
  encode_held_range(out, message.held);
  if (message.held_extra) write_wire_u32(out, *message.held_extra);
}

Result<LegacyKind3> decode_legacy_kind3(WireCursor& cursor) {
  return LegacyKind3{KQ_TRY(decode_held_range(cursor))};
}

// The Status is there for the visitor in frame.cpp, which expects one from every body encoder.
Status encode_legacy_body(Bytes& out, const LegacyKind3& body) {
  encode_held_range(out, body.held);
  return ok();
}

}  // namespace kq::protocol
