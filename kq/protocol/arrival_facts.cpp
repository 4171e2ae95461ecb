/*
 * Reads and checks arrival facts, and reads, writes and checks the provenance that status 5 brings
 * with it. Decoding tests each value on its own; check_arrival_facts then compares a complete
 * record with words supplied by its caller.
 */
#include "kq/protocol/arrival_facts.h"

#include <algorithm>

#include "kq/base/decode.h"

namespace kq::protocol {
namespace {

bool is_zero(const Identity& identity) {
  return std::all_of(identity.begin(), identity.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

Status check_automatic_arrival_provenance(const AutomaticArrivalProvenance& p) {
  // word_g is left out on purpose of the rule: zero is a valid value for it.
  if (p.word_a == 0 || p.word_b == 0 || p.word_c == 0 || p.word_d == 0 || p.word_e == 0 ||
      p.word_f == 0 || is_zero(p.identity_a) || is_zero(p.identity_b))
    return decode_failure("automatic arrival provenance");
  return ok();
}

Result<AutomaticArrivalProvenance> decode_automatic_arrival_provenance(WireCursor& cursor) {
  AutomaticArrivalProvenance p;
  // The list order is the wire order and must match the list in the encoder.
  for (std::uint64_t* word : {&p.word_a, &p.word_b, &p.word_c, &p.word_d, &p.word_e, &p.word_f,
                              &p.word_g})
    *word = KQ_TRY(read_wire_u64(cursor));
  p.identity_a = KQ_TRY(read_wire_identity(cursor));
  p.identity_b = KQ_TRY(read_wire_identity(cursor));
  KQ_TRY(check_automatic_arrival_provenance(p));
  return p;
}

Status encode_automatic_arrival_provenance(Bytes& out, const AutomaticArrivalProvenance& p) {
  // Checking first leaves the output untouched when the provenance is refused.
  KQ_TRY(check_automatic_arrival_provenance(p));
  for (std::uint64_t word : {p.word_a, p.word_b, p.word_c, p.word_d, p.word_e, p.word_f, p.word_g})
    write_wire_u64(out, word);
  out.insert(out.end(), p.identity_a.begin(), p.identity_a.end());
  out.insert(out.end(), p.identity_b.begin(), p.identity_b.end());
  return ok();
}

Result<ArrivalFacts> decode_arrival_facts(WireCursor& cursor) {
  ArrivalFacts facts;
  facts.status = KQ_TRY(read_wire_u8(cursor));
  if (facts.status >= 6) return decode_failure("arrival status");
  // Statuses 0 to 4 end after their single byte.
  if (facts.status == 5) facts.provenance = KQ_TRY(decode_automatic_arrival_provenance(cursor));
  return facts;
}

Status check_arrival_facts(const ArrivalFacts& facts, std::uint64_t expected_word,
                           std::uint64_t first_bound, std::uint64_t second_bound) {
  // Fails both ways: status 5 without provenance, and any other status with it.
  if ((facts.status == 5) != facts.provenance.has_value())
    return decode_failure("arrival facts shape");
  if (!facts.provenance) return ok();
  const AutomaticArrivalProvenance& p = *facts.provenance;
  KQ_TRY(check_automatic_arrival_provenance(p));
  // Both bounds are inclusive: with a first_bound of 10, word_f may be 10 but not 11.
  if (p.word_a != expected_word || p.word_f > first_bound || p.word_g > second_bound)
    return decode_failure("arrival facts provenance");
  return ok();
}

}  // namespace kq::protocol
