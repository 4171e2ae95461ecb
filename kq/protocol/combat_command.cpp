/*
 * Reads and writes the combat command in its two forms. The presence of `instance` is what tells
 * the forms apart in memory: decoding sets it for the long kind, and both the operand rules and
 * the encoder branch on it. Operand rules run on decoding only; the encoder writes what it is
 * given.
 */
#include "kq/protocol/combat_command.h"

#include "kq/base/decode.h"
#include "kq/protocol/units.h"

namespace kq::protocol {
namespace {

constexpr std::uint16_t kShortForm = 5;
constexpr std::uint16_t kLongForm = 8;

bool operands_valid(const CombatOriginal& o) {
  // Presence counts, not value: a long form with action 6 holds instance 0 and must still be
  // treated and written as kind 8.
  const bool long_form = o.instance.has_value();
  if (o.action > (long_form ? 6 : 3) || o.word == 0) return false;
  const bool targets = o.action == 0 || o.action == 5;
  // An action without a target must leave its target fields at zero, so action 2 with instance 1
  // is refused.
  if (!targets) return o.unit == 0 && (!long_form || *o.instance == 0);
  if (!long_form) return o.unit == 4;
  const std::uint64_t instance = *o.instance;
  if (instance == 0 || !is_combat_unit(o.unit)) return false;
  // Units 4 and 8 exist as instance 1 only, while unit 15 may carry 9.
  if ((o.unit == 4 || o.unit == 8) && instance != 1) return false;
  if ((o.unit == 8 || o.unit == kUnit32) && !o.life) return false;
  return true;
}

}  // namespace

Result<CombatOriginal> decode_combat_original(WireCursor& cursor) {
  CombatOriginal o;
  o.life = KQ_TRY(decode_physical_life_envelope(cursor));
  const std::uint16_t kind = KQ_TRY(read_wire_u16(cursor));
  // The kind decides whether an instance is read, so it is settled before the rest of the record.
  if (kind != kShortForm && kind != kLongForm) return decode_failure("combat codec");
  o.principal = KQ_TRY(decode_command_principal(cursor));
  o.action = KQ_TRY(read_wire_u8(cursor));
  o.unit = KQ_TRY(read_wire_u64(cursor));
  if (kind == kLongForm) o.instance = KQ_TRY(read_wire_u64(cursor));
  o.word = KQ_TRY(read_wire_u64(cursor));
  if (!operands_valid(o)) return decode_failure("combat operands");
  return o;
}

void encode_combat_original(Bytes& out, const CombatOriginal& o) {
  encode_command_kind(out, o.life, o.instance ? kLongForm : kShortForm);
  encode_command_principal(out, o.principal);
  out.push_back(o.action);
  write_wire_u64(out, o.unit);
  if (o.instance) write_wire_u64(out, *o.instance);
  write_wire_u64(out, o.word);
}

}  // namespace kq::protocol
