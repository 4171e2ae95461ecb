/*
 * Reads and writes the bodies of the short household messages, without their tag byte. Each
 * decoder takes its fields in wire order from the cursor, stops at the first failed read, and then
 * applies the message's own rules. The encoders write the same order back but check nothing, so
 * the rules are enforced on decoding alone. A change to a layout has to be made in both halves of
 * a pair.
 */
#include "kq/protocol/household_state.h"

#include <string_view>

#include "kq/base/decode.h"

namespace kq::protocol {
namespace {

bool is_player_unit(std::uint64_t unit) {
  // Accepts 1, 2, 5 and 16 to 28, so 3, 4, 15 and 29 fall just outside.
  return unit == 1 || unit == 2 || unit == 5 || (unit >= 16 && unit <= 28);
}

// The three pending messages differ only in type, state rule and refusal text, which are the
// parameters here. All fields are read before any is judged, so a body that is too short fails as
// truncated even if an earlier field is also invalid.
template <class T, class StateRule>
Result<T> decode_pending(WireCursor& cursor, StateRule state_valid, std::string_view refusal) {
  T p;
  p.pending_word_1 = KQ_TRY(read_wire_u64(cursor));
  p.unit = KQ_TRY(read_wire_u64(cursor));
  p.pending_word_2 = KQ_TRY(read_wire_u64(cursor));
  p.identity = KQ_TRY(read_wire_identity(cursor));
  p.state = KQ_TRY(read_wire_u8(cursor));
  p.pending_word_3 = KQ_TRY(read_wire_u64(cursor));
  p.pending_word_4 = KQ_TRY(read_wire_u64(cursor));
  // The identity is not checked, so its bytes can have any value.
  if (p.pending_word_1 == 0 || p.pending_word_2 == 0 || p.pending_word_3 == 0 ||
      p.pending_word_4 == 0 || !is_player_unit(p.unit) || !state_valid(p.state))
    return decode_failure(refusal);
  return p;
}

}  // namespace

Result<ActivityPending> decode_activity_pending(WireCursor& cursor) {
  return decode_pending<ActivityPending>(cursor, [](std::uint8_t s) { return s == 1; },
                                         "activity pending");
}

Result<CollectionPending> decode_collection_pending(WireCursor& cursor) {
  return decode_pending<CollectionPending>(cursor, [](std::uint8_t s) { return s <= 5; },
                                           "collection pending");
}

Result<RecoveryPending> decode_recovery_pending(WireCursor& cursor) {
  return decode_pending<RecoveryPending>(
      cursor, [](std::uint8_t s) { return s >= 1 && s <= 4; }, "recovery pending");
}

void encode_pending_state(Bytes& out, const PendingState& p) {
  write_wire_u64(out, p.pending_word_1);
  write_wire_u64(out, p.unit);
  write_wire_u64(out, p.pending_word_2);
  // Written raw with no length in front, since Identity has a fixed size.
  out.insert(out.end(), p.identity.begin(), p.identity.end());
  out.push_back(p.state);
  write_wire_u64(out, p.pending_word_3);
  write_wire_u64(out, p.pending_word_4);
}

Result<RetiredProof> decode_retired_proof(WireCursor& cursor) {
  RetiredProof p;
  p.proof_word_1 = KQ_TRY(read_wire_u64(cursor));
  p.proof_word_2 = KQ_TRY(read_wire_u64(cursor));
  p.range_first = KQ_TRY(read_wire_u64(cursor));
  p.range_last = KQ_TRY(read_wire_u64(cursor));
  p.proof_word_3 = KQ_TRY(read_wire_u64(cursor));
  // 1..1 passes and 3..2 does not. Refusing all ones for range_last means that range_last + 1
  // cannot wrap for an accepted proof. The first two proof words may be zero.
  if (p.range_first < 1 || p.range_first > p.range_last || p.range_last == ~std::uint64_t{0} ||
      p.proof_word_3 == 0)
    return decode_failure("retired proof");
  return p;
}

void encode_retired_proof(Bytes& out, const RetiredProof& p) {
  for (std::uint64_t word : {p.proof_word_1, p.proof_word_2, p.range_first, p.range_last,
                             p.proof_word_3})
    write_wire_u64(out, word);
}

Result<DiagnosticDiscriminator> decode_diagnostic_discriminator(WireCursor& cursor) {
  const std::uint8_t presence = KQ_TRY(read_wire_u8(cursor));
  // Judged before the next read, so a body holding just the byte 2 gets this refusal and not a
  // truncation error.
  if (presence > 1) return decode_failure("diagnostic discriminator");
  DiagnosticDiscriminator m;
  m.word_1 = KQ_TRY(read_wire_u64(cursor));
  m.word_2 = KQ_TRY(read_wire_u64(cursor));
  m.word_3 = KQ_TRY(read_wire_u64(cursor));
  // Zero words are refused before the detail is read, whatever follows them.
  if (m.word_1 == 0 || m.word_2 == 0 || m.word_3 == 0) return decode_failure("diagnostic scope");
  if (presence == 1) {
    DiscriminatorDetail detail;
    detail.byte = KQ_TRY(read_wire_u8(cursor));
    detail.word_1 = KQ_TRY(read_wire_u64(cursor));
    detail.word_2 = KQ_TRY(read_wire_u64(cursor));
    detail.value = KQ_TRY(read_wire_u32(cursor));
    // Stored only once all four reads have succeeded. The detail adds 1 + 8 + 8 + 4 = 21 bytes,
    // and none of its values is restricted.
    m.detail = detail;
  }
  return m;
}

void encode_diagnostic_discriminator(Bytes& out, const DiagnosticDiscriminator& m) {
  // The presence byte leads the body, although the detail it announces comes after the three
  // words.
  out.push_back(m.detail ? 1 : 0);
  write_wire_u64(out, m.word_1);
  write_wire_u64(out, m.word_2);
  write_wire_u64(out, m.word_3);
  if (m.detail) {
    out.push_back(m.detail->byte);
    write_wire_u64(out, m.detail->word_1);
    write_wire_u64(out, m.detail->word_2);
    write_wire_u32(out, m.detail->value);
  }
}

// No value is refused here: three zero words and a zero identity decode.
Result<WordTripleIdentity> decode_word_triple_identity(WireCursor& cursor) {
  WordTripleIdentity m;
  m.triple_word_1 = KQ_TRY(read_wire_u64(cursor));
  m.triple_word_2 = KQ_TRY(read_wire_u64(cursor));
  m.triple_word_3 = KQ_TRY(read_wire_u64(cursor));
  m.identity = KQ_TRY(read_wire_identity(cursor));
  return m;
}

void encode_word_triple_identity(Bytes& out, const WordTripleIdentity& m) {
  write_wire_u64(out, m.triple_word_1);
  write_wire_u64(out, m.triple_word_2);
  write_wire_u64(out, m.triple_word_3);
  out.insert(out.end(), m.identity.begin(), m.identity.end());
}

Result<ScopeByte> decode_scope_byte(WireCursor& cursor) {
  ScopeByte m;
  m.scope = KQ_TRY(read_unit_scope(cursor));
  m.scope_byte = KQ_TRY(read_wire_u8(cursor));
  return m;
}

void encode_scope_byte(Bytes& out, const ScopeByte& m) {
  write_unit_scope(out, m.scope);
  out.push_back(m.scope_byte);
}

Result<ScopeOnly> decode_scope_only(WireCursor& cursor) {
  return ScopeOnly{KQ_TRY(read_unit_scope(cursor))};
}

void encode_scope_only(Bytes& out, const ScopeOnly& m) { write_unit_scope(out, m.scope); }

}  // namespace kq::protocol
