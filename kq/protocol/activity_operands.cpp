/*
 * Turns activity command frames into one record and back, and holds the operand rules for each
 * activity. Decoding reads the envelope, kind, principal and activity, then the fields of that
 * kind, and applies the rules once those fields are read, so a frame cut short is reported before
 * bad operands. Encoding works backwards: the activity, selection and reserve decide the layout.
 * It tests whether a layout can hold the record and leaves the finer operand rules to the decoder.
 */
#include "kq/protocol/activity_operands.h"

#include "kq/base/decode.h"

namespace kq::protocol {
namespace {

constexpr std::uint16_t kActivityKind = 4;
constexpr std::uint16_t kSelectedKind = 9;
constexpr std::uint16_t kConsumptionKind = 10;

// The code needs only to be non-zero here: code 2 passes, although find_activity_code refuses it.
bool general_rule(const ActivityOriginal& o) {
  return o.first_word != 0 && o.activity_code != 0 && o.second_word != 0 && o.third_word != 0 &&
         o.fourth_word == 0;
}

// The bound is exclusive: with 106 in the principal's last word, 105 passes and 106 fails.
bool fourth_word_rule(const ActivityOriginal& o) {
  return o.first_word == 0 && o.activity_code == 0 && o.second_word == 0 && o.third_word == 0 &&
         o.fourth_word != 0 && o.fourth_word < o.principal.words[5];
}

bool code_rule(const ActivityOriginal& o) {
  return o.first_word == 0 && find_activity_code(o.activity_code) && o.second_word != 0 &&
         o.third_word == 0 && o.fourth_word == 0;
}

bool full_selection(const std::optional<WordPair>& s) {
  return s && s->word_a != 0 && s->word_b != 0;
}

// Activities 4 to 6 carry operands. The gap at 11 to 13 belongs to kind 4.
bool is_consumption_activity(std::uint8_t a) { return (a >= 4 && a <= 10) || a == 14 || a == 15; }

// The activities of kind 10 that carry no operands (or, for 14, the read operands).
bool is_empty_activity(std::uint8_t a) { return (a >= 7 && a <= 10) || a == 14 || a == 15; }

// The default stands for 15, since check_kind10 has turned away other activities before it asks
// for a text.
const char* empty_activity_text(std::uint8_t a) {
  switch (a) {
    case 7: return "rest operands";
    case 8: return "drink operands";
    case 9: return "water operands";
    case 10: return "pick operands";
    case 14: return "read operands";
    default: return "write operands";
  }
}

Status check_kind4(const ActivityOriginal& o) {
  bool valid = false;
  switch (o.activity) {
    case 0:
    case 11:
    case 12:
    case 13: valid = general_rule(o); break;
    case 1: valid = fourth_word_rule(o); break;
    case 2:
    case 3: valid = code_rule(o); break;
    // Consumption activities and unknown numbers end here and stay invalid, even with operands
    // that meet general_rule.
    default: break;
  }
  if (!valid) return decode_failure("activity operands");
  return ok();
}

// Takes the record by mutable reference because an empty selection is normalised here.
Status check_kind10(ActivityOriginal& o) {
  const std::uint8_t a = o.activity;
  if (!is_consumption_activity(a)) return decode_failure("consumption operands");
  if (a <= 6) {
    // Activities 4 to 6 need a third word and both selection words; a reserve may accompany
    // activity 4 alone.
    if (o.third_word == 0 || !full_selection(o.selection) || (o.reserve && a != 4))
      return decode_failure("consumption operands");
    return ok();
  }
  if (is_read_activity_with_operands(o)) return ok();
  const bool no_selection = !o.selection || (o.selection->word_a == 0 && o.selection->word_b == 0);
  if (o.third_word == 0 && no_selection && !o.reserve) {
    // The decoder stores a selection even when both words are zero. Dropping it lets the record
    // encode again, because fits_consumption_layout counts a present selection as non-empty,
    // whatever its words.
    o.selection.reset();
    return ok();
  }
  return decode_failure(empty_activity_text(a));
}

bool fits_consumption_layout(const ActivityOriginal& o) {
  const std::uint8_t a = o.activity;
  // Kind 10 has no room for these words, so a non-zero one would be lost on the wire.
  if (o.first_word != 0 || o.activity_code != 0 || o.second_word != 0 || o.fourth_word != 0)
    return false;
  if (o.reserve && a != 4) return false;
  if (is_empty_activity(a)) {
    const bool empty = !o.selection && o.third_word == 0;
    const bool read = a == 14 && full_selection(o.selection) && o.third_word != 0 && !o.reserve;
    return empty || read;
  }
  return o.selection.has_value() || o.third_word != 0;
}

}  // namespace

bool find_activity_code(std::uint16_t code) {
  return code >= 1 && code <= 15 && code != 2 && code != 6;
}

bool is_read_activity_with_operands(const ActivityOriginal& o) {
  // Kind 10 decoding leaves the last four fields at zero, so those tests matter for records built
  // in memory.
  return o.activity == 14 && full_selection(o.selection) && o.third_word != 0 && !o.reserve &&
         o.first_word == 0 && o.activity_code == 0 && o.second_word == 0 && o.fourth_word == 0;
}

Result<ActivityOriginal> decode_activity_original(WireCursor& cursor) {
  ActivityOriginal o;
  o.life = KQ_TRY(decode_physical_life_envelope(cursor));
  const std::uint16_t kind = KQ_TRY(read_wire_u16(cursor));
  // Kind 0, the encoder's mark for a record without a layout, is refused here, before the
  // principal is read.
  if (kind != kActivityKind && kind != kSelectedKind && kind != kConsumptionKind)
    return decode_failure("activity codec");
  o.principal = KQ_TRY(decode_command_principal(cursor));
  o.activity = KQ_TRY(read_wire_u8(cursor));
  if (kind == kConsumptionKind) {
    o.third_word = KQ_TRY(read_wire_u64(cursor));
    WordPair selection;
    selection.word_a = KQ_TRY(read_wire_u64(cursor));
    selection.word_b = KQ_TRY(read_wire_u64(cursor));
    o.selection = selection;
    o.reserve = KQ_TRY(decode_reserve_original_identity(cursor));
    KQ_TRY(check_kind10(o));
    return o;
  }
  o.first_word = KQ_TRY(read_wire_u64(cursor));
  o.activity_code = KQ_TRY(read_wire_u16(cursor));
  o.second_word = KQ_TRY(read_wire_u64(cursor));
  o.third_word = KQ_TRY(read_wire_u64(cursor));
  o.fourth_word = KQ_TRY(read_wire_u64(cursor));
  if (kind == kSelectedKind) {
    WordPair selection;
    selection.word_a = KQ_TRY(read_wire_u64(cursor));
    selection.word_b = KQ_TRY(read_wire_u64(cursor));
    o.selection = selection;
    // Kind 9 accepts activity 0 alone, and a bad selection is reported ahead of a breach of
    // general_rule.
    if (o.activity != 0 || !full_selection(o.selection))
      return decode_failure("selected activity operands");
    if (!general_rule(o)) return decode_failure("activity operands");
    return o;
  }
  KQ_TRY(check_kind4(o));
  return o;
}

void encode_activity_original(Bytes& out, const ActivityOriginal& o) {
  // The envelope goes out before the layout is chosen, so a record that fits none still keeps it.
  if (o.life) {
    write_wire_u16(out, kLifeEnvelopeMarker);
    write_wire_u64(out, *o.life);
  }
  if (is_consumption_activity(o.activity)) {
    if (!fits_consumption_layout(o)) {
      write_wire_u16(out, 0);
      return;
    }
    write_wire_u16(out, kConsumptionKind);
    encode_command_principal(out, o.principal);
    out.push_back(o.activity);
    write_wire_u64(out, o.third_word);
    // An absent selection or reserve becomes two zero words, which keeps the frame length fixed.
    write_wire_u64(out, o.selection ? o.selection->word_a : 0);
    write_wire_u64(out, o.selection ? o.selection->word_b : 0);
    write_wire_u64(out, o.reserve ? o.reserve->word_a : 0);
    write_wire_u64(out, o.reserve ? o.reserve->word_b : 0);
    return;
  }
  // Kinds 4 and 9 have no reserve field.
  if (o.reserve) {
    write_wire_u16(out, 0);
    return;
  }
  write_wire_u16(out, o.selection ? kSelectedKind : kActivityKind);
  encode_command_principal(out, o.principal);
  out.push_back(o.activity);
  write_wire_u64(out, o.first_word);
  write_wire_u16(out, o.activity_code);
  write_wire_u64(out, o.second_word);
  write_wire_u64(out, o.third_word);
  write_wire_u64(out, o.fourth_word);
  if (o.selection) {
    write_wire_u64(out, o.selection->word_a);
    write_wire_u64(out, o.selection->word_b);
  }
}

}  // namespace kq::protocol
