/*
 * Turns a recovery read page into bytes and back. Decoding reads the head, picks a payload reader
 * by the inspection's mode and checks counts and byte ranges as it goes, then encodes the result
 * into a scratch buffer so that the rules between fields live in one place, the encoder. Encoding
 * checks scope, disclosure and page words before its first byte, writes the head and count, and
 * dispatches on the payload's type to an overload that checks the mode and the rows. Both
 * directions must name the fields in the same order.
 */
#include "kq/protocol/recovery_pages.h"

#include <tuple>

#include "kq/base/decode.h"
#include "kq/protocol/defeat.h"
#include "kq/protocol/list_elements.h"
#include "kq/protocol/recovery_life.h"
#include "kq/protocol/units.h"

namespace kq::protocol {
namespace {

constexpr std::uint16_t kPageCodecVersion = 2;
// The ceiling for the count field in every mode. Item lists may use all of it; status rows and
// paged lists narrow it to 2 and 8.
constexpr std::uint16_t kRowBound = 16;
constexpr std::size_t kStatusRowBound = 2;
constexpr std::size_t kPagedRowBound = 8;
// The one nonzero inspection reason a body target may carry. With it both contents words must be
// zero and the item list empty.
constexpr std::uint8_t kUnreachableReason = 10;

// Orders by unit first and by word only within a unit, so {1, 5} comes before {16, 2}. It is
// strict: equal identities are not less, which is how duplicates fail the ordering check.
bool body_less(const BodyIdentity& a, const BodyIdentity& b) {
  return std::tie(a.unit, a.word) < std::tie(b.unit, b.word);
}

Result<std::uint8_t> read_reason(WireCursor& cursor) {
  return decode_recovery_reason(KQ_TRY(read_wire_u8(cursor)));
}

Result<RecoveryStatusRow> decode_status_row(WireCursor& cursor) {
  // The read order must match encode_status_row field for field. Whether the fields agree with the
  // state is left to check_status_row, which runs when the page is encoded again.
  RecoveryStatusRow row;
  row.scope = KQ_TRY(read_unit_scope(cursor));
  row.word_1 = KQ_TRY(read_wire_u64(cursor));
  row.state = KQ_TRY(read_wire_u8(cursor));
  if (row.state >= 4) return decode_failure("recovery state");
  row.flag = KQ_TRY(decode_recovery_boolean(cursor));
  row.knowledge = KQ_TRY(decode_recovery_knowledge(cursor));
  row.first_reason = KQ_TRY(read_reason(cursor));
  row.word_2 = KQ_TRY(read_wire_u64(cursor));
  row.word_3 = KQ_TRY(read_wire_u64(cursor));
  row.word_4 = KQ_TRY(read_wire_u64(cursor));
  row.second_reason = KQ_TRY(read_reason(cursor));
  return row;
}

Result<RecoveryPayload> decode_payload(WireCursor& cursor, std::uint8_t mode, std::uint16_t count) {
  switch (mode) {
    case 0: {
      // Refused before anything of the payload is read, so a count of 3 fails here even when no
      // bytes follow.
      if (count > kStatusRowBound) return decode_failure("recovery status count");
      RecoveryStatusPayload p;
      p.knowledge = KQ_TRY(decode_recovery_knowledge(cursor));
      p.flag = KQ_TRY(decode_recovery_boolean(cursor));
      p.rows = KQ_TRY(collect_list(cursor, count, decode_status_row));
      return RecoveryPayload{std::move(p)};
    }
    case 1: {
      if (count > kPagedRowBound) return decode_failure("recovery page bound");
      return RecoveryPayload{
          RecoveryHistoryPayload{KQ_TRY(collect_list(cursor, count, decode_recovery_history_evidence))}};
    }
    case 2: {
      // The evidence stands outside the count, which covers the items alone and was already held
      // to 16 by decode_recovery_read.
      RecoveryHistoryTargetPayload p;
      p.evidence = KQ_TRY(decode_recovery_history_evidence(cursor));
      p.items = KQ_TRY(collect_list(cursor, count, decode_recovery_item_facts));
      return RecoveryPayload{std::move(p)};
    }
    case 3: {
      if (count > kPagedRowBound) return decode_failure("recovery page bound");
      return RecoveryPayload{
          RecoveryVisiblePayload{KQ_TRY(collect_list(cursor, count, decode_recovery_visible_appearance))}};
    }
    default: {
      // Takes mode 4 and any mode not named above. The matching encoder overload insists on mode
      // 4, so another mode would still fail when the page is encoded again.
      RecoveryBodyTargetPayload p;
      p.appearance = KQ_TRY(decode_recovery_visible_appearance(cursor));
      p.contents_1 = KQ_TRY(read_wire_u64(cursor));
      p.contents_2 = KQ_TRY(read_wire_u64(cursor));
      p.inspection_reason = KQ_TRY(read_reason(cursor));
      p.items = KQ_TRY(collect_list(cursor, count, decode_recovery_item_facts));
      return RecoveryPayload{std::move(p)};
    }
  }
}

// Which page words and continuation a page may carry, by disclosure and mode.
Status check_page_words(const RecoveryReadPage& page) {
  const auto& w = page.words;  // w[0] is page word 1
  const std::uint8_t mode = page.inspection.mode;
  switch (page.disclosure) {
    case 3:
      // A reset fits only the paged modes 1 and 3. It needs words 4 and 5, carries word 3 exactly
      // in mode 3 and never a next; words 1 and 2 are left free.
      if ((mode != 1 && mode != 3) || w[3] == 0 || w[4] == 0 || (w[2] != 0) != (mode == 3) || page.next)
        return decode_failure("recovery continuation reset");
      return ok();
    case 1:
    case 2:
      // Word 1 is not tested, so a refusal may still carry it.
      if (w[1] != 0 || w[2] != 0 || w[3] != 0 || w[4] != 0 || page.next)
        return decode_failure("recovery refusal leaks metadata");
      return ok();
    default:
      break;
  }
  if (mode == 0) {
    // Word 2 may hold anything here, and word 1 is left to the status overload, which refuses
    // zero.
    if (w[2] != 0 || w[3] != 0 || w[4] != 0 || page.next) return decode_failure("recovery status metadata");
    return ok();
  }
  const bool projected = mode == 3 || mode == 4;
  // Modes 3 and 4 must repeat the inspection's nonzero word 3: if that is 3, a page with 2 or 0 is
  // refused. Modes 1 and 2 must leave it zero.
  const bool word_3_fits = projected ? w[2] != 0 && w[2] == page.inspection.words[2] : w[2] == 0;
  if (w[0] == 0 || w[3] == 0 || w[4] == 0 || !word_3_fits || (page.next && mode != 1 && mode != 3))
    return decode_failure("recovery projection metadata");
  return ok();
}

Status check_status_row(const RecoveryStatusRow& row, const RecoveryInspection& inspection) {
  KQ_TRY(check_inspection_scope_words(row.scope));
  const auto& s = row.scope.words;
  const auto& i = inspection.scope.words;
  // The row must share scope words 0, 1, 4 and 5 with the inspection. Word 2 names the row's own
  // unit and word 3 is not compared, so both may differ.
  bool valid = s[0] == i[0] && s[1] == i[1] && s[4] == i[4] && s[5] == i[5] && is_player_unit(s[2]);
  // State 0 has a single accepted form for everything after the scope: zero words, no flag,
  // knowledge 2 and both reasons 3.
  if (row.state == 0) {
    valid = valid && row.word_1 == 0 && row.word_2 == 0 && row.word_3 == 0 && row.word_4 == 0 &&
            !row.flag && row.knowledge == 2 && row.first_reason == 3 && row.second_reason == 3;
  } else {
    // In states 1 to 3, word_4 may be set only along with word_3; both may be zero.
    valid = valid && row.state <= 3 && row.word_1 != 0 && row.word_2 != 0 &&
            (row.word_3 != 0 || row.word_4 == 0);
  }
  if (!valid) return decode_failure("recovery status row");
  return ok();
}

void encode_status_row(Bytes& out, const RecoveryStatusRow& row) {
  write_unit_scope(out, row.scope);
  write_wire_u64(out, row.word_1);
  out.push_back(row.state);
  out.push_back(row.flag ? 1 : 0);
  out.push_back(row.knowledge);
  out.push_back(row.first_reason);
  write_wire_u64(out, row.word_2);
  write_wire_u64(out, row.word_3);
  write_wire_u64(out, row.word_4);
  out.push_back(row.second_reason);
}

std::size_t element_count(const RecoveryPayload& payload) {
  return std::visit(
      [](const auto& p) -> std::size_t {
        using T = std::decay_t<decltype(p)>;
        // The target payloads hold one record plus a list, and only the list is counted. A payload
        // type with neither rows nor items named here would not compile.
        if constexpr (std::is_same_v<T, RecoveryHistoryTargetPayload> ||
                      std::is_same_v<T, RecoveryBodyTargetPayload>) {
          return p.items.size();
        } else {
          return p.rows.size();
        }
      },
      payload);
}

Status encode_payload(Bytes& out, const RecoveryReadPage& page, const RecoveryStatusPayload& p) {
  const RecoveryInspection& inspection = page.inspection;
  if (inspection.mode != 0) return decode_failure("recovery payload mode");
  std::vector<UnitScope> scopes;
  for (const RecoveryStatusRow& row : p.rows) scopes.push_back(row.scope);
  // The scopes are judged as a whole before any payload byte is written: one or two rows, with no
  // repeated or descending scope.
  if (page.words[0] == 0 || p.rows.empty() || p.rows.size() > kStatusRowBound || find_row_order_break(scopes))
    return decode_failure("recovery status roster");
  out.push_back(p.knowledge);
  out.push_back(p.flag ? 1 : 0);
  for (const RecoveryStatusRow& row : p.rows) {
    KQ_TRY(check_status_row(row, inspection));
    encode_status_row(out, row);
  }
  return ok();
}

Status encode_payload(Bytes& out, const RecoveryReadPage& page, const RecoveryHistoryPayload& p) {
  if (page.inspection.mode != 1) return decode_failure("recovery payload mode");
  std::vector<BodyIdentity> bodies;
  for (const RecoveryHistoryEvidence& row : p.rows) bodies.push_back(row.body);
  KQ_TRY(check_recovery_page_ordering(page, bodies));
  for (const RecoveryHistoryEvidence& row : p.rows) KQ_TRY(encode_recovery_history_evidence(out, row));
  return ok();
}

Status encode_payload(Bytes& out, const RecoveryReadPage& page, const RecoveryHistoryTargetPayload& p) {
  const RecoveryInspection& inspection = page.inspection;
  if (inspection.mode != 2 || inspection.target != p.evidence.body)
    return decode_failure("recovery history target");
  KQ_TRY(encode_recovery_history_evidence(out, p.evidence));
  return encode_recovery_item_list(out, p.items);
}

Status encode_payload(Bytes& out, const RecoveryReadPage& page, const RecoveryVisiblePayload& p) {
  if (page.inspection.mode != 3) return decode_failure("recovery payload mode");
  std::vector<BodyIdentity> bodies;
  for (const RecoveryVisibleAppearance& row : p.rows) bodies.push_back(row.appearance.body);
  KQ_TRY(check_recovery_page_ordering(page, bodies));
  for (const RecoveryVisibleAppearance& row : p.rows) KQ_TRY(encode_page_appearance(out, row, page.words[1]));
  return ok();
}

Status encode_payload(Bytes& out, const RecoveryReadPage& page, const RecoveryBodyTargetPayload& p) {
  const RecoveryInspection& inspection = page.inspection;
  if (inspection.mode != 4 || inspection.target != p.appearance.appearance.body)
    return decode_failure("recovery body target");
  // Reason 0 needs both contents words but allows an empty item list. Reasons such as 3 pass the
  // byte decoder and are refused here.
  if (p.inspection_reason == 0) {
    if (p.contents_1 == 0 || p.contents_2 == 0) return decode_failure("recovery actionable contents");
  } else if (p.inspection_reason == kUnreachableReason) {
    if (p.contents_1 != 0 || p.contents_2 != 0 || !p.items.empty())
      return decode_failure("recovery unreachable contents");
  } else {
    return decode_failure("recovery body inspection reason");
  }
  KQ_TRY(encode_page_appearance(out, p.appearance, page.words[1]));
  write_wire_u64(out, p.contents_1);
  write_wire_u64(out, p.contents_2);
  out.push_back(p.inspection_reason);
  return encode_recovery_item_list(out, p.items);
}

}  // namespace

Result<std::uint8_t> decode_recovery_knowledge(WireCursor& cursor) {
  const std::uint8_t knowledge = KQ_TRY(read_wire_u8(cursor));
  if (knowledge > 2) return decode_failure("recovery knowledge");
  return knowledge;
}

Result<bool> decode_recovery_boolean(WireCursor& cursor) {
  const std::uint8_t byte = KQ_TRY(read_wire_u8(cursor));
  // Reading 2 as true would let two different bytes stand for one value, and the page would encode
  // back differently.
  if (byte > 1) return decode_failure("recovery boolean");
  return byte == 1;
}

Status check_recovery_page_ordering(const RecoveryReadPage& page, std::span<const BodyIdentity> rows) {
  const auto broken = [] { return decode_failure("recovery page ordering"); };
  if (rows.size() > kPagedRowBound) return broken();
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (!body_less(rows[i - 1], rows[i])) return broken();
  // An empty page passes whatever `after` is. A first row equal to `after` fails, so a continued
  // list cannot repeat the identity it continues from.
  if (page.inspection.after && !rows.empty() && !body_less(*page.inspection.after, rows.front()))
    return broken();
  // The size test comes first and guarantees that rows.back() exists. Eight rows ending in {16, 8}
  // may carry next {16, 8} or none; seven rows may carry none.
  if (page.next && (rows.size() != kPagedRowBound || *page.next != rows.back())) return broken();
  return ok();
}

Status encode_recovery_item_list(Bytes& out, const std::vector<RecoveryItemFacts>& items) {
  if (items.size() > kRowBound) return decode_failure("recovery item ordering");
  for (std::size_t i = 1; i < items.size(); ++i)
    if (items[i - 1].key >= items[i].key) return decode_failure("recovery item ordering");
  for (const RecoveryItemFacts& item : items) KQ_TRY(encode_recovery_item_facts(out, item));
  return ok();
}

Status encode_page_appearance(Bytes& out, const RecoveryVisibleAppearance& visible, std::uint64_t clock) {
  // Without a defeat the clock is not consulted, so such an appearance passes here even when its
  // projection word is later than the clock.
  if (visible.defeat) {
    KQ_TRY(check_defeat(*visible.defeat));
    KQ_TRY(check_defeat_support_clock(*visible.defeat, visible.appearance.projection_word, clock));
  }
  return encode_recovery_visible_appearance(out, visible);
}

Result<RecoveryReadPage> decode_recovery_read(WireCursor& cursor) {
  RecoveryReadPage page;
  page.inspection = KQ_TRY(decode_recovery_inspection(cursor, kPageCodecVersion));
  page.disclosure = KQ_TRY(read_wire_u8(cursor));
  for (std::uint64_t& word : page.words) word = KQ_TRY(read_wire_u64(cursor));
  page.next = KQ_TRY(decode_optional_body_identity(cursor));
  const std::uint16_t count = KQ_TRY(read_wire_u16(cursor));
  if (count > kRowBound || (page.disclosure != 0 && count != 0)) return decode_failure("recovery read count");
  if (page.disclosure == 0) page.payload = KQ_TRY(decode_payload(cursor, page.inspection.mode, count));
  // A received page is accepted only when it could have been sent.
  Bytes scratch;
  // The bytes are dropped; only the verdict counts. Any rule added to the encoder therefore also
  // narrows what is accepted from the wire.
  KQ_TRY(encode_recovery_read(scratch, page));
  return page;
}

Status encode_recovery_read(Bytes& out, const RecoveryReadPage& page) {
  KQ_TRY(check_recovery_inspection_scope(page.inspection));
  // This comes before the page words are checked, so a refusal that still holds a payload is
  // reported as a disclosure fault.
  if (page.disclosure > 3 || page.payload.has_value() != (page.disclosure == 0))
    return decode_failure("recovery read disclosure");
  KQ_TRY(check_page_words(page));
  encode_recovery_inspection(out, page.inspection, kPageCodecVersion);
  out.push_back(page.disclosure);
  for (std::uint64_t word : page.words) write_wire_u64(out, word);
  encode_optional_body_identity(out, page.next);
  if (!page.payload) {
    // The decoder reads a count for every disclosure, so the zero must be written even when no
    // payload follows.
    write_wire_u16(out, 0);
    return ok();
  }
  // The bound applies before any overload runs, so 17 items fail here and not in
  // encode_recovery_item_list.
  KQ_TRY(encode_count_u16(out, element_count(*page.payload), kRowBound, "recovery row bound"));
  return std::visit([&](const auto& p) { return encode_payload(out, page, p); }, *page.payload);
}

}  // namespace kq::protocol
