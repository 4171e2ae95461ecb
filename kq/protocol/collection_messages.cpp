/*
 * Reads and writes the collection command, the terminal that repeats the command and appends its
 * outcome, and the optional claim. Decoders read a group of fields first and judge it afterwards,
 * so a short frame reports truncation before any bad value. The encoders check nothing, so they
 * must write the same fields under the same conditions as the decoders read them.
 */
#include "kq/protocol/collection_messages.h"

#include "kq/base/decode.h"
#include "kq/protocol/units.h"

namespace kq::protocol {

Result<CollectionOriginal> decode_collection_original(WireCursor& cursor) {
  CollectionOriginal o;
  o.life = KQ_TRY(decode_command_kind(cursor, kCollectionCommandKind, "collection codec"));
  o.principal = KQ_TRY(decode_command_principal(cursor));
  o.unit = KQ_TRY(read_wire_u64(cursor));
  o.collection1 = KQ_TRY(read_wire_u64(cursor));
  o.collection2 = KQ_TRY(read_wire_u64(cursor));
  o.collection3 = KQ_TRY(read_wire_u64(cursor));
  if (o.collection1 == 0 || o.collection2 == 0 || o.collection3 == 0 || !is_combat_unit(o.unit))
    return decode_failure("collection operands");
  return o;
}

void encode_collection_original(Bytes& out, const CollectionOriginal& o) {
  encode_command_kind(out, o.life, kCollectionCommandKind);
  encode_command_principal(out, o.principal);
  write_wire_u64(out, o.unit);
  write_wire_u64(out, o.collection1);
  write_wire_u64(out, o.collection2);
  write_wire_u64(out, o.collection3);
}

Result<CollectionTerminal> decode_collection_terminal(WireCursor& cursor) {
  CollectionTerminal t;
  t.original = KQ_TRY(decode_collection_original(cursor));
  t.outcome = KQ_TRY(read_wire_u8(cursor));
  t.value = KQ_TRY(read_wire_u64(cursor));
  t.result1 = KQ_TRY(read_wire_u64(cursor));
  t.result2 = KQ_TRY(read_wire_u64(cursor));
  t.result3 = KQ_TRY(read_wire_u64(cursor));
  t.result4 = KQ_TRY(read_wire_u64(cursor));
  t.result_count = KQ_TRY(read_wire_u32(cursor));
  // Outcome 0 needs result2 to result4 and the count to be non-zero. Outcomes 1 to 10 need result4
  // and the count to be zero and leave the other results free. result1 is not judged in either
  // case, and value must be non-zero in both.
  const bool accepted_shape =
      t.result2 != 0 && t.result3 != 0 && t.result4 != 0 && t.result_count != 0;
  const bool refused_shape = t.result4 == 0 && t.result_count == 0;
  if (t.outcome > 10 || t.value == 0 || !(t.outcome == 0 ? accepted_shape : refused_shape))
    return decode_failure("collection outcome");
  return t;
}

void encode_collection_terminal(Bytes& out, const CollectionTerminal& t) {
  encode_collection_original(out, t.original);
  out.push_back(t.outcome);
  write_wire_u64(out, t.value);
  write_wire_u64(out, t.result1);
  write_wire_u64(out, t.result2);
  write_wire_u64(out, t.result3);
  write_wire_u64(out, t.result4);
  write_wire_u32(out, t.result_count);
}

Result<std::optional<Claim>> decode_claim(WireCursor& cursor) {
  const std::uint8_t presence = KQ_TRY(read_wire_u8(cursor));
  if (presence == 0) return std::optional<Claim>{};
  if (presence != 1) return decode_failure("claim presence");
  Claim c;
  c.unit = KQ_TRY(read_wire_u64(cursor));
  c.claim_word1 = KQ_TRY(read_wire_u64(cursor));
  c.claim_word2 = KQ_TRY(read_wire_u64(cursor));
  c.kind = KQ_TRY(read_wire_u8(cursor));
  c.count = KQ_TRY(read_wire_u32(cursor));
  // The count follows from the kind: 1 for kind 0 and 0 for kinds 1 to 4. These facts must hold
  // before the next step, because unit and kind decide whether more bytes belong to the claim.
  if (c.kind > 4 || c.claim_word1 == 0 || c.claim_word2 == 0 || !is_combat_unit(c.unit) ||
      c.count != (c.kind == 0 ? 1u : 0u))
    return decode_failure("claim facts");
  if (c.unit == kUnit32) {
    if (c.kind == 2) return decode_failure("claim facts");
    if (c.kind == 0) {
      // The definition takes two bytes on the wire but one in the record, so the bound must come
      // before the cast: 255 is kept, while 256 would turn into 0.
      const std::uint16_t definition = KQ_TRY(read_wire_u16(cursor));
      if (definition >= 256) return decode_failure("claim good definition");
      c.good_definition = static_cast<std::uint8_t>(definition);
    }
  }
  return std::optional<Claim>{c};
}

void encode_claim(Bytes& out, const std::optional<Claim>& claim) {
  out.push_back(claim ? 1 : 0);
  if (!claim) return;
  write_wire_u64(out, claim->unit);
  write_wire_u64(out, claim->claim_word1);
  write_wire_u64(out, claim->claim_word2);
  out.push_back(claim->kind);
  write_wire_u32(out, claim->count);
  // This condition has to match the decoder's, or whatever follows the claim would be read from
  // the wrong place. A claim of kind 0 takes 32 bytes for the unit 2^32 and 30 for another unit,
  // where a definition set in the record is not written.
  if (claim->unit == kUnit32 && claim->kind == 0)
    write_wire_u16(out, claim->good_definition ? *claim->good_definition : 256);
}

}  // namespace kq::protocol
