/*
 * Translates recovery commands and their results between wire bytes and structs, for the three
 * verbs revival, retrieval and loan. The read and append helpers handle layout, and the check
 * functions hold the value rules; decoders read and then check, encoders check and then append.
 * The verb is never stored on its own: it is the index of the operands variant, and it also
 * settles which mutation shape follows in a result. A result holds the full original, so its
 * outcome can be read and judged against the operands it answers.
 */
#include "kq/protocol/recovery_life.h"

#include <limits>

#include "kq/base/decode.h"

namespace kq::protocol {
namespace {

// Shared by the byte decoder and the outcome check, so that both directions accept the same
// reasons.
constexpr std::uint8_t kLastReason = 18;

// Principal words are counted from 1 here: word 3 is the third on the wire.
std::uint64_t principal_word3(const CommandPrincipal& p) { return p.words[2]; }

// Checks the layout and the few values needed to go on reading. Temples, zero words and indexes
// are left to check_recovery_original.
Result<RecoveryOriginal> read_original(WireCursor& cursor) {
  const std::uint16_t kind = KQ_TRY(read_wire_u16(cursor));
  if (kind != kRecoveryLifeCommandKind) return decode_failure("recovery original codec");
  const std::uint8_t verb = KQ_TRY(read_wire_u8(cursor));
  RecoveryOriginal o;
  o.principal = KQ_TRY(decode_command_principal(cursor));
  // The verb byte was read before the principal but is judged after it, so a frame with both wrong
  // reports the principal.
  if (verb > 2) return decode_failure("recovery verb");
  if (verb == 0) {
    RevivalOperands revival;
    const std::uint8_t mode = KQ_TRY(read_wire_u8(cursor));
    // The four words are on the wire in both modes, so they are read before the mode is judged.
    RecoveryCaller caller;
    caller.caller1 = KQ_TRY(read_wire_u64(cursor));
    caller.caller2 = KQ_TRY(read_wire_u64(cursor));
    caller.caller3 = KQ_TRY(read_wire_u64(cursor));
    caller.caller4 = KQ_TRY(read_wire_u64(cursor));
    if (mode == 1) {
      revival.caller = caller;
    } else if (mode != 0 || caller != RecoveryCaller{}) {
      return decode_failure("recovery revival mode");
    }
    revival.temple = KQ_TRY(read_wire_u16(cursor));
    o.operands = revival;
  } else if (verb == 1) {
    RetrievalOperands r;
    r.body = KQ_TRY(decode_body_identity(cursor));
    r.retrieval_index = KQ_TRY(read_wire_u8(cursor));
    r.retrieval1 = KQ_TRY(read_wire_u64(cursor));
    r.retrieval2 = KQ_TRY(read_wire_u64(cursor));
    r.retrieval3 = KQ_TRY(read_wire_u64(cursor));
    r.retrieval4 = KQ_TRY(read_wire_u64(cursor));
    r.retrieval5 = KQ_TRY(read_wire_u64(cursor));
    r.retrieval6 = KQ_TRY(read_wire_u32(cursor));
    o.operands = r;
  } else {
    LoanOperands loan;
    loan.loan1 = KQ_TRY(read_wire_u64(cursor));
    loan.loan2 = KQ_TRY(read_wire_u64(cursor));
    loan.temple = KQ_TRY(read_wire_u16(cursor));
    o.operands = loan;
  }
  return o;
}

// Appends without checking, so callers must have passed check_recovery_original first. A set life
// would vanish here without a trace, as it has no place in the layout.
void append_original(Bytes& out, const RecoveryOriginal& o) {
  write_wire_u16(out, kRecoveryLifeCommandKind);
  // The variant index goes out as the verb byte, so reordering the alternatives would change the
  // wire format.
  out.push_back(static_cast<std::uint8_t>(o.operands.index()));
  encode_command_principal(out, o.principal);
  if (const auto* revival = std::get_if<RevivalOperands>(&o.operands)) {
    const RecoveryCaller caller = revival->caller.value_or(RecoveryCaller{});
    out.push_back(revival->caller ? 1 : 0);
    write_wire_u64(out, caller.caller1);
    write_wire_u64(out, caller.caller2);
    write_wire_u64(out, caller.caller3);
    write_wire_u64(out, caller.caller4);
    write_wire_u16(out, revival->temple);
  } else if (const auto* r = std::get_if<RetrievalOperands>(&o.operands)) {
    encode_body_identity(out, r->body);
    out.push_back(r->retrieval_index);
    write_wire_u64(out, r->retrieval1);
    write_wire_u64(out, r->retrieval2);
    write_wire_u64(out, r->retrieval3);
    write_wire_u64(out, r->retrieval4);
    write_wire_u64(out, r->retrieval5);
    write_wire_u32(out, r->retrieval6);
  } else {
    const auto& loan = std::get<LoanOperands>(o.operands);
    write_wire_u64(out, loan.loan1);
    write_wire_u64(out, loan.loan2);
    write_wire_u16(out, loan.temple);
  }
}

// The outcome bytes name no verb, so the original has to be decoded first to tell how many
// mutation bytes follow: 25 for revival, 16 for retrieval, 24 for loan.
Result<RecoveryOutcome> read_outcome(WireCursor& cursor, const RecoveryOriginal& original) {
  RecoveryOutcome outcome;
  outcome.status = KQ_TRY(read_wire_u8(cursor));
  // A reason above 18 fails here, before the value or mutation words are read. The status byte is
  // only stored and is judged later by check_recovery_outcome.
  outcome.reason = KQ_TRY(decode_recovery_reason(KQ_TRY(read_wire_u8(cursor))));
  outcome.value = KQ_TRY(read_wire_u64(cursor));
  outcome.outcome_word = KQ_TRY(read_wire_u64(cursor));
  switch (original.operands.index()) {
    case 0: {
      RevivalMutation m;
      m.next_life = KQ_TRY(read_wire_u64(cursor));
      m.mutation2 = KQ_TRY(read_wire_u64(cursor));
      m.mutation3 = KQ_TRY(read_wire_u64(cursor));
      m.revival_index = KQ_TRY(read_wire_u8(cursor));
      outcome.mutation = m;
      break;
    }
    case 1: {
      RetrievalMutation m;
      m.mutation1 = KQ_TRY(read_wire_u64(cursor));
      m.mutation2 = KQ_TRY(read_wire_u64(cursor));
      outcome.mutation = m;
      break;
    }
    // Index 2, the loan. read_original produces no other index beyond the two cases above.
    default: {
      LoanMutation m;
      m.mutation1 = KQ_TRY(read_wire_u64(cursor));
      m.mutation2 = KQ_TRY(read_wire_u64(cursor));
      m.mutation3 = KQ_TRY(read_wire_u64(cursor));
      outcome.mutation = m;
      break;
    }
  }
  return outcome;
}

void append_outcome(Bytes& out, const RecoveryOutcome& outcome) {
  out.push_back(outcome.status);
  out.push_back(outcome.reason);
  write_wire_u64(out, outcome.value);
  write_wire_u64(out, outcome.outcome_word);
  // The layout follows the mutation's own type, not the verb. The two must have been matched
  // beforehand, or a reader, who goes by the verb, would take the wrong number of bytes.
  if (const auto* m = std::get_if<RevivalMutation>(&outcome.mutation)) {
    write_wire_u64(out, m->next_life);
    write_wire_u64(out, m->mutation2);
    write_wire_u64(out, m->mutation3);
    out.push_back(m->revival_index);
  } else if (const auto* m = std::get_if<RetrievalMutation>(&outcome.mutation)) {
    write_wire_u64(out, m->mutation1);
    write_wire_u64(out, m->mutation2);
  } else {
    const auto& loan = std::get<LoanMutation>(outcome.mutation);
    write_wire_u64(out, loan.mutation1);
    write_wire_u64(out, loan.mutation2);
    write_wire_u64(out, loan.mutation3);
  }
}

// An accepted mutation has every word non-zero; a refused one must equal its default, which is all
// zeros. A refused revival with revival_index 1 therefore does not fit.
bool mutation_fits(const RecoveryMutation& mutation, bool accepted) {
  if (const auto* m = std::get_if<RevivalMutation>(&mutation)) {
    if (accepted)
      return m->next_life != 0 && m->mutation2 != 0 && m->mutation3 != 0 &&
             (m->revival_index == 1 || m->revival_index == 2);
    return *m == RevivalMutation{};
  }
  if (const auto* m = std::get_if<RetrievalMutation>(&mutation))
    return accepted ? m->mutation1 != 0 && m->mutation2 != 0 : *m == RetrievalMutation{};
  const auto& m = std::get<LoanMutation>(mutation);
  return accepted ? m.mutation1 != 0 && m.mutation2 != 0 && m.mutation3 != 0 : m == LoanMutation{};
}

// An accepted revival moves the acting life on by one, without wrapping.
Status check_life_advance(const RecoveryResult& r) {
  const auto* mutation = std::get_if<RevivalMutation>(&r.outcome.mutation);
  // Refusals and the other verbs have no next life to compare. Both callers run
  // check_recovery_outcome first, so an accepted revival does hold a RevivalMutation by now.
  if (!std::holds_alternative<RevivalOperands>(r.original.operands) || r.outcome.status != 0 ||
      mutation == nullptr)
    return ok();
  // Acting life 7 needs next life 8. The largest value is refused before the sum, since adding one
  // would wrap to 0.
  if (r.acting_life == std::numeric_limits<std::uint64_t>::max() ||
      mutation->next_life != r.acting_life + 1)
    return decode_failure("recovery result life advance");
  return ok();
}

}  // namespace

Result<std::uint8_t> decode_recovery_reason(std::uint8_t byte) {
  if (byte > kLastReason) return decode_failure("recovery reason");
  return byte;
}

Status check_recovery_original(const RecoveryOriginal& o) {
  // The acting life travels in the envelope or the result, and append_original would drop this one
  // silently.
  if (o.life) return decode_failure("recovery inner principal has an outer life");
  for (std::uint64_t word : o.principal.words)
    if (word == 0) return decode_failure("recovery principal");
  if (const auto* revival = std::get_if<RevivalOperands>(&o.operands)) {
    // This is the optional itself, so the caller rules below apply only when one is present. With
    // principal word 3 equal to 103, a caller1 of 103 is refused.
    const auto& c = revival->caller;
    if (revival->temple != kRecoveryTemple ||
        (c && (c->caller1 == principal_word3(o.principal) || c->caller1 == 0 || c->caller2 == 0 ||
               c->caller3 == 0 || c->caller4 == 0)))
      return decode_failure("recovery revival caller/temple");
  } else if (const auto* r = std::get_if<RetrievalOperands>(&o.operands)) {
    if (r->body.unit == 0 || r->body.word == 0) return decode_failure("body identity");
    // retrieval2, retrieval3 and retrieval6 are left out on purpose of the rule: zero is accepted
    // for them.
    if ((r->retrieval_index != 1 && r->retrieval_index != 2) || r->retrieval1 == 0 ||
        r->retrieval4 == 0 || r->retrieval5 == 0)
      return decode_failure("recovery retrieval identity");
  } else if (std::get<LoanOperands>(o.operands).temple != kRecoveryTemple) {
    return decode_failure("recovery loan temple");
  }
  return ok();
}

Result<RecoveryOriginal> decode_recovery_original(WireCursor& cursor) {
  // The whole original is read before its values are checked, so a cut frame is reported as cut
  // even if a temple or index is also wrong.
  RecoveryOriginal o = KQ_TRY(read_original(cursor));
  KQ_TRY(check_recovery_original(o));
  return o;
}

Status encode_recovery_original(Bytes& out, const RecoveryOriginal& o) {
  KQ_TRY(check_recovery_original(o));
  append_original(out, o);
  return ok();
}

Status check_recovery_outcome(const RecoveryOriginal& original, const RecoveryOutcome& outcome) {
  KQ_TRY(check_recovery_original(original));
  // Acceptance needs reason 0 and refusal a reason from 1 to 18. Status 2 with reason 1 passes
  // this line and is caught by the status test below.
  const bool reason_fits = outcome.status == 0 ? outcome.reason == 0
                                               : outcome.reason != 0 && outcome.reason <= kLastReason;
  if (outcome.status > 1 || !reason_fits || outcome.value == 0)
    return decode_failure("recovery outcome status");
  // The shape is matched to the verb first, so mutation_fits judges the right alternative.
  if (outcome.mutation.index() != original.operands.index() ||
      !mutation_fits(outcome.mutation, outcome.status == 0))
    return decode_failure("recovery outcome mutation shape");
  return ok();
}

Result<RecoveryLifeOriginal> decode_recovery_life_original(WireCursor& cursor) {
  if (KQ_TRY(read_wire_u16(cursor)) != kLifeEnvelopeMarker)
    return decode_failure("recovery life codec");
  RecoveryLifeOriginal o;
  o.acting_life = KQ_TRY(read_wire_u64(cursor));
  // Refused at once, before the inner original is read.
  if (o.acting_life == 0) return decode_failure("recovery acting life");
  o.original = KQ_TRY(decode_recovery_original(cursor));
  return o;
}

Status encode_recovery_life_original(Bytes& out, const RecoveryLifeOriginal& o) {
  if (o.acting_life == 0) return decode_failure("recovery acting life");
  KQ_TRY(check_recovery_original(o.original));
  write_wire_u16(out, kLifeEnvelopeMarker);
  write_wire_u64(out, o.acting_life);
  // The original was checked above, so the bytes are appended directly; after the first write
  // nothing here can fail.
  append_original(out, o.original);
  return ok();
}

Result<RecoveryResult> decode_recovery_result(WireCursor& cursor) {
  if (KQ_TRY(read_wire_u16(cursor)) != kLifeEnvelopeMarker)
    return decode_failure("recovery result codec");
  RecoveryResult r;
  r.acting_life = KQ_TRY(read_wire_u64(cursor));
  r.original = KQ_TRY(decode_recovery_original(cursor));
  r.outcome = KQ_TRY(read_outcome(cursor, r.original));
  KQ_TRY(check_recovery_outcome(r.original, r.outcome));
  // Judged only after the original and outcome have passed, so an error in those is reported
  // first. The encoder below tests the life first instead.
  if (r.acting_life == 0) return decode_failure("recovery result life");
  KQ_TRY(check_life_advance(r));
  return r;
}

Status encode_recovery_result(Bytes& out, const RecoveryResult& r) {
  if (r.acting_life == 0) return decode_failure("recovery result life");
  KQ_TRY(check_recovery_outcome(r.original, r.outcome));
  // Has to follow the outcome check, which guarantees the mutation shape it relies on.
  KQ_TRY(check_life_advance(r));
  write_wire_u16(out, kLifeEnvelopeMarker);
  write_wire_u64(out, r.acting_life);
  append_original(out, r.original);
  append_outcome(out, r.outcome);
  return ok();
}

}  // namespace kq::protocol
