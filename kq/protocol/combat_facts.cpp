/*
 * Decodes, validates and encodes one unit's combat facts in the compact and saved forms. Each
 * decoder reads its version and serial, lets decode_combat_facts read and check the shared body,
 * then goes through finish() to read the motion context and hold it against those facts. The body
 * must come first, because the motion rules depend on role, life, state, weapon and clock. The
 * encoders share encode_body and apply none of the facts rules.
 */
#include "kq/protocol/combat_facts.h"

#include "kq/base/decode.h"

namespace kq::protocol {
namespace {

constexpr std::uint16_t kNoWeapon = 0xFFFF;

bool in_hands_states(std::uint8_t state) { return state >= 13 && state <= 16; }
// These two states carry one more byte on the wire. The decoder and encode_body both ask here,
// which keeps their layouts in step.
bool has_step(std::uint8_t state) { return state == 15 || state == 16; }

// Rules between the fields of one record, with the motion left out. Later branches rely on the
// earlier tests, so their order matters.
bool facts_hold(const CombatFacts& f) {
  if (f.role > 4) return false;
  if (f.serial == 0) return false;
  if (f.window && (f.window->word == 0 || f.window->end <= f.since)) return false;
  if ((f.role == 1 || f.role == 2) && f.serial != 1) return false;
  if (f.life > f.life_max) return false;
  // For role 4, state 6 and zero life imply each other. Other roles may be in state 6 with life
  // left, and only zero life forces the state.
  if (f.role == 4) {
    const bool known_state = f.state <= 3 || f.state == 6;
    if (!known_state || (f.state == 6) != (f.life == 0) || f.weapon || !f.drawn ||
        f.since > f.clock)
      return false;
  }
  if (in_hands_states(f.state)) {
    // An absent weapon compares unequal to 4, so this refuses it too. `since` may equal the clock
    // but not pass it.
    if (f.role != 0 || f.life == 0 || f.weapon != 4 || !f.drawn || f.since > f.clock) return false;
    if (has_step(f.state) && (!f.step || *f.step > 18)) return false;
  } else if (f.role == 3) {
    const bool allowed = f.state == 0 || (f.state >= 6 && f.state <= 9);
    // Role 3 has states 0 and 6 to 9 only; 7 to 9 are refused for every other role.
    if (!allowed || f.weapon || f.drawn) return false;
  } else if (f.role == 0 && f.state >= 10 && f.state <= 12) {
    if (!f.weapon || !f.drawn) return false;
  } else if (f.state > 6) {
    return false;
  }
  // Role 1 has no life at all: a maximum of 0 also forces life to 0 through the earlier
  // comparison. Returning here exempts it from the reference and life rules below.
  if (f.role == 1) return f.life_max == 0 && !f.weapon;
  return f.life_max != 0 && f.reference != 0 && (f.life != 0 || f.state == 6);
}

Status check_trace_context(const CombatFacts& f, const ReadinessTrace& trace) {
  KQ_TRY(check_readiness_trace(trace));
  // For a compact role 1 record the clock is 0, so a trace word of 1 already lies in the future.
  if (trace.trace_word > f.clock) return decode_failure("readiness future trace");
  if (f.role != 0 || f.life == 0) return decode_failure("readiness public trace life");
  const std::uint8_t kind = trace.posture_kind;
  if (kind >= 10 && kind <= 15 && (f.state != 0 || f.weapon != 4))
    return decode_failure("readiness sword movement context");
  // Kind 9 requires the weapon drawn and kinds 5 to 8 require it not drawn. Kinds 10 to 15 above
  // leave `drawn` open.
  if (kind >= 5 && kind <= 9 && (f.state != 0 || f.weapon != 4 || f.drawn != (kind == 9)))
    return decode_failure("readiness weapon loop context");
  return ok();
}

Status check_plan_context(const CombatFacts& f, const ReadinessPreparation& preparation) {
  // Runs before the role and state test, so a plan begun after the clock is reported as a future
  // action whatever the state.
  KQ_TRY(check_readiness_action({f.since, preparation, !f.drawn}, f.clock));
  if (f.role != 0 || f.life == 0 || f.state != 5 || f.weapon != 4 ||
      (preparation.posture != 0 && f.drawn))
    return decode_failure("readiness public plan context");
  return ok();
}

Status check_defeat_context(const CombatFacts& f, const DefeatOriginal& original) {
  if (f.role != 0 || f.life != 0 || f.state != 6) return decode_failure("combat defeat context life");
  KQ_TRY(check_defeat(original.defeat));
  // Ties the delay to the facts: with `since` 10 and clock 1000, a delay of 990 is accepted and
  // 991 is refused.
  return check_defeat_support_clock(original.defeat, f.since, f.clock);
}

Status check_finisher_context(const CombatFacts& f) {
  if (f.role != 4 || f.life != 0 || f.state != 6)
    return decode_failure("combat finisher context life");
  return ok();
}

Result<CombatFacts> finish(WireCursor& cursor, CombatFacts facts) {
  facts.motion = KQ_TRY(decode_motion_context(cursor));
  // The motion is decoded by its own rules first, then compared with the facts already read.
  KQ_TRY(check_combat_motion(facts));
  return facts;
}

// Everything after `clock`, as both forms write it.
Status encode_body(Bytes& out, const CombatFacts& f) {
  write_wire_u64(out, f.aux);
  out.push_back(f.role);
  write_wire_u16(out, f.life);
  write_wire_u16(out, f.life_max);
  out.push_back(f.state);
  write_wire_u64(out, f.since);
  write_wire_u16(out, f.weapon ? *f.weapon : kNoWeapon);
  out.push_back(f.drawn ? 1 : 0);
  write_wire_u64(out, f.reference);
  // State 12 always takes 16 bytes here. Two zero words stand for no window, which is unambiguous
  // because a real window has a non-zero word.
  if (f.state == 12) {
    write_wire_u64(out, f.window ? f.window->word : 0);
    write_wire_u64(out, f.window ? f.window->end : 0);
  }
  // A missing step is written as 255, which the decoder refuses because steps end at 18.
  if (has_step(f.state)) out.push_back(f.step.value_or(255));
  // If this refuses, the bytes before it are already in `out`.
  return encode_motion_context(out, f.motion);
}

}  // namespace

Result<CombatFacts> decode_combat_facts(WireCursor& cursor, std::uint64_t serial,
                                        bool clock_given, std::uint64_t clock) {
  CombatFacts f;
  f.serial = serial;
  f.clock = clock_given ? clock : KQ_TRY(read_wire_u64(cursor));
  f.aux = KQ_TRY(read_wire_u64(cursor));
  f.role = KQ_TRY(read_wire_u8(cursor));
  // Must come after the role is read and before the clock is used by any rule. A saved record
  // keeps the clock it carries, even for role 1.
  if (clock_given && f.role == 1) f.clock = 0;
  f.life = KQ_TRY(read_wire_u16(cursor));
  f.life_max = KQ_TRY(read_wire_u16(cursor));
  f.state = KQ_TRY(read_wire_u8(cursor));
  f.since = KQ_TRY(read_wire_u64(cursor));
  const std::uint16_t weapon = KQ_TRY(read_wire_u16(cursor));
  // The field is two bytes wide so that 0xFFFF can mean no weapon while 255 stays a real value.
  // 256 to 0xFFFE are refused, so the cast below loses nothing.
  if (weapon > 255 && weapon != kNoWeapon) return decode_failure("combat weapon");
  if (weapon != kNoWeapon) f.weapon = static_cast<std::uint8_t>(weapon);
  const std::uint8_t drawn = KQ_TRY(read_wire_u8(cursor));
  if (drawn > 1) return decode_failure("combat drawn");
  f.drawn = drawn == 1;
  f.reference = KQ_TRY(read_wire_u64(cursor));
  if (f.state == 12) {
    CombatWindow window;
    window.word = KQ_TRY(read_wire_u64(cursor));
    window.end = KQ_TRY(read_wire_u64(cursor));
    // Half-zero pairs are kept as a window, so (0, 9) reaches facts_hold and is refused for its
    // zero word instead of passing as absent.
    if (window.word != 0 || window.end != 0) f.window = window;
  }
  if (has_step(f.state)) f.step = KQ_TRY(read_wire_u8(cursor));
  if (!facts_hold(f)) return decode_failure("combat public facts");
  return f;
}

Status check_combat_motion(const CombatFacts& f) {
  KQ_TRY(check_motion_context(f.motion));
  // The cases follow the order of the variant's alternatives. If that order changed without these
  // numbers, std::get would throw std::bad_variant_access.
  switch (f.motion.index()) {
    case 1:
      return check_trace_context(f, std::get<ReadinessTrace>(f.motion));
    case 2:
      return check_plan_context(f, std::get<ReadinessPreparation>(f.motion));
    case 3:
      return check_defeat_context(f, std::get<DefeatOriginal>(f.motion));
    case 4:
      return check_finisher_context(f);
    default:
      return ok();
  }
}

Result<CombatFacts> decode_compact_combat(WireCursor& cursor, std::uint64_t clock) {
  const std::uint16_t version = KQ_TRY(read_wire_u16(cursor));
  if (version != kCombatFactsVersion) return decode_failure("compact combat version");
  const std::uint64_t serial = KQ_TRY(read_wire_u64(cursor));
  return finish(cursor, KQ_TRY(decode_combat_facts(cursor, serial, true, clock)));
}

Result<CombatFacts> decode_saved_combat_context(WireCursor& cursor, std::uint16_t version) {
  const std::uint16_t read = KQ_TRY(read_wire_u16(cursor));
  if (read != version) return decode_failure("combat facts version");
  const std::uint64_t serial = KQ_TRY(read_wire_u64(cursor));
  return finish(cursor, KQ_TRY(decode_combat_facts(cursor, serial, false, 0)));
}

// The clock is not written, so the reader must supply the same one for the facts to compare equal.
Status encode_compact_combat(Bytes& out, const CombatFacts& f) {
  write_wire_u16(out, kCombatFactsVersion);
  write_wire_u64(out, f.serial);
  return encode_body(out, f);
}

Status encode_saved_combat_context(Bytes& out, const CombatFacts& f, std::uint16_t version) {
  write_wire_u16(out, version);
  write_wire_u64(out, f.serial);
  write_wire_u64(out, f.clock);
  return encode_body(out, f);
}

}  // namespace kq::protocol
