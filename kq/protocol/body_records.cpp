/*
 * Checks, reads and writes the records of a body awaiting recovery. Each record has one check that
 * its decoder runs after the last read and its encoder runs before the first write, so both
 * directions accept the same values. The appearance and the history evidence share the projection
 * rules, and the visible appearance builds on the plain one by adding a defeat. A field added to a
 * record must take the same position in its decoder and encoder.
 */
#include "kq/protocol/body_records.h"

#include <algorithm>

#include "kq/base/decode.h"
#include "kq/protocol/units.h"

namespace kq::protocol {
namespace {

// Lies outside the weapon range 0 to 255, so it cannot be mistaken for a weapon.
constexpr std::uint16_t kNoWeapon = 65535;

// Repeats the decoder's rule because records built in memory reach the encoders without passing
// through decode_body_identity.
Status check_body(const BodyIdentity& body) {
  if (body.unit == 0 || body.word == 0) return decode_failure("body identity");
  return ok();
}

Status check_projection_identity(const BodyIdentity& body, std::uint64_t projection_word,
                                 std::uint64_t projection_index, std::uint32_t heading) {
  KQ_TRY(check_body(body));
  // The body has been checked by now, so a zero unit is reported as "body identity". The largest
  // heading accepted is 359999.
  if (!is_player_unit(body.unit) || heading >= 360000 || projection_word == 0 ||
      (projection_index != 1 && projection_index != 2))
    return decode_failure("recovery projection identity");
  return ok();
}

}  // namespace

Status check_body_appearance(const BodyAppearance& a) {
  KQ_TRY(check_projection_identity(a.body, a.projection_word, a.projection_index, a.heading));
  // These limits also protect the wire form: a worn value of 255 plus 1 would wrap to byte 0 and
  // read back as absent.
  if (a.appearance_first == 0 || a.appearance_second == 0 || (a.worn && *a.worn > 1) ||
      (a.weapon && *a.weapon > 255))
    return decode_failure("recovery visible appearance");
  return ok();
}

Result<BodyAppearance> decode_body_appearance(WireCursor& cursor) {
  BodyAppearance a;
  a.body = KQ_TRY(decode_body_identity(cursor));
  a.projection_index = KQ_TRY(read_wire_u64(cursor));
  a.appearance_first = KQ_TRY(read_wire_u64(cursor));
  a.appearance_second = KQ_TRY(read_wire_u64(cursor));
  a.place_a = KQ_TRY(read_wire_u32(cursor));
  a.place_b = KQ_TRY(read_wire_u32(cursor));
  a.place_c = KQ_TRY(read_wire_u32(cursor));
  a.projection_word = KQ_TRY(read_wire_u64(cursor));
  a.heading = KQ_TRY(read_wire_u32(cursor));
  const std::uint8_t worn = KQ_TRY(read_wire_u8(cursor));
  // Byte 0 means absent, 1 means value 0 and 2 means value 1. A larger byte fails before the
  // weapon is read.
  if (worn > 2) return decode_failure("body worn appearance");
  if (worn != 0) a.worn = static_cast<std::uint8_t>(worn - 1);
  const std::uint16_t weapon = KQ_TRY(read_wire_u16(cursor));
  // Refuses 256 to 65534, the values between the weapon range and the absent mark.
  if (weapon > 255 && weapon != kNoWeapon) return decode_failure("body weapon appearance");
  if (weapon != kNoWeapon) a.weapon = weapon;
  KQ_TRY(check_body_appearance(a));
  return a;
}

Status encode_body_appearance(Bytes& out, const BodyAppearance& a) {
  KQ_TRY(check_body_appearance(a));
  encode_body_identity(out, a.body);
  write_wire_u64(out, a.projection_index);
  write_wire_u64(out, a.appearance_first);
  write_wire_u64(out, a.appearance_second);
  write_wire_u32(out, a.place_a);
  write_wire_u32(out, a.place_b);
  write_wire_u32(out, a.place_c);
  write_wire_u64(out, a.projection_word);
  write_wire_u32(out, a.heading);
  out.push_back(a.worn ? static_cast<std::uint8_t>(*a.worn + 1) : 0);
  write_wire_u16(out, a.weapon.value_or(kNoWeapon));
  return ok();
}

Status check_recovery_visible_appearance(const RecoveryVisibleAppearance& visible) {
  const BodyAppearance& a = visible.appearance;
  KQ_TRY(check_body_appearance(a));
  if (!visible.defeat) return ok();
  // The equipment check works on a DefeatOriginal, so one is assembled from the defeat and what
  // the body shows. An absent worn value or weapon stays absent in it.
  DefeatOriginal original{*visible.defeat, std::nullopt, std::nullopt};
  if (a.worn) original.wearable = *a.worn;
  original.equipment = a.weapon;
  return check_defeat_original_equipment(original);
}

Result<RecoveryVisibleAppearance> decode_recovery_visible_appearance(WireCursor& cursor) {
  RecoveryVisibleAppearance visible;
  visible.appearance = KQ_TRY(decode_body_appearance(cursor));
  visible.defeat = KQ_TRY(decode_optional_defeat(cursor));
  // The appearance was checked when it was decoded, but its agreement with the defeat can be
  // tested only once both are known.
  KQ_TRY(check_recovery_visible_appearance(visible));
  return visible;
}

Status encode_recovery_visible_appearance(Bytes& out, const RecoveryVisibleAppearance& visible) {
  // Checks the whole record first; otherwise a defeat that clashes with the appearance would be
  // found after the appearance had been appended.
  KQ_TRY(check_recovery_visible_appearance(visible));
  KQ_TRY(encode_body_appearance(out, visible.appearance));
  return encode_optional_defeat(out, visible.defeat);
}

// A food lot belongs to the good its item names: the lot's `good` is compared with the item's
// `definition` (the lot has no other field that could name it).
Status check_recovery_item_facts(const RecoveryItemFacts& f) {
  // Variants 1 and 2 are single items, and variant 1 is limited to definitions 0 and 1. So variant
  // 1 with definition 1 and count 1 passes, while count 2 or definition 2 fails.
  if (f.key == 0 || f.value == 0 || f.count == 0 || f.definition >= 256 || f.variant >= 3 ||
      (f.variant != 0 && f.count != 1) || (f.variant == 1 && f.definition > 1))
    return decode_failure("recovery item facts");
  if (f.food_lot) {
    if (f.variant != 0 || f.food_lot->good != f.definition)
      return decode_failure("recovery item facts");
    // Runs last, so a lot on the wrong item is reported as an item fault before its own shape is
    // looked at.
    KQ_TRY(check_food_lot(*f.food_lot));
  }
  return ok();
}

Result<RecoveryItemFacts> decode_recovery_item_facts(WireCursor& cursor) {
  RecoveryItemFacts f;
  f.key = KQ_TRY(read_wire_u64(cursor));
  f.definition = KQ_TRY(read_wire_u16(cursor));
  f.value = KQ_TRY(read_wire_u64(cursor));
  f.variant = KQ_TRY(read_wire_u8(cursor));
  f.count = KQ_TRY(read_wire_u32(cursor));
  const std::uint8_t presence = KQ_TRY(read_wire_u8(cursor));
  // A strict 0 or 1 gives each record a single wire form.
  if (presence > 1) return decode_failure("body item metadata");
  if (presence == 1) f.food_lot = KQ_TRY(decode_food_lot(cursor));
  KQ_TRY(check_recovery_item_facts(f));
  return f;
}

Status encode_recovery_item_facts(Bytes& out, const RecoveryItemFacts& f) {
  KQ_TRY(check_recovery_item_facts(f));
  write_wire_u64(out, f.key);
  write_wire_u16(out, f.definition);
  write_wire_u64(out, f.value);
  out.push_back(f.variant);
  write_wire_u32(out, f.count);
  out.push_back(f.food_lot ? 1 : 0);
  if (f.food_lot) KQ_TRY(encode_food_lot(out, *f.food_lot));
  return ok();
}

Status check_recovery_history_evidence(const RecoveryHistoryEvidence& e) {
  KQ_TRY(check_projection_identity(e.body, e.projection_word, e.projection_index, e.heading));
  const bool identified = std::any_of(e.evidence_identity.begin(), e.evidence_identity.end(),
                                      [](std::uint8_t byte) { return byte != 0; });
  // The comparison is strict: with projection word 7, the evidence word must be at least 8. An
  // identity counts as present when any one of its bytes is non-zero.
  if (e.evidence_word <= e.projection_word || !identified)
    return decode_failure("recovery history evidence");
  return ok();
}

Result<RecoveryHistoryEvidence> decode_recovery_history_evidence(WireCursor& cursor) {
  RecoveryHistoryEvidence e;
  e.body = KQ_TRY(decode_body_identity(cursor));
  // The projection word comes before the index here and the heading follows the places directly,
  // unlike in the body appearance, so the two layouts cannot share one reader.
  e.projection_word = KQ_TRY(read_wire_u64(cursor));
  e.projection_index = KQ_TRY(read_wire_u64(cursor));
  e.place_a = KQ_TRY(read_wire_u32(cursor));
  e.place_b = KQ_TRY(read_wire_u32(cursor));
  e.place_c = KQ_TRY(read_wire_u32(cursor));
  e.heading = KQ_TRY(read_wire_u32(cursor));
  e.evidence_word = KQ_TRY(read_wire_u64(cursor));
  e.evidence_identity = KQ_TRY(read_wire_identity(cursor));
  KQ_TRY(check_recovery_history_evidence(e));
  return e;
}

Status encode_recovery_history_evidence(Bytes& out, const RecoveryHistoryEvidence& e) {
  KQ_TRY(check_recovery_history_evidence(e));
  encode_body_identity(out, e.body);
  write_wire_u64(out, e.projection_word);
  write_wire_u64(out, e.projection_index);
  write_wire_u32(out, e.place_a);
  write_wire_u32(out, e.place_b);
  write_wire_u32(out, e.place_c);
  write_wire_u32(out, e.heading);
  write_wire_u64(out, e.evidence_word);
  // The identity goes out as raw bytes without a length, so the reader has to know its size.
  out.insert(out.end(), e.evidence_identity.begin(), e.evidence_identity.end());
  return ok();
}

}  // namespace kq::protocol
