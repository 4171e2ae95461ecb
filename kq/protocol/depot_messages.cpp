/*
 * Converts the depot command, its terminal, the facts message and the facts status between structs
 * and wire bytes. Larger forms embed smaller ones: a terminal starts with its original, and a
 * status starts with the facts and may end with a view and its store. Decoders check what they
 * read, while the encoders for the original, the terminal and the facts write their input as
 * given. The store and the status have checking encoders, and the status decoder runs its encoder
 * to apply the same rules.
 */
#include "kq/protocol/depot_messages.h"

#include "kq/base/decode.h"
#include "kq/protocol/list_elements.h"

namespace kq::protocol {
namespace {

constexpr std::uint16_t kDepot = 1;
constexpr std::uint64_t kHomeCell = 2;
constexpr std::uint8_t kCapacity = 24;
constexpr std::size_t kRowBound = 24;

bool is_contact(std::uint8_t contact) { return contact == 1 || contact == 2; }

// Reads the 22 bytes of one row (8 + 2 + 8 + 4) without judging them. The limits and the key order
// are left to check_depot_store, which sees the rows together.
Result<DepotRow> decode_row(WireCursor& cursor) {
  DepotRow row;
  row.key = KQ_TRY(read_wire_u64(cursor));
  row.definition = KQ_TRY(read_wire_u16(cursor));
  row.row_word = KQ_TRY(read_wire_u64(cursor));
  row.count = KQ_TRY(read_wire_u32(cursor));
  return row;
}

}  // namespace

Result<DepotOriginal> decode_depot_original(WireCursor& cursor) {
  DepotOriginal o;
  o.life = KQ_TRY(decode_command_kind(cursor, kDepotCommandKind, "depot original codec"));
  o.principal = KQ_TRY(decode_command_principal(cursor));
  o.depot = KQ_TRY(read_wire_u16(cursor));
  o.contact = KQ_TRY(read_wire_u8(cursor));
  o.direction = KQ_TRY(read_wire_u8(cursor));
  // The direction is refused before any operand is read, so a frame that ends here still reports
  // the direction and not a truncation.
  if (o.direction >= 2) return decode_failure("depot direction");
  o.operand1 = KQ_TRY(read_wire_u64(cursor));
  o.operand2 = KQ_TRY(read_wire_u64(cursor));
  o.operand3 = KQ_TRY(read_wire_u64(cursor));
  o.operand4 = KQ_TRY(read_wire_u64(cursor));
  o.operand5 = KQ_TRY(read_wire_u64(cursor));
  o.operand6 = KQ_TRY(read_wire_u32(cursor));
  // These fields are judged only once the whole original has been read, so a short frame fails as
  // truncated first. Operands 2, 3 and 6 may be zero.
  if (o.depot != kDepot || !is_contact(o.contact) || o.operand1 == 0 || o.operand4 == 0 ||
      o.operand5 == 0)
    return decode_failure("depot original identity");
  return o;
}

// Checks nothing: the caller must pass an original that meets the decoder's rules, or
// decode_depot_original will refuse the bytes.
void encode_depot_original(Bytes& out, const DepotOriginal& o) {
  encode_command_kind(out, o.life, kDepotCommandKind);
  encode_command_principal(out, o.principal);
  write_wire_u16(out, o.depot);
  out.push_back(o.contact);
  out.push_back(o.direction);
  for (std::uint64_t word : {o.operand1, o.operand2, o.operand3, o.operand4, o.operand5})
    write_wire_u64(out, word);
  write_wire_u32(out, o.operand6);
}

Result<DepotTerminal> decode_depot_terminal(WireCursor& cursor) {
  DepotTerminal t;
  t.original = KQ_TRY(decode_depot_original(cursor));
  t.status = KQ_TRY(read_wire_u8(cursor));
  t.reason = KQ_TRY(read_wire_u8(cursor));
  t.value = KQ_TRY(read_wire_u64(cursor));
  t.outcome1 = KQ_TRY(read_wire_u64(cursor));
  t.outcome2 = KQ_TRY(read_wire_u64(cursor));
  t.outcome3 = KQ_TRY(read_wire_u64(cursor));
  // Status 0 demands more than the others: reason 0 and nonzero outcomes 2 and 3. Status 3 with
  // reason 10 and all outcomes zero passes; status 0 with reason 1 does not. Outcome 1 is free in
  // either case.
  const bool valid = t.status <= 9 && t.reason <= 10 && t.value != 0 &&
                     (t.status != 0 || (t.reason == 0 && t.outcome2 != 0 && t.outcome3 != 0));
  if (!valid) return decode_failure("depot terminal");
  return t;
}

void encode_depot_terminal(Bytes& out, const DepotTerminal& t) {
  encode_depot_original(out, t.original);
  out.push_back(t.status);
  out.push_back(t.reason);
  for (std::uint64_t word : {t.value, t.outcome1, t.outcome2, t.outcome3})
    write_wire_u64(out, word);
}

// Shared by the facts decoder and the status encoder, so both directions hold the same rule: no
// zero among the scope words or in the inspection, and a known depot and contact.
Status check_depot_inspection_scope(const DepotFacts& facts) {
  for (std::uint64_t word : facts.scope.words)
    if (word == 0) return decode_failure("depot inspection scope");
  if (facts.inspection == 0 || facts.depot != kDepot || !is_contact(facts.contact))
    return decode_failure("depot inspection scope");
  return ok();
}

Result<DepotFacts> decode_depot_facts(WireCursor& cursor) {
  // The leading u16 is the codec number that encode_depot_facts writes; another value stops
  // decoding before the scope is read.
  if (KQ_TRY(read_wire_u16(cursor)) != 1) return decode_failure("depot facts codec");
  DepotFacts facts;
  facts.scope = KQ_TRY(read_unit_scope(cursor));
  facts.inspection = KQ_TRY(read_wire_u64(cursor));
  facts.depot = KQ_TRY(read_wire_u16(cursor));
  facts.contact = KQ_TRY(read_wire_u8(cursor));
  KQ_TRY(check_depot_inspection_scope(facts));
  return facts;
}

void encode_depot_facts(Bytes& out, const DepotFacts& facts) {
  write_wire_u16(out, 1);
  write_unit_scope(out, facts.scope);
  write_wire_u64(out, facts.inspection);
  write_wire_u16(out, facts.depot);
  out.push_back(facts.contact);
}

Status check_depot_store(const DepotStore& store) {
  const auto refuse = [] { return decode_failure("depot store shape/definition"); };
  if (store.store_word == 0 || store.rows.size() > kRowBound) return refuse();
  for (std::size_t i = 0; i < store.rows.size(); ++i) {
    const DepotRow& row = store.rows[i];
    if (row.key == 0 || row.row_word == 0 || row.count == 0 || row.definition >= 256)
      return refuse();
    // Strict ascent also rules out duplicates: keys 1, 2, 90 pass, while 3, 3 fail. The first row
    // has no predecessor and only needs a nonzero key.
    if (i > 0 && row.key <= store.rows[i - 1].key) return refuse();
  }
  return ok();
}

Result<DepotStore> decode_depot_store(WireCursor& cursor) {
  DepotStore store;
  store.store_word = KQ_TRY(read_wire_u64(cursor));
  const std::uint8_t count = KQ_TRY(read_wire_u8(cursor));
  // Stops an oversized count before any row is read. The later check has the same bound but
  // reports a different text.
  if (count > kRowBound) return decode_failure("depot row bound");
  store.rows = KQ_TRY(collect_list(cursor, count, decode_row));
  KQ_TRY(check_depot_store(store));
  return store;
}

Status encode_depot_store(Bytes& out, const DepotStore& store) {
  // Checking first means that a refused store appends nothing and that the row count fits its
  // byte.
  KQ_TRY(check_depot_store(store));
  write_wire_u64(out, store.store_word);
  out.push_back(static_cast<std::uint8_t>(store.rows.size()));  // at most 24 by the check
  for (const DepotRow& row : store.rows) {
    write_wire_u64(out, row.key);
    write_wire_u16(out, row.definition);
    write_wire_u64(out, row.row_word);
    write_wire_u32(out, row.count);
  }
  return ok();
}

// Scope and disclosure are checked before the first append, but the view and its store only after
// the head is written. On failure the output may therefore hold a partial message, which the
// caller must discard.
Status encode_depot_facts_status(Bytes& out, const DepotFactsStatus& status) {
  const DepotFacts& facts = status.inspection_scope;
  KQ_TRY(check_depot_inspection_scope(facts));
  if (status.disclosure > 4 || (status.disclosure == 0) != status.view.has_value())
    return decode_failure("depot disclosure shape");
  encode_depot_facts(out, facts);
  write_wire_u64(out, status.status_word1);
  write_wire_u64(out, status.status_word2);
  out.push_back(status.disclosure);
  if (!status.view) return ok();
  const DepotView& view = *status.view;
  // Ties the view to its surroundings: words[1] is the second scope word, and status word 1 may be
  // zero only when there is no view.
  if (view.scope_word != facts.scope.words[1] || status.status_word1 == 0 ||
      view.home_cell != kHomeCell || view.view_word == 0)
    return decode_failure("depot view provenance");
  write_wire_u64(out, view.scope_word);
  write_wire_u64(out, kHomeCell);
  write_wire_u64(out, view.view_word);
  // The capacity is a fixed byte with no field in the view; the decoder insists on exactly this
  // value.
  out.push_back(kCapacity);
  return encode_depot_store(out, view.store);
}

Result<DepotFactsStatus> decode_depot_facts_status(WireCursor& cursor) {
  DepotFactsStatus status;
  status.inspection_scope = KQ_TRY(decode_depot_facts(cursor));
  status.status_word1 = KQ_TRY(read_wire_u64(cursor));
  status.status_word2 = KQ_TRY(read_wire_u64(cursor));
  status.disclosure = KQ_TRY(read_wire_u8(cursor));
  if (status.disclosure > 4) return decode_failure("depot facts status");
  if (status.disclosure == 0) {
    DepotView view;
    view.scope_word = KQ_TRY(read_wire_u64(cursor));
    view.home_cell = KQ_TRY(read_wire_u64(cursor));
    view.view_word = KQ_TRY(read_wire_u64(cursor));
    if (KQ_TRY(read_wire_u8(cursor)) != kCapacity) return decode_failure("depot view capacity");
    view.store = KQ_TRY(decode_depot_store(cursor));
    status.view = std::move(view);
  }
  // Encodes the result into a throwaway buffer so that the encoder's view rules apply here too.
  // The store was already checked while reading, so a bad store is reported ahead of a mismatched
  // scope word.
  Bytes scratch;
  KQ_TRY(encode_depot_facts_status(scratch, status));
  return status;
}

}  // namespace kq::protocol
