/*
 * Packs a heading and a posture into one 32-bit facing word and moves whole poses to and from wire
 * bytes, applying the same rules in both directions. unpack_pose_facing_word sorts the bits into a
 * Posture and hands it to check_pose_word, which judges the posture by itself; check_pose then
 * ties the posture to the tail values. decode_off_ground_pose therefore reads pose and tail before
 * it calls check_pose, while a ground pose is complete after decode_pose. Calls share no state
 * beyond the cursor or output buffer passed in.
 */
#include "kq/protocol/pose.h"

#include "kq/base/decode.h"

namespace kq::protocol {
namespace {

// A heading fits in bits 0 to 18, since 360000 is below 2^19 (524288); the posture starts at bit
// 19.
constexpr std::uint32_t kHeadingBound = 360000;
constexpr std::uint32_t kOfferForm = 1u << 28;
constexpr std::uint32_t kOffGround = 1u << 30;
// Bits 29 and 31 stay in the heading part when a word is unpacked, so this value exceeds
// kHeadingBound whether or not bit 30 was cleared first.
constexpr std::uint32_t kInvalidFacingWord = 0xFFFFFFFF;

// `count` must stay below 32, where the shift would be undefined; the calls here ask for at most 6
// bits.
std::uint32_t bits(std::uint32_t word, int first, int count) {
  return (word >> first) & ((1u << count) - 1);
}

// encode_pose writes no tail for a ground pose, so anything set in it would be lost silently. A
// tail heading of 0 still counts as present.
bool tail_clear(const Pose& p) {
  return p.tail_a == 0 && p.tail_b == 0 && p.tail_c == 0 && p.tail_d == 0 && p.tail_e == 0 &&
         p.tail_f == 0 && p.tail_g == 0 && !p.tail_heading;
}

// Each bound is the width of the field's bits. An airborne value of 64 shifted by 19 would land on
// bit 25 and read back as low 1.
bool fits_packing(const Posture& p) {
  return p.offer <= 7 && p.airborne < 64 && p.low < 4 && p.rolling < 64 &&
         p.rolling_variant < 4 && p.offer_variant < 4 && p.offer_value < 64;
}

}  // namespace

std::uint32_t pack_posture(const Posture& p, bool flag) {
  // A variant selects the offer form even when offer is 0. Offer 0 with variant 2 and low 2 gives
  // high = 2 + 8 * 2 = 18, placed from bit 22 up.
  if (p.offer != 0 || p.offer_variant != 0) {
    std::uint32_t high = p.offer >= 3 ? p.offer_value
                                      : p.offer_variant + 4u * (flag ? 1 : 0) + 8u * p.low;
    return kOfferForm | std::uint32_t{p.offer} << 19 | high << 22;
  }
  // Rolling and airborne both use bits 19 to 24, so bit 27 tells them apart.
  if (p.rolling != 0)
    return std::uint32_t{p.rolling} << 19 | std::uint32_t{p.rolling_variant} << 25 | 1u << 27;
  return std::uint32_t{p.airborne} << 19 | std::uint32_t{p.low} << 25;
}

// `restricting` is the running state for a pose and the off-the-ground bit for a public heading.
// When it is set, only the all-zero posture passes.
bool check_pose_word(const Posture& p, bool restricting) {
  const bool flag_clear = !restricting;
  const bool no_motion_parts = p.airborne == 0 && p.rolling == 0 && p.rolling_variant == 0;
  switch (p.offer) {
    // Offer 0 has three exclusive shapes: a variant with an optional low, rolling with its
    // variant, or airborne or low but not both. Fields outside the shape must be 0 because
    // pack_posture would drop them.
    case 0:
      if (p.offer_variant != 0)
        return !p.offer_flag && p.low <= 2 && p.offer_variant <= 3 && p.offer_value == 0 &&
               no_motion_parts && flag_clear;
      if (p.rolling != 0)
        return p.offer_value == 0 && !p.offer_flag && p.airborne == 0 && p.low == 0 &&
               p.rolling <= 40 && p.rolling_variant <= 3 && flag_clear;
      if (p.offer_value != 0 || p.offer_flag || p.rolling_variant != 0 || p.airborne > 51 ||
          p.low > 2 || (p.airborne != 0 && p.low != 0))
        return false;
      return !restricting || (p.airborne == 0 && p.low == 0);
    // The one offer that may carry the flag. Whether it should depends on the tail, which is not
    // known here, so both values pass.
    case 1:
      return p.offer_variant == 0 && p.low == 0 && p.offer_value == 0 && no_motion_parts &&
             flag_clear;
    case 2:
      return !p.offer_flag && p.offer_variant == 0 && p.low == 0 && p.offer_value == 0 &&
             no_motion_parts && flag_clear;
    // The gap from 5 to 32 matches check_pose, which pairs values 0 to 4 with tail_c 0 and 33 to
    // 62 with tail_c 1 to 26.
    case 3:
      return !p.offer_flag && p.offer_variant == 0 && p.low == 0 &&
             (p.offer_value <= 4 || (p.offer_value >= 33 && p.offer_value <= 62)) &&
             no_motion_parts && flag_clear;
    case 4:
    case 5:
    case 6:
      return !p.offer_flag && p.offer_variant == 0 && p.low == 0 && p.offer_value < 64 &&
             no_motion_parts && flag_clear;
    default:
      return false;
  }
}

std::optional<FacingWord> unpack_pose_facing_word(std::uint32_t word, bool offers_allowed) {
  Posture p;
  if ((word & kOfferForm) == 0) {
    const auto v = static_cast<std::uint8_t>(bits(word, 19, 6));
    const auto w = static_cast<std::uint8_t>(bits(word, 25, 2));
    if (bits(word, 27, 1) == 0) {
      p.airborne = v;
      p.low = w;
    } else {
      // pack_posture writes rolling 0 in the plain form, so accepting it here would give one
      // posture two words.
      if (v == 0) return std::nullopt;
      p.rolling = v;
      p.rolling_variant = w;
    }
  } else {
    if (!offers_allowed) return std::nullopt;
    p.offer = static_cast<std::uint8_t>(bits(word, 19, 3));
    if (p.offer >= 3) {
      p.offer_value = static_cast<std::uint8_t>(bits(word, 22, 6));
    } else {
      p.offer_variant = static_cast<std::uint8_t>(bits(word, 22, 2));
      // Offers 0 to 2 leave bit 27 unused, and offer 0 without a variant belongs to the plain
      // form; refusing both keeps the encoding unique.
      if (bits(word, 27, 1) != 0 || (p.offer == 0 && p.offer_variant == 0)) return std::nullopt;
      p.offer_flag = bits(word, 24, 1) != 0;
      p.low = static_cast<std::uint8_t>(bits(word, 25, 2));
    }
  }
  // Only bits 19 to 28 are masked out. A stray bit 29, 30 or 31 stays in and pushes the heading
  // past its bound, so it needs no test of its own.
  const std::uint32_t heading = word & ~(0x3FFu << 19);
  if (heading >= kHeadingBound || !check_pose_word(p, false)) return std::nullopt;
  return FacingWord{heading, p};
}

bool derived_offer_flag(const Pose& pose) {
  return pose.posture.offer == 1 && pose.tail_a == 0 && pose.tail_f == 0 && pose.tail_g == 0;
}

bool check_pose(const Pose& pose) {
  Posture posture = pose.posture;
  // The derived flag replaces the stored one, so a pose to be encoded may leave offer_flag unset.
  posture.offer_flag = derived_offer_flag(pose);
  if (!check_pose_word(posture, pose.movement.running)) return false;
  if (pose.heading >= kHeadingBound || (posture.offer != 0 && pose.off_ground)) return false;
  if (pose.tail_heading && *pose.tail_heading >= kHeadingBound) return false;
  const bool quiet = pose.tail_a == 0 && pose.tail_b == 0;
  if (!quiet && pose.tail_b > 59) return false;
  const bool in_band = pose.tail_a >= -60000 && pose.tail_a <= 5200;
  const bool still = quiet && pose.tail_f == 0 && pose.tail_g == 0;
  const bool tilt_in_bounds = pose.tail_f >= -4000 && pose.tail_f <= 4000 &&
                              pose.tail_g >= -4000 && pose.tail_g <= 4000;
  const bool cde_zero = pose.tail_c == 0 && pose.tail_d == 0 && pose.tail_e == 0;
  switch (posture.offer) {
    case 0:
      return still && cde_zero;
    case 1:
      return in_band && tilt_in_bounds && cde_zero && (pose.tail_a != 0 || pose.tail_b == 0);
    case 2: {
      if (pose.tail_f != 0 || pose.tail_g != 0 || !cde_zero) return false;
      // Any 32-bit tail a: its distance below 5200 fits in 64 bits.
      const std::int64_t distance = std::int64_t{5200} - pose.tail_a;
      if (distance % 200 != 0) return false;
      // k counts steps of 200 down from 5200, and 1 to 52 keeps tail_a between 5000 and -5200. For
      // tail_a 4800, k is 2 and 100 * 2 * 50 = 10000 leaves 40 modulo 60, so tail_b must be 40.
      const std::int64_t k = distance / 200;
      if (k < 1 || k > 52) return false;
      return pose.tail_b == (100 * k * (52 - k)) % 60;
    }
    case 3:
      if (!still || pose.tail_d == 0 || pose.tail_c > 26 || pose.tail_e < 0) return false;
      if (pose.tail_c == 0) return posture.offer_value < 5;
      // The division rounds down: tail_c 1 gives 1 + 32 = 33 and tail_c 26 gives 30 + 32 = 62.
      return posture.offer_value == (std::uint32_t{pose.tail_c} * 155360u) / 131072u + 32u;
    // Only the low five bits of the value are tied to tail_c: tail_c 2 has quotient 1, so values 1
    // and 33 both pass.
    case 4:
      return still && pose.tail_d != 0 && pose.tail_c >= 1 && pose.tail_c <= 62 &&
             posture.offer_value % 32 == (std::uint32_t{pose.tail_c} * 266336u) / 524288u;
    case 5:
      return in_band && pose.tail_d == 0 && pose.tail_e == 0;
    case 6:
      return in_band && pose.tail_d != 0 && pose.tail_e == 0 && pose.tail_f == 0 &&
             pose.tail_g == 0 && pose.tail_a == 0 && pose.tail_b == 0 && pose.tail_c == 0 &&
             posture.offer_value < 2;
    default:
      return false;
  }
}

Result<Pose> decode_pose(WireCursor& cursor, bool off_ground_allowed) {
  Pose pose;
  pose.lead_0 = KQ_TRY(read_wire_u64(cursor));
  pose.lead_1 = KQ_TRY(read_wire_u64(cursor));
  pose.lead_2 = KQ_TRY(read_wire_u32(cursor));
  pose.lead_3 = KQ_TRY(read_wire_u32(cursor));
  pose.lead_4 = KQ_TRY(read_wire_u32(cursor));
  std::uint32_t word = KQ_TRY(read_wire_u32(cursor));
  // Where off-ground poses are not allowed, bit 30 is left in the word and the unpacker refuses it
  // as part of the heading.
  if (off_ground_allowed) {
    pose.off_ground = (word & kOffGround) != 0;
    word &= ~kOffGround;
  }
  const auto facing = unpack_pose_facing_word(word, off_ground_allowed);
  if (!facing) return decode_failure("pose facing word");
  pose.heading = facing->heading;
  pose.posture = facing->posture;
  if (pose.off_ground && pose.posture.offer != 0) return decode_failure("pose offer off the ground");
  pose.axis_0 = KQ_TRY(read_wire_u16(cursor));
  pose.axis_1 = KQ_TRY(read_wire_u16(cursor));
  pose.movement = KQ_TRY(decode_movement_control(KQ_TRY(read_wire_u8(cursor))));
  // The movement byte follows the facing word, so the running rules can only be applied now. An
  // offer on a running pose is left to check_pose.
  if (pose.movement.running) {
    if (pose.axis_0 == 0 && pose.axis_1 == 0)
      return decode_failure("running pose has no movement axis");
    if (pose.posture.airborne != 0) return decode_failure("running pose is airborne");
    if (pose.posture.low != 0 || pose.posture.rolling != 0)
      return decode_failure("running pose is low or rolling");
  }
  return pose;
}

Result<Pose> decode_ground_pose(WireCursor& cursor) { return decode_pose(cursor, false); }

Status decode_off_ground_tail(WireCursor& cursor, Pose& pose) {
  pose.tail_a = static_cast<std::int32_t>(KQ_TRY(read_wire_u32(cursor)));
  pose.tail_b = KQ_TRY(read_wire_u8(cursor));
  pose.tail_c = KQ_TRY(read_wire_u8(cursor));
  pose.tail_d = KQ_TRY(read_wire_u16(cursor));
  pose.tail_e = static_cast<std::int32_t>(KQ_TRY(read_wire_u32(cursor)));
  pose.tail_f = static_cast<std::int16_t>(KQ_TRY(read_wire_u16(cursor)));
  pose.tail_g = static_cast<std::int16_t>(KQ_TRY(read_wire_u16(cursor)));
  const std::uint32_t heading = KQ_TRY(read_wire_u32(cursor));
  // 0 stands for no tail heading, so present ones are shifted by one: 1 means heading 0 and 360000
  // means 359999.
  if (heading > kHeadingBound) return decode_failure("off-ground tail spare");
  if (heading != 0) pose.tail_heading = heading - 1;
  return ok();
}

Result<Pose> decode_off_ground_pose(WireCursor& cursor) {
  Pose pose = KQ_TRY(decode_pose(cursor, true));
  KQ_TRY(decode_off_ground_tail(cursor, pose));
  // check_pose looks at the derived flag only, so the flag read from the wire needs its own
  // comparison.
  if (!check_pose(pose) || pose.posture.offer_flag != derived_offer_flag(pose))
    return decode_failure("off-ground pose");
  return pose;
}

void encode_pose(Bytes& out, const Pose& pose, bool off_ground_allowed) {
  write_wire_u64(out, pose.lead_0);
  write_wire_u64(out, pose.lead_1);
  write_wire_u32(out, pose.lead_2);
  write_wire_u32(out, pose.lead_3);
  write_wire_u32(out, pose.lead_4);
  const Posture& p = pose.posture;
  const bool flag = derived_offer_flag(pose);
  // Validity only changes the facing word; the other fields are written regardless, which keeps
  // the pose at 37 bytes.
  bool valid = off_ground_allowed
                   ? check_pose(pose)
                   : p.offer == 0 && p.offer_variant == 0 && p.offer_value == 0 &&
                         !pose.off_ground && tail_clear(pose);
  Posture packed = p;
  packed.offer_flag = flag;
  valid = valid && fits_packing(p) && check_pose_word(packed, pose.movement.running) &&
          pose.heading < kHeadingBound;
  const std::uint32_t word =
      valid ? pack_posture(p, flag) | pose.heading | (pose.off_ground ? kOffGround : 0)
            : kInvalidFacingWord;
  write_wire_u32(out, word);
  write_wire_u16(out, pose.axis_0);
  write_wire_u16(out, pose.axis_1);
  const bool no_axis = pose.axis_0 == 0 && pose.axis_1 == 0;
  out.push_back(pose.movement.running && no_axis ? kInvalidMovementByte
                                                 : encode_movement_control(pose.movement));
}

void encode_off_ground_tail(Bytes& out, const Pose& pose) {
  write_wire_u32(out, static_cast<std::uint32_t>(pose.tail_a));
  out.push_back(pose.tail_b);
  out.push_back(pose.tail_c);
  write_wire_u16(out, pose.tail_d);
  write_wire_u32(out, static_cast<std::uint32_t>(pose.tail_e));
  write_wire_u16(out, static_cast<std::uint16_t>(pose.tail_f));
  write_wire_u16(out, static_cast<std::uint16_t>(pose.tail_g));
  // An out-of-range heading is written as absent. encode_pose with off-ground poses allowed has
  // already marked such a pose invalid through check_pose.
  const bool present = pose.tail_heading && *pose.tail_heading < kHeadingBound;
  write_wire_u32(out, present ? *pose.tail_heading + 1 : 0);
}

}  // namespace kq::protocol
