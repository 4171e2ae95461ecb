/*
 * Reads and writes the optional consumption record, in which a presence byte precedes the record
 * itself and each of its five sections. Decoding runs in wire order through one shared cursor, and
 * the first failure ends it. The clock read near the start bounds the ticks of the later needs and
 * plot sections, while the caller's item and owner pairs constrain the eating section. Encoding
 * mirrors the field order and checks nothing, so a record that breaks a rule is written and then
 * refused on decoding.
 */
#include "kq/protocol/consumption_facts.h"

#include <algorithm>

#include "kq/base/decode.h"

namespace kq::protocol {
namespace {

// A reserve original that must be present: two zero words give `absent_refusal`.
Result<WordPair> decode_present_original(WireCursor& cursor, std::string_view absent_refusal) {
  // A pair with just one zero word is refused inside this call with that decoder's own text. The
  // caller's text covers the case where both words are zero.
  const std::optional<WordPair> original = KQ_TRY(decode_reserve_original_identity(cursor));
  if (!original) return decode_failure(absent_refusal);
  return *original;
}

Result<EatingFacts> decode_eating(WireCursor& cursor, std::span<const ItemOwner> pairs) {
  EatingFacts e;
  e.original = KQ_TRY(decode_present_original(cursor, "eating original"));
  e.word_a = KQ_TRY(read_wire_u64(cursor));
  e.word_b = KQ_TRY(read_wire_u64(cursor));
  e.progress = KQ_TRY(read_wire_u16(cursor));
  e.goal = KQ_TRY(read_wire_u16(cursor));
  e.consumption = KQ_TRY(decode_consumption_presence(cursor));
  // Equality is allowed, so 5 of 5 passes and 6 of 5 does not. The conditions are gathered into
  // one flag because they share one refusal text.
  bool valid = e.progress <= e.goal;
  if (e.word_a == 0) {
    valid = valid && e.word_b == 0;
  } else {
    valid = valid && e.word_b != 0;
    // The two words must be both zero or both non-zero. With goal 0, which forces progress 0 as
    // well, a non-zero pair must also match one listed pair in both item and owner. With a
    // non-zero goal the list is not consulted.
    if (e.goal == 0)
      valid = valid && std::any_of(pairs.begin(), pairs.end(), [&](const ItemOwner& pair) {
                return pair.item == e.word_a && pair.owner == e.word_b;
              });
  }
  if (!valid) return decode_failure("eating progress");
  return e;
}

Result<ReserveFacts> decode_reserve(WireCursor& cursor) {
  ReserveFacts r;
  r.original = KQ_TRY(decode_present_original(cursor, "reserve original"));
  r.amount_a = KQ_TRY(read_wire_u32(cursor));
  r.amount_b = KQ_TRY(read_wire_u32(cursor));
  r.reserve_word = KQ_TRY(read_wire_u64(cursor));
  if (r.amount_a == 0 || r.amount_b == 0 || r.reserve_word == 0)
    return decode_failure("reserve facts");
  return r;
}

Result<FishingFacts> decode_fishing(WireCursor& cursor) {
  FishingFacts f;
  f.kind = KQ_TRY(read_wire_u8(cursor));
  f.count = KQ_TRY(read_wire_u8(cursor));
  f.limit = KQ_TRY(read_wire_u8(cursor));
  f.open_word = KQ_TRY(read_wire_u64(cursor));
  // The last condition ties the open word to the count: 2 of 3 needs a non-zero word, while 3 of 3
  // needs zero. A zero limit is refused even though 0 of 0 would satisfy the comparison.
  if (f.count > f.limit || f.kind == 0 || f.limit == 0 || (f.open_word == 0) != (f.count == f.limit))
    return decode_failure("fishing facts");
  return f;
}

Result<NeedsFacts> decode_needs(WireCursor& cursor, std::uint64_t clock) {
  NeedsFacts n;
  n.tick_a = KQ_TRY(read_wire_u64(cursor));
  n.tick_b = KQ_TRY(read_wire_u64(cursor));
  n.tick_c = KQ_TRY(read_wire_u64(cursor));
  n.tick_d = KQ_TRY(read_wire_u64(cursor));
  // A tick equal to the clock is allowed. A zero tick_d is exempt from the ordering rule, so
  // tick_c 10 passes with tick_d 0 or 10 and fails with 9.
  if (std::max({n.tick_a, n.tick_b, n.tick_c, n.tick_d}) > clock ||
      (n.tick_d != 0 && n.tick_d < n.tick_c))
    return decode_failure("needs facts");
  return n;
}

Result<PlotFacts> decode_plot(WireCursor& cursor, std::uint64_t clock) {
  PlotFacts p;
  p.plot = KQ_TRY(read_wire_u8(cursor));
  p.state = KQ_TRY(read_wire_u8(cursor));
  p.tick = KQ_TRY(read_wire_u64(cursor));
  // State 2 must carry tick 0; states 0 and 1 accept ticks up to and including the clock.
  if (p.plot < 1 || p.plot > 16 || p.state > 2 || p.tick > clock || (p.state == 2 && p.tick != 0))
    return decode_failure("plot facts");
  return p;
}

// A section behind its presence byte.
template <class Decoder>
auto decode_section(WireCursor& cursor, Decoder decode)
    -> Result<std::optional<typename std::invoke_result_t<Decoder>::value_type>> {
  // An absent section consumes just its presence byte, and the section decoder is not called. A
  // presence byte such as 2 is refused rather than taken as true.
  if (!KQ_TRY(decode_consumption_presence(cursor))) return std::nullopt;
  return KQ_TRY(decode());
}

void write_original(Bytes& out, const WordPair& original) {
  write_wire_u64(out, original.word_a);
  write_wire_u64(out, original.word_b);
}

}  // namespace

Result<std::optional<ConsumptionFacts>> decode_consumption_facts(WireCursor& cursor,
                                                                 std::span<const ItemOwner> pairs) {
  if (!KQ_TRY(decode_consumption_presence(cursor))) return std::nullopt;
  ConsumptionFacts f;
  f.revision = KQ_TRY(read_wire_u64(cursor));
  // Must be read before the sections, since the needs and plot decoders below receive it as their
  // upper bound.
  f.clock = KQ_TRY(read_wire_u64(cursor));
  f.eating = KQ_TRY(decode_section(cursor, [&] { return decode_eating(cursor, pairs); }));
  f.reserve = KQ_TRY(decode_section(cursor, [&] { return decode_reserve(cursor); }));
  f.fishing = KQ_TRY(decode_section(cursor, [&] { return decode_fishing(cursor); }));
  f.needs = KQ_TRY(decode_section(cursor, [&] { return decode_needs(cursor, f.clock); }));
  f.plot = KQ_TRY(decode_section(cursor, [&] { return decode_plot(cursor, f.clock); }));
  // Judged after the sections although it is read first, so a bad section is reported ahead of a
  // zero revision. With revision 0 and plot 0, the refusal is "plot facts".
  if (f.revision == 0) return decode_failure("consumption revision");
  return f;
}

// The order and widths of the writes must match decode_consumption_facts exactly, as nothing on
// the wire labels a section. An absent record is a single zero byte.
void encode_consumption_facts(Bytes& out, const std::optional<ConsumptionFacts>& facts) {
  out.push_back(facts ? 1 : 0);
  if (!facts) return;
  write_wire_u64(out, facts->revision);
  write_wire_u64(out, facts->clock);
  out.push_back(facts->eating ? 1 : 0);
  // The condition tests whether the optional holds a value, not the section's contents, so a
  // present section full of zeros is still written.
  if (const auto& e = facts->eating) {
    write_original(out, e->original);
    write_wire_u64(out, e->word_a);
    write_wire_u64(out, e->word_b);
    write_wire_u16(out, e->progress);
    write_wire_u16(out, e->goal);
    out.push_back(e->consumption ? 1 : 0);
  }
  out.push_back(facts->reserve ? 1 : 0);
  if (const auto& r = facts->reserve) {
    write_original(out, r->original);
    write_wire_u32(out, r->amount_a);
    write_wire_u32(out, r->amount_b);
    write_wire_u64(out, r->reserve_word);
  }
  out.push_back(facts->fishing ? 1 : 0);
  if (const auto& f = facts->fishing) {
    out.push_back(f->kind);
    out.push_back(f->count);
    out.push_back(f->limit);
    write_wire_u64(out, f->open_word);
  }
  out.push_back(facts->needs ? 1 : 0);
  if (const auto& n = facts->needs) {
    write_wire_u64(out, n->tick_a);
    write_wire_u64(out, n->tick_b);
    write_wire_u64(out, n->tick_c);
    write_wire_u64(out, n->tick_d);
  }
  out.push_back(facts->plot ? 1 : 0);
  if (const auto& p = facts->plot) {
    out.push_back(p->plot);
    out.push_back(p->state);
    write_wire_u64(out, p->tick);
  }
}

}  // namespace kq::protocol
