/*
 * Reads and writes the linked combat command and its terminal. Decoding checks each field as soon
 * as it is read, because the operation byte decides which fields follow, and later limits depend
 * on the principal read earlier. A terminal holds a full command followed by an outcome and four
 * words, whose rules depend on the operation of that command.
 */
#include "kq/protocol/linked_combat.h"

#include "kq/base/decode.h"
#include "kq/protocol/units.h"

namespace kq::protocol {
namespace {


// Instance 0 is refused for all units, kUnit32 included. Units 4 and 8 exist just as instance 1,
// and the last line accepts 3, 6, 7 and 9 to 15 with any other instance.
bool target_valid(const LinkedCombatTarget& t) {
  if (t.instance == 0) return false;
  if (t.unit == kUnit32) return true;
  if (t.unit == 4 || t.unit == 8) return t.instance == 1;
  return t.unit >= 3 && t.unit <= 15 && t.unit != 5;
}

}  // namespace

Result<LinkedCombatTarget> decode_linked_combat_target(WireCursor& cursor) {
  LinkedCombatTarget t;
  t.unit = KQ_TRY(read_wire_u64(cursor));
  t.instance = KQ_TRY(read_wire_u64(cursor));
  if (!target_valid(t)) return decode_failure("linked combat target");
  return t;
}

Result<LinkedCombatOriginal> decode_linked_combat_original(WireCursor& cursor) {
  LinkedCombatOriginal o;
  o.life = KQ_TRY(decode_physical_life_envelope(cursor));
  // A missing life and a wrong kind share one error text, so callers cannot tell them apart by it.
  if (!o.life) return decode_failure("linked combat life or codec");
  if (KQ_TRY(read_wire_u16(cursor)) != kLinkedCombatCommandKind)
    return decode_failure("linked combat life or codec");
  o.principal = KQ_TRY(decode_command_principal(cursor));
  o.readiness = KQ_TRY(read_wire_u64(cursor));
  if (o.readiness == 0) return decode_failure("linked combat readiness");
  const std::uint8_t operation = KQ_TRY(read_wire_u8(cursor));
  // Operation 0 ends the command here and leaves the optional empty; no request or target follows
  // on the wire.
  if (operation == 0) return o;
  if (operation > 4) return decode_failure("linked combat operation");
  LinkedCombatOperation op;
  op.operation = operation;
  op.prepare_request = KQ_TRY(read_wire_u64(cursor));
  // The request must lie below the sixth principal word. If that word is 10, requests 1 to 9 pass;
  // if it is 1, none can.
  if (op.prepare_request < 1 || op.prepare_request >= o.principal.words[5])
    return decode_failure("linked combat prepare request");
  if (operation <= 2) op.target = KQ_TRY(decode_linked_combat_target(cursor));
  o.operation = op;
  return o;
}

void encode_linked_combat_original(Bytes& out, const LinkedCombatOriginal& o) {
  encode_command_kind(out, o.life, kLinkedCombatCommandKind);
  encode_command_principal(out, o.principal);
  write_wire_u64(out, o.readiness);
  if (!o.operation) {
    out.push_back(0);
    return;
  }
  out.push_back(o.operation->operation);
  write_wire_u64(out, o.operation->prepare_request);
  // The presence of a target decides what is written, not the operation number. The decoder
  // expects a target exactly for operations 1 and 2, so the struct must agree with that.
  if (o.operation->target) {
    write_wire_u64(out, o.operation->target->unit);
    write_wire_u64(out, o.operation->target->instance);
  }
}

Result<LinkedCombatTerminal> decode_linked_combat_terminal(WireCursor& cursor) {
  LinkedCombatTerminal t;
  t.original = KQ_TRY(decode_linked_combat_original(cursor));
  t.outcome = KQ_TRY(read_wire_u8(cursor));
  t.value = KQ_TRY(read_wire_u64(cursor));
  t.result1 = KQ_TRY(read_wire_u64(cursor));
  t.result2 = KQ_TRY(read_wire_u64(cursor));
  const std::uint64_t fourth = KQ_TRY(read_wire_u64(cursor));
  const auto& op = t.original.operation;
  const bool words_valid = t.value != 0 && t.result2 != 0;
  // With outcome 0 and no operation the last word is free data. It is stored even when it is 0, so
  // extra is then set and not empty.
  if (t.outcome == 0 && !op && words_valid) {
    t.extra = fourth;
    return t;
  }
  // Outcomes 10 and 11 are refused, 12 needs an operation and 13 needs operation 2. On this path
  // the last word must be 0.
  const bool outcome_valid = t.outcome <= 9 || (t.outcome == 12 && op) ||
                             (t.outcome == 13 && op && op->operation == 2);
  if (!outcome_valid || !words_valid || fourth != 0) return decode_failure("linked combat outcome");
  return t;
}

void encode_linked_combat_terminal(Bytes& out, const LinkedCombatTerminal& t) {
  encode_linked_combat_original(out, t.original);
  out.push_back(t.outcome);
  write_wire_u64(out, t.value);
  write_wire_u64(out, t.result1);
  write_wire_u64(out, t.result2);
  write_wire_u64(out, t.extra.value_or(0));
}

}  // namespace kq::protocol
