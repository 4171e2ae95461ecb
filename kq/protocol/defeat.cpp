/*
 * Converts a defeat to and from eight wire bytes and enforces the rules that link its fields.
 * Codes 15 to 18 pack pose, plan and delay into 48 bits around the attachment byte, while the
 * other codes store pose and delay directly and have no plan. Decoding unpacks and then calls
 * check_defeat; encoding calls it first, so a refused value appends nothing. The original form
 * adds a wearable and an equipment field, and the optional form reserves one eight-byte value for
 * absence.
 */
#include "kq/protocol/defeat.h"

#include "kq/base/decode.h"

namespace kq::protocol {
namespace {

// Marks a missing delay in the plain form. check_defeat refuses it as a real delay, since it would
// come back as absent.
constexpr std::uint32_t kAbsentDelay = 0xFFFFFFFF;
// As a little-endian word this starts with the byte 255, which is no accepted source code, so it
// cannot be mistaken for an encoded defeat.
constexpr std::uint64_t kAbsentSlot = 255;

bool is_air(std::uint8_t code) { return code >= 15 && code <= 18; }

// Bits of the packed form given to the pose; the plan takes the next 12 and the delay the rest.
int pose_width(std::uint8_t code) {
  switch (code) {
    case 15:
    case 16: return 7;
    case 17: return 9;
    default: return 12;
  }
}

// The largest value of the delay field, reserved for an absent delay. Code 15 leaves 48 - 12 - 7 =
// 29 bits, giving 536870911; code 18 leaves 24, giving 16777215.
std::uint64_t delay_all_ones(std::uint8_t code) {
  return (std::uint64_t{1} << (36 - pose_width(code))) - 1;
}

bool attached(std::uint8_t attachment) { return attachment == 1 || attachment == 2; }

Status check_plain(const Defeat& d) {
  const auto pose_rule = [] { return decode_failure("defeat source pose"); };
  if (d.source_code != 9) {
    // An empty optional also differs from 0u, so codes other than 9 need a delay that is present
    // and zero. Code 9 skips this whole block and may have any delay or none.
    if (d.support_delay != 0u) return pose_rule();
    const std::uint8_t a = d.attachment_code;
    const std::uint16_t p = d.source_pose;
    const std::uint8_t c = d.source_code;
    if ((c == 7 || c == 8 || c == 19) && !attached(a)) return pose_rule();
    if (c >= 10 && c <= 13 && a != 1) return pose_rule();
    if (c == 14 && a != 2) return pose_rule();
    if (c >= 10 && c <= 14 && p == 0xFFFF) return pose_rule();
    if (c == 19 && p > 608) return pose_rule();
  }
  if (d.support_plan) return decode_failure("defeat unexpected support plan");
  return ok();
}

Status check_air(const Defeat& d) {
  const auto air_rule = [] { return decode_failure("defeat air support plan"); };
  const std::uint16_t p = d.source_pose;
  switch (d.source_code) {
    case 15: if (p >= 100) return air_rule(); break;
    case 16: if (p >= 80) return air_rule(); break;
    // Bits 4 to 6 may hold at most 4, whatever the bits around them: pose 0x4F passes and 0x50 is
    // refused.
    case 17: if (p >= 512 || (p & 0x70) > 0x40) return air_rule(); break;
    // The low ten bits may reach 608 while the two bits above them are free, so 3072 + 608 = 3680
    // passes and 3681 does not.
    default: if (p >= 4096 || (p & 0x3FF) > 608) return air_rule(); break;
  }
  if (!attached(d.attachment_code)) return air_rule();
  if (!d.support_plan) return air_rule();
  // The upper bound is what the 12-bit field can hold; a larger plan would spill into the delay
  // bits.
  if (*d.support_plan < 1 || *d.support_plan > 4095) return air_rule();
  // A missing delay is accepted. A present one must be non-zero and below the all-ones marker, or
  // it would decode as missing.
  if (d.support_delay &&
      (*d.support_delay == 0 || *d.support_delay >= delay_all_ones(d.source_code)))
    return air_rule();
  return ok();
}

// Equipment 4 and a non-zero attachment code require each other. With attachment 1, just 4 passes;
// with attachment 0, the field may be missing or any value up to 255 except 4.
Status check_equipment(const DefeatOriginal& o) {
  const bool is_attached = o.defeat.attachment_code != 0;
  if (!o.equipment) {
    if (is_attached) return decode_failure("defeat original equipment");
  } else if (*o.equipment > 255 || (*o.equipment == 4) != is_attached) {
    return decode_failure("defeat original equipment");
  }
  return ok();
}

}  // namespace

// The code range is settled before dispatch, because check_air treats whatever is not 15, 16 or 17
// as code 18.
Status check_defeat(const Defeat& d) {
  if (d.support_delay == kAbsentDelay) return decode_failure("defeat source pose");
  if (d.source_code >= 20) return decode_failure("defeat source code");
  if (d.attachment_code >= 3) return decode_failure("defeat attachment code");
  return is_air(d.source_code) ? check_air(d) : check_plain(d);
}

Result<Defeat> decode_defeat(WireCursor& cursor) {
  Defeat d;
  d.source_code = KQ_TRY(read_wire_u8(cursor));
  if (d.source_code >= 20) return decode_failure("defeat source code");
  const std::uint16_t low = KQ_TRY(read_wire_u16(cursor));
  d.attachment_code = KQ_TRY(read_wire_u8(cursor));
  if (d.attachment_code >= 3) return decode_failure("defeat attachment code");
  const std::uint32_t high = KQ_TRY(read_wire_u32(cursor));
  if (is_air(d.source_code)) {
    const int s = pose_width(d.source_code);
    // The two halves lie on either side of the attachment byte on the wire. Joined, they form 48
    // bits with the pose lowest, then the plan, then the delay.
    const std::uint64_t m = std::uint64_t{high} << 16 | low;
    d.source_pose = static_cast<std::uint16_t>(m & ((1u << s) - 1));
    d.support_plan = static_cast<std::uint16_t>((m >> s) & 0xFFF);
    const std::uint64_t delay = m >> (s + 12);
    if (delay == delay_all_ones(d.source_code)) {
      d.support_delay.reset();
    } else {
      d.support_delay = static_cast<std::uint32_t>(delay);
    }
  } else {
    d.source_pose = low;
    if (high == kAbsentDelay) {
      d.support_delay.reset();
    } else {
      d.support_delay = high;
    }
  }
  // The unpacking above applies no pose, plan or delay limits, so a packed plan of 0, for example,
  // is refused here.
  KQ_TRY(check_defeat(d));
  return d;
}

Status encode_defeat(Bytes& out, const Defeat& d) {
  // Must come before the first push_back, so that a refusal leaves the buffer as it was. It also
  // guarantees that the plan dereferenced below is present.
  KQ_TRY(check_defeat(d));
  out.push_back(d.source_code);
  if (is_air(d.source_code)) {
    const int s = pose_width(d.source_code);
    const std::uint64_t delay = d.support_delay ? *d.support_delay : delay_all_ones(d.source_code);
    // For code 15 with pose 5, plan 3 and delay 2 this is 5 + (3 << 7) + (2 << 19) = 1048965,
    // written as low half 389 and high half 16.
    const std::uint64_t m = std::uint64_t{*d.support_plan} << s | d.source_pose | delay << (s + 12);
    write_wire_u16(out, static_cast<std::uint16_t>(m));
    out.push_back(d.attachment_code);
    write_wire_u32(out, static_cast<std::uint32_t>(m >> 16));
  } else {
    write_wire_u16(out, d.source_pose);
    out.push_back(d.attachment_code);
    write_wire_u32(out, d.support_delay.value_or(kAbsentDelay));
  }
  return ok();
}

Status check_defeat_original_equipment(const DefeatOriginal& o) {
  KQ_TRY(check_defeat(o.defeat));
  if (o.wearable && *o.wearable > 1) return decode_failure("defeat original equipment");
  return check_equipment(o);
}

Result<DefeatOriginal> decode_defeat_original(WireCursor& cursor) {
  DefeatOriginal o;
  o.defeat = KQ_TRY(decode_defeat(cursor));
  const std::uint8_t wearable = KQ_TRY(read_wire_u8(cursor));
  if (wearable >= 3) return decode_failure("defeat original wearable");
  // The wire value is shifted by one to make room for absence: 0 is missing, 1 means 0 and 2 means
  // 1.
  if (wearable != 0) o.wearable = static_cast<std::uint16_t>(wearable - 1);
  const std::uint16_t equipment = KQ_TRY(read_wire_u16(cursor));
  if (equipment != 0xFFFF) o.equipment = equipment;
  // The defeat and the wearable have already been checked by this point, so what remains is the
  // link between equipment and attachment.
  KQ_TRY(check_equipment(o));
  return o;
}

Status encode_defeat_original(Bytes& out, const DefeatOriginal& o) {
  KQ_TRY(check_defeat_original_equipment(o));
  KQ_TRY(encode_defeat(out, o.defeat));
  out.push_back(o.wearable ? static_cast<std::uint8_t>(*o.wearable + 1) : 0);
  write_wire_u16(out, o.equipment.value_or(0xFFFF));
  return ok();
}

Result<std::optional<Defeat>> decode_optional_defeat(WireCursor& cursor) {
  // The eight bytes are read twice: first as a word, to spot the absence marker, and then from
  // this saved position as a defeat. The caller's cursor is moved by the first read, which is as
  // long as an encoded defeat (1 + 2 + 1 + 4).
  const WireCursor start = cursor;
  const std::uint64_t slot = KQ_TRY(read_wire_u64(cursor));
  if (slot == kAbsentSlot) return std::optional<Defeat>{};
  WireCursor own = start;
  return std::optional<Defeat>{KQ_TRY(decode_defeat(own))};
}

Status encode_optional_defeat(Bytes& out, const std::optional<Defeat>& defeat) {
  if (!defeat) {
    write_wire_u64(out, kAbsentSlot);
    return ok();
  }
  return encode_defeat(out, *defeat);
}

Status check_defeat_support_clock(const Defeat& d, std::uint64_t stamp, std::uint64_t clock) {
  // Refusing a stamp beyond the clock first keeps the unsigned subtraction below from wrapping.
  // With stamp 90 and clock 100, a delay of 10 passes and 11 is refused; a missing delay passes.
  if (stamp == 0 || stamp > clock) return decode_failure("defeat support clock");
  if (d.support_delay && *d.support_delay > clock - stamp)
    return decode_failure("defeat support clock");
  return ok();
}

}  // namespace kq::protocol
