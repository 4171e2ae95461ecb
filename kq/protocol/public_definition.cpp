/*
 * Converts public headings, definitions and actor messages to and from wire bytes, building on the
 * facing word of pose.cpp. Each decoder calls the one for the smaller part: actor, then
 * definition, then heading. The actor decoder adds the rules that tie definitions to their actor
 * and to each other, which a definition decoded alone, as in legacy kind 12, is not held to.
 */
#include "kq/protocol/public_definition.h"

#include <algorithm>

#include "kq/base/decode.h"
#include "kq/protocol/list_elements.h"

namespace kq::protocol {
namespace {

constexpr std::uint32_t kOffGround = 1u << 30;
constexpr std::uint16_t kNoNumber = 0xFFFF;
constexpr std::size_t kDefinitionBound = 2;

}  // namespace

Result<PublicHeading> decode_public_heading(WireCursor& cursor) {
  const std::uint32_t word = KQ_TRY(read_wire_u32(cursor));
  PublicHeading heading;
  heading.off_ground = (word & kOffGround) != 0;
  // Bit 30 is cleared first because the unpacker would count it as part of the heading.
  const auto facing = unpack_pose_facing_word(word & ~kOffGround, true);
  // The unpacker has checked the posture without restriction; this second check requires an
  // all-zero posture when off_ground is set.
  if (!facing || !check_pose_word(facing->posture, heading.off_ground))
    return decode_failure("public heading");
  heading.heading = facing->heading;
  heading.posture = facing->posture;
  return heading;
}

void encode_public_heading(Bytes& out, const PublicHeading& h) {
  // No tail exists to derive the flag from, so it is packed as stored.
  const bool valid = check_pose_word(h.posture, h.off_ground) && h.heading < 360000;
  write_wire_u32(out, valid ? pack_posture(h.posture, h.posture.offer_flag) | h.heading |
                                  (h.off_ground ? kOffGround : 0)
                            : 0xFFFFFFFF);
}

Result<PublicDefinition> decode_public_definition(WireCursor& cursor) {
  PublicDefinition d;
  for (std::uint64_t& word : d.words) word = KQ_TRY(read_wire_u64(cursor));
  for (std::uint32_t& value : d.values) value = KQ_TRY(read_wire_u32(cursor));
  d.heading = KQ_TRY(decode_public_heading(cursor));
  d.word_7 = KQ_TRY(read_wire_u64(cursor));
  const std::uint16_t number = KQ_TRY(read_wire_u16(cursor));
  // The number takes two bytes so that 0xFFFF can mean absent. Values 256 to 65534 are refused,
  // which also keeps the narrowing below lossless.
  if (number != kNoNumber && number > 255) return decode_failure("public definition");
  if (number != kNoNumber) d.number = static_cast<std::uint8_t>(number);
  return d;
}

void encode_public_definition(Bytes& out, const PublicDefinition& d) {
  for (std::uint64_t word : d.words) write_wire_u64(out, word);
  for (std::uint32_t value : d.values) write_wire_u32(out, value);
  encode_public_heading(out, d.heading);
  write_wire_u64(out, d.word_7);
  write_wire_u16(out, d.number ? *d.number : kNoNumber);
}

Result<PublicActor> decode_public_actor(WireCursor& cursor) {
  PublicActor actor;
  for (std::uint64_t& word : actor.words) word = KQ_TRY(read_wire_u64(cursor));
  const std::uint8_t count = KQ_TRY(read_wire_u8(cursor));
  // An actor with no definitions is accepted, but one with a zero word is not.
  if (std::any_of(actor.words.begin(), actor.words.end(), [](std::uint64_t w) { return w == 0; }) ||
      count > kDefinitionBound)
    return decode_failure("public scope/count");
  for (std::uint8_t i = 0; i < count; ++i) {
    const PublicDefinition d = KQ_TRY(decode_public_definition(cursor));
    // The strict comparison refuses duplicates as well as descending order: first words 5 and 5
    // fail, 5 and 6 pass.
    const bool valid = d.words[0] != 0 && d.words[2] != 0 && d.words[3] != 0 &&
                       d.words[1] == actor.words[0] && d.words[5] == actor.words[3] &&
                       (actor.definitions.empty() || d.words[0] > actor.definitions.back().words[0]);
    if (!valid) return decode_failure("public actor scope/order");
    actor.definitions.push_back(d);
  }
  return actor;
}

// Only the count is checked. Non-zero words, matching scope and ascending order are up to the
// caller, and decode_public_actor refuses a message without them.
Status encode_public_actor(Bytes& out, const PublicActor& actor) {
  for (std::uint64_t word : actor.words) write_wire_u64(out, word);
  // The four actor words are already in `out` at this point, so a refusal leaves 32 bytes
  // appended.
  KQ_TRY(encode_count_u8(out, actor.definitions.size(), kDefinitionBound, "public scope/count"));
  for (const PublicDefinition& d : actor.definitions) encode_public_definition(out, d);
  return ok();
}

Result<LegacyKind12> decode_legacy_kind12(WireCursor& cursor) {
  return LegacyKind12{KQ_TRY(decode_public_definition(cursor))};
}

// An invalid heading does not make this fail; it goes out as a word the decoder refuses.
Status encode_legacy_body(Bytes& out, const LegacyKind12& body) {
  encode_public_definition(out, body.definition);
  return ok();
}

}  // namespace kq::protocol
