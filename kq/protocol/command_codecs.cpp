/*
 * Decodes and encodes commands and terminals by dispatching on their kind. Decoding peeks at the
 * kind behind an optional life envelope, leaves the cursor at the head and hands it to the family
 * codec, whose record becomes one variant alternative. Encoding visits the variant and calls the
 * matching family encoder, with the life envelope, where there is one, ahead of the kind. A
 * terminal repeats its command's operands before the outcome, so terminal decoders first run the
 * command decoder on the same cursor. Little state is shared beyond the cursor and the output
 * buffer, and fields must be read and written in the same order.
 */
#include "kq/protocol/command_codecs.h"

#include <type_traits>

#include "kq/base/decode.h"
#include "kq/protocol/units.h"

namespace kq::protocol {
namespace {

constexpr std::uint16_t kOrderKind = 2;
constexpr std::uint16_t kControlKind = 3;
// The one value that word3 of an order may not take.
constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

// Lifts a family's result into the variant; an error passes through with its own text unchanged.
template <class T>
Result<CommandOriginal> as_original(Result<T> decoded) {
  if (!decoded) return std::unexpected(std::move(decoded).error());
  return CommandOriginal{std::move(*decoded)};
}

// The same lift for terminals. T must be one of the alternatives of CommandTerminal.
template <class T>
Result<CommandTerminal> as_terminal(Result<T> decoded) {
  if (!decoded) return std::unexpected(std::move(decoded).error());
  return CommandTerminal{std::move(*decoded)};
}

// Reads the envelope, the kind, the principal and then the operands. The range checks come after
// all the reads, so a frame that ends early reports the read error and not "order operands".
Result<OrderOperands> decode_order(WireCursor& cursor) {
  OrderOperands o;
  o.life = KQ_TRY(decode_physical_life_envelope(cursor));
  // The kind is read only to step over it, since decode_command_original has already peeked at it
  // and chosen this decoder.
  KQ_TRY(read_wire_u16(cursor));
  o.principal = KQ_TRY(decode_command_principal(cursor));
  o.word1 = KQ_TRY(read_wire_u64(cursor));
  o.word2 = KQ_TRY(read_wire_u64(cursor));
  o.word3 = KQ_TRY(read_wire_u64(cursor));
  o.mode = KQ_TRY(read_wire_u8(cursor));
  o.option = KQ_TRY(read_wire_u8(cursor));
  // The option has meaning only in mode 0: mode 0 with option 2 passes, while mode 1 with option 2
  // is refused. word1 may hold any value.
  if (o.mode > 1 || o.option > 3 || o.word3 == kAllOnes || o.word2 == 0 ||
      (o.mode == 1 && o.option != 0))
    return decode_failure("order operands");
  return o;
}

// Starts straight at the kind word, with no envelope to read: peek_command_head has already
// refused a kind 3 that stands behind one.
Result<ControlOperands> decode_control(WireCursor& cursor) {
  ControlOperands o;
  KQ_TRY(read_wire_u16(cursor));
  o.principal = KQ_TRY(decode_command_principal(cursor));
  o.word = KQ_TRY(read_wire_u64(cursor));
  // Kept as a byte until checked, so that a 2 is refused instead of turning into true and being
  // written back as 1.
  const std::uint8_t flag = KQ_TRY(read_wire_u8(cursor));
  if (flag > 1 || o.word == 0) return decode_failure("control operands");
  o.flag = flag == 1;
  return o;
}

// Mirrors decode_order field by field but checks no ranges; the caller must hold to them, or the
// decoder will refuse the bytes. The envelope is written only when life is set.
void encode_order(Bytes& out, const OrderOperands& o) {
  encode_command_kind(out, o.life, kOrderKind);
  encode_command_principal(out, o.principal);
  write_wire_u64(out, o.word1);
  write_wire_u64(out, o.word2);
  write_wire_u64(out, o.word3);
  out.push_back(o.mode);
  out.push_back(o.option);
}

// Writes the bare kind word, not encode_command_kind, because control has no life to wrap.
void encode_control(Bytes& out, const ControlOperands& o) {
  write_wire_u16(out, kControlKind);
  encode_command_principal(out, o.principal);
  write_wire_u64(out, o.word);
  out.push_back(o.flag ? 1 : 0);
}

// The outcome shared by order and control terminals, 33 bytes: one for status, eight for value and
// 24 for the three results. The results may hold anything, zero included.
Result<OrderControlTail> decode_order_control_tail(WireCursor& cursor) {
  OrderControlTail t;
  t.status = KQ_TRY(read_wire_u8(cursor));
  t.value = KQ_TRY(read_wire_u64(cursor));
  for (std::uint64_t& word : t.results) word = KQ_TRY(read_wire_u64(cursor));
  if (t.status > 9 || t.value == 0) return decode_failure("command terminal");
  return t;
}

void encode_order_control_tail(Bytes& out, const OrderControlTail& t) {
  out.push_back(t.status);
  write_wire_u64(out, t.value);
  for (std::uint64_t word : t.results) write_wire_u64(out, word);
}

// The original is decoded first because the terminal opens with the whole command, its envelope
// and kind included; the outcome follows directly.
Result<ActivityTerminal> decode_activity_terminal(WireCursor& cursor) {
  ActivityTerminal t;
  t.original = KQ_TRY(decode_activity_original(cursor));
  t.status = KQ_TRY(read_wire_u8(cursor));
  t.reason = KQ_TRY(read_wire_u8(cursor));
  t.value = KQ_TRY(read_wire_u64(cursor));
  for (std::uint64_t& word : t.results) word = KQ_TRY(read_wire_u64(cursor));
  // Status 0 allows no reason, so status 0 with reason 5 is refused. The reverse is free: status 3
  // with reason 0 passes.
  if (t.status >= 10 || t.reason >= 27 || (t.status == 0 && t.reason != 0) || t.value == 0)
    return decode_failure("activity terminal");
  return t;
}

// Here the range of the outcome depends on the command it answers, so the original must be decoded
// before the status can be judged.
Result<CombatTerminal> decode_combat_terminal(WireCursor& cursor) {
  CombatTerminal t;
  t.original = KQ_TRY(decode_combat_original(cursor));
  t.status = KQ_TRY(read_wire_u8(cursor));
  t.value = KQ_TRY(read_wire_u64(cursor));
  t.middle = KQ_TRY(read_wire_u64(cursor));
  t.last = KQ_TRY(read_wire_u64(cursor));
  const std::uint8_t action = t.original.action;
  // Statuses 0 to 9 fit any action. Status 10 passes with action 4 or 5, and status 11 with action
  // 4 is refused because it needs action 5.
  const bool status_fits = t.status <= 9 || (t.status == 10 && (action == 4 || action == 5)) ||
                           (t.status == 11 && action == 5);
  // middle is left out on purpose of the zero checks: it may be 0, while value and last may not.
  if (!status_fits || t.value == 0 || t.last == 0) return decode_failure("combat outcome");
  return t;
}

// The fallback of decode_command_terminal. It decodes the command in full and then reads the
// common tail if the record is an order or a control. An unknown kind already fails in
// decode_command_original with "command codec"; a kind that decodes there but has no terminal case
// ends at the last line.
Result<CommandTerminal> decode_order_control_terminal(WireCursor& cursor) {
  const CommandOriginal original = KQ_TRY(decode_command_original(cursor));
  if (const auto* order = std::get_if<OrderOperands>(&original))
    return CommandTerminal{OrderTerminal{*order, KQ_TRY(decode_order_control_tail(cursor))}};
  if (const auto* control = std::get_if<ControlOperands>(&original))
    return CommandTerminal{ControlTerminal{*control, KQ_TRY(decode_order_control_tail(cursor))}};
  return decode_failure("command outcome kind");
}

// The recovery encoders refuse a record their decoder would; here that is the caller's broken
// precondition, reported under its own name with nothing appended.
Status validated(std::string_view what, const Status& written) {
  // The family's own error text is dropped and replaced by the given name.
  if (!written) return decode_failure(what);
  return ok();
}

// Family encoders that cannot fail and those that return a status, alike.
template <class Encode>
Status run(Encode encode) {
  // decltype does not evaluate the call, so the encoder runs once. The choice is made at compile
  // time from what the lambda returns.
  if constexpr (std::is_void_v<decltype(encode())>) {
    encode();
    return ok();
  } else {
    return encode();
  }
}

}  // namespace

// Peeking does not move the cursor, so the family decoder meets the envelope and kind again and
// reads them itself. A bad envelope is refused here, before a family is chosen. A new kind needs a
// case here and, unless it ends in the order and control tail, one in decode_command_terminal.
Result<CommandOriginal> decode_command_original(WireCursor& cursor) {
  const std::uint16_t kind = KQ_TRY(peek_command_head(cursor));
  switch (kind) {
    // Kinds 1 and 6 share one operand layout, so the kind is kept in the type; the variant could
    // not tell them apart otherwise.
    case 1: return CommandOriginal{OperationCommand<1>{KQ_TRY(decode_operation(cursor, 1))}};
    case 6: return CommandOriginal{OperationCommand<6>{KQ_TRY(decode_operation(cursor, 6))}};
    case kOrderKind: return as_original(decode_order(cursor));
    case kControlKind: return as_original(decode_control(cursor));
    // Kinds that share a record type also share a decoder, which is not told the kind and has to
    // take it from the cursor.
    case 4:
    case 9:
    case 10: return as_original(decode_activity_original(cursor));
    case 5:
    case 8: return as_original(decode_combat_original(cursor));
    case kCollectionCommandKind: return as_original(decode_collection_original(cursor));
    case kDepotCommandKind: return as_original(decode_depot_original(cursor));
    case kRecoveryLifeCommandKind: return as_original(decode_recovery_life_original(cursor));
    case kNoticeCommandKind: return as_original(decode_notice_original(cursor));
    case kLoadoutCommandKind: return as_original(decode_loadout_original(cursor));
    case kTableCommandKind: return as_original(decode_table_original(cursor));
    case kPageCommandKind: return as_original(decode_page_original(cursor));
    case kTargetPageCommandKind: return as_original(decode_target_page_original(cursor));
    case kLetterCommandKind: return as_original(decode_letter_original(cursor));
    case kLinkedCombatCommandKind: return as_original(decode_linked_combat_original(cursor));
    default: return decode_failure("command codec");
  }
}

// Dispatches as decode_command_original does, on the kind of the command that the terminal
// repeats.
Result<CommandTerminal> decode_command_terminal(WireCursor& cursor) {
  const std::uint16_t kind = KQ_TRY(peek_command_head(cursor));
  switch (kind) {
    case kLoadoutCommandKind: return as_terminal(decode_loadout_terminal(cursor));
    case kTableCommandKind: return as_terminal(decode_table_terminal(cursor));
    case kPageCommandKind: return as_terminal(decode_page_terminal(cursor));
    case kTargetPageCommandKind: return as_terminal(decode_target_page_terminal(cursor));
    case kLetterCommandKind: return as_terminal(decode_letter_terminal(cursor));
    case kNoticeCommandKind: return as_terminal(decode_notice_terminal(cursor));
    case kRecoveryLifeCommandKind: return as_terminal(decode_recovery_result(cursor));
    case kDepotCommandKind: return as_terminal(decode_depot_terminal(cursor));
    case kCollectionCommandKind: return as_terminal(decode_collection_terminal(cursor));
    case 1: return CommandTerminal{OperationTerminal<1>{KQ_TRY(decode_terminal_fields(cursor, 1))}};
    case 6: return CommandTerminal{OperationTerminal<6>{KQ_TRY(decode_terminal_fields(cursor, 6))}};
    case kLinkedCombatCommandKind: return as_terminal(decode_linked_combat_terminal(cursor));
    case 5:
    case 8: return as_terminal(decode_combat_terminal(cursor));
    case 4:
    case 9:
    case 10: return as_terminal(decode_activity_terminal(cursor));
    // Orders and controls arrive here, and so do unknown kinds, which are then refused while their
    // command is decoded.
    default: return decode_order_control_terminal(cursor);
  }
}

// The alternative held decides the encoder; for operations it also supplies the kind, 1 or 6,
// which the Operation record is not asked for.
Status encode_command_original(Bytes& out, const CommandOriginal& original) {
  return std::visit(
      [&out](const auto& o) -> Status {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, OperationCommand<1>> || std::is_same_v<T, OperationCommand<6>>) {
          encode_operation(out, o.operation, std::is_same_v<T, OperationCommand<1>> ? 1 : 6);
          return ok();
        } else if constexpr (std::is_same_v<T, OrderOperands>) {
          encode_order(out, o);
          return ok();
        } else if constexpr (std::is_same_v<T, ControlOperands>) {
          encode_control(out, o);
          return ok();
        } else if constexpr (std::is_same_v<T, ActivityOriginal>) {
          encode_activity_original(out, o);
          return ok();
        } else if constexpr (std::is_same_v<T, RecoveryLifeOriginal>) {
          return validated("validated recovery original", encode_recovery_life_original(out, o));
        } else if constexpr (std::is_same_v<T, CombatOriginal>) {
          return run([&] { encode_combat_original(out, o); });
        } else if constexpr (std::is_same_v<T, CollectionOriginal>) {
          return run([&] { encode_collection_original(out, o); });
        } else if constexpr (std::is_same_v<T, DepotOriginal>) {
          return run([&] { encode_depot_original(out, o); });
        } else if constexpr (std::is_same_v<T, NoticeOriginal>) {
          // The return matters: without it the lambda would be void, run would answer ok and the
          // encoder's refusal would be lost. The void encoders around it need none.
          return run([&] { return encode_notice_original(out, o); });
        } else if constexpr (std::is_same_v<T, LoadoutOriginal>) {
          return run([&] { return encode_loadout_original(out, o); });
        } else if constexpr (std::is_same_v<T, TableOriginal>) {
          return run([&] { encode_table_original(out, o); });
        } else if constexpr (std::is_same_v<T, PageOriginal>) {
          return run([&] { encode_page_original(out, o); });
        } else if constexpr (std::is_same_v<T, TargetPageOriginal>) {
          return run([&] { encode_target_page_original(out, o); });
        } else if constexpr (std::is_same_v<T, LetterOriginal>) {
          return run([&] { encode_letter_original(out, o); });
        } else {
          // A new alternative without its own branch fails to compile here instead of falling into
          // the linked combat encoder.
          static_assert(std::is_same_v<T, LinkedCombatOriginal>);
          return run([&] { encode_linked_combat_original(out, o); });
        }
      },
      original);
}

// Writes the command first and its outcome after it, in the order in which decode_command_terminal
// reads them back.
Status encode_command_terminal(Bytes& out, const CommandTerminal& terminal) {
  return std::visit(
      [&out](const auto& t) -> Status {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, OperationTerminal<1>> || std::is_same_v<T, OperationTerminal<6>>) {
          encode_terminal_fields(out, t.fields, std::is_same_v<T, OperationTerminal<1>> ? 1 : 6);
          return ok();
        } else if constexpr (std::is_same_v<T, OrderTerminal>) {
          encode_order(out, t.operands);
          encode_order_control_tail(out, t.tail);
          return ok();
        } else if constexpr (std::is_same_v<T, ControlTerminal>) {
          encode_control(out, t.operands);
          encode_order_control_tail(out, t.tail);
          return ok();
        } else if constexpr (std::is_same_v<T, ActivityTerminal>) {
          // The activity original brings its own kind, so only the outcome fields are added here,
          // with the reason between status and value.
          encode_activity_original(out, t.original);
          out.push_back(t.status);
          out.push_back(t.reason);
          write_wire_u64(out, t.value);
          for (std::uint64_t word : t.results) write_wire_u64(out, word);
          return ok();
        } else if constexpr (std::is_same_v<T, CombatTerminal>) {
          encode_combat_original(out, t.original);
          out.push_back(t.status);
          write_wire_u64(out, t.value);
          write_wire_u64(out, t.middle);
          write_wire_u64(out, t.last);
          return ok();
        } else if constexpr (std::is_same_v<T, RecoveryResult>) {
          return validated("validated recovery result", encode_recovery_result(out, t));
        } else if constexpr (std::is_same_v<T, CollectionTerminal>) {
          return run([&] { encode_collection_terminal(out, t); });
        } else if constexpr (std::is_same_v<T, DepotTerminal>) {
          return run([&] { encode_depot_terminal(out, t); });
        } else if constexpr (std::is_same_v<T, NoticeTerminal>) {
          return run([&] { return encode_notice_terminal(out, t); });
        } else if constexpr (std::is_same_v<T, LoadoutTerminal>) {
          return run([&] { return encode_loadout_terminal(out, t); });
        } else if constexpr (std::is_same_v<T, TableTerminal>) {
          return run([&] { encode_table_terminal(out, t); });
        } else if constexpr (std::is_same_v<T, PageTerminal>) {
          return run([&] { encode_page_terminal(out, t); });
        } else if constexpr (std::is_same_v<T, TargetPageTerminal>) {
          return run([&] { encode_target_page_terminal(out, t); });
        } else if constexpr (std::is_same_v<T, LetterTerminal>) {
          return run([&] { encode_letter_terminal(out, t); });
        } else {
          static_assert(std::is_same_v<T, LinkedCombatTerminal>);
          return run([&] { encode_linked_combat_terminal(out, t); });
        }
      },
      terminal);
}

// Reads 18 bytes, two words and two bytes. Only the bytes are bounded; the words may hold
// anything.
Result<OrderState> decode_order_state(WireCursor& cursor) {
  OrderState s;
  s.word1 = KQ_TRY(read_wire_u64(cursor));
  s.word2 = KQ_TRY(read_wire_u64(cursor));
  s.byte1 = KQ_TRY(read_wire_u8(cursor));
  s.byte2 = KQ_TRY(read_wire_u8(cursor));
  if (s.byte1 > 3 || s.byte2 > 6) return decode_failure("order state");
  return s;
}

// Writes without checking, so the caller keeps byte1 within 3 and byte2 within 6.
void encode_order_state(Bytes& out, const OrderState& s) {
  write_wire_u64(out, s.word1);
  write_wire_u64(out, s.word2);
  out.push_back(s.byte1);
  out.push_back(s.byte2);
}

// Only the two low bits may be set. Byte 2 gives first false and second true; byte 4 is refused,
// not masked, so an accepted byte encodes back to itself.
Result<GrantFlags> decode_grant_flag(WireCursor& cursor) {
  const std::uint8_t byte = KQ_TRY(read_wire_u8(cursor));
  if (byte >= 4) return decode_failure("grant boolean");
  return GrantFlags{(byte & 1) != 0, (byte & 2) != 0};
}

// Both flags set give 2 + 1 = 3, the largest byte that decode_grant_flag accepts.
void encode_grant_flag(Bytes& out, const GrantFlags& flags) {
  out.push_back(static_cast<std::uint8_t>((flags.second ? 2 : 0) + (flags.first ? 1 : 0)));
}

// The second flag decides which rule holds, and first plays no part. With it set, only airborne
// must be 0 and the other fields are free. Without it, the offer fields and the whole tail must be
// zero or unset and off_ground false, so one nonzero tail field is enough to fail.
bool check_baseline_kernel(const Pose& pose, const GrantFlags& grant) {
  if (grant.second) return pose.posture.airborne == 0;
  const Posture& p = pose.posture;
  return p.offer == 0 && p.offer_variant == 0 && p.offer_value == 0 && !pose.off_ground &&
         pose.tail_a == 0 && pose.tail_b == 0 && pose.tail_c == 0 && pose.tail_d == 0 &&
         pose.tail_e == 0 && pose.tail_f == 0 && pose.tail_g == 0 && !pose.tail_heading;
}

// The order of the tests matters for unit 5, which also lies in the range 3 to 15: the first line
// catches it, so it allows only activity 0, while unit 4 allows 1 to 3. A unit that matches no
// test allows no activity.
bool is_public_activity_allowed(std::uint64_t unit, std::uint8_t activity) {
  if (unit == 1 || unit == 2 || unit == 5) return activity == 0;
  if (unit == kUnit32) return activity == 4;
  if (unit >= 16 && unit <= 28) return activity == 0;
  if (unit >= 3 && unit <= 15) return activity >= 1 && activity <= 3;
  return false;
}

}  // namespace kq::protocol
