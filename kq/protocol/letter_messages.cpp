/*
 * Reads and writes the letter command and its terminal as flat byte sequences. The decoders take
 * the fields in wire order and then run the matching check, so a decoded value already obeys the
 * rules. The encoders write the same order without checking, so code that fills a struct by hand
 * has to call the check itself.
 */
#include "kq/protocol/letter_messages.h"

#include "kq/base/decode.h"
#include "kq/protocol/units.h"

namespace kq::protocol {
// Modes 0 and 1 need a zero unit word. Mode 2 needs a player unit that differs from the third
// principal word: with 5 there, unit 28 passes and unit 5 fails. The three other words must be
// nonzero in each mode.
Status check_letter_operands(const LetterOriginal& o) {
  bool valid = o.word_a != 0 && o.word_b != 0 && o.word_c != 0;
  if (o.mode <= 1)
    valid = valid && o.unit_word == 0;
  else if (o.mode == 2)
    valid = valid && is_player_unit(o.unit_word) && o.unit_word != o.principal.words[2];
  else
    valid = false;
  if (!valid) return decode_failure("letter operands");
  return ok();
}

Result<LetterOriginal> decode_letter_original(WireCursor& cursor) {
  LetterOriginal o;
  o.life = KQ_TRY(decode_command_kind(cursor, kLetterCommandKind, "letter original codec"));
  o.principal = KQ_TRY(decode_command_principal(cursor));
  o.mode = KQ_TRY(read_wire_u8(cursor));
  o.word_a = KQ_TRY(read_wire_u64(cursor));
  o.word_b = KQ_TRY(read_wire_u64(cursor));
  o.word_c = KQ_TRY(read_wire_u64(cursor));
  o.unit_word = KQ_TRY(read_wire_u64(cursor));
  KQ_TRY(check_letter_operands(o));
  return o;
}

void encode_letter_original(Bytes& out, const LetterOriginal& o) {
  encode_command_kind(out, o.life, kLetterCommandKind);
  encode_command_principal(out, o.principal);
  out.push_back(o.mode);
  // This order must match the reads in decode_letter_original. All four are u64, so a swap would
  // still decode but put values in the wrong fields.
  for (std::uint64_t word : {o.word_a, o.word_b, o.word_c, o.unit_word}) write_wire_u64(out, word);
}

// An unknown outcome or a zero first_word leaves valid false. second_word has no rule, and the
// operands of the original are not checked again here.
Status check_letter_terminal(const LetterTerminal& t) {
  const bool rest_zero = t.third_word == 0 && t.fourth_word == 0;
  bool valid = false;
  if (t.first_word != 0) {
    switch (t.outcome) {
      case 0:
        // The third word must exceed the word_b of the original: with word_b 10, 11 passes and 10
        // fails.
        valid = t.reason == 0 && t.third_word > t.original.word_b && t.fourth_word != 0;
        break;
      case 1:
        valid = (t.reason == 0 || t.reason == 7) && rest_zero;
        break;
      case 2:
        valid = t.reason == 0 && rest_zero;
        break;
      case 3:
        valid = (t.reason == 2 || t.reason == 6 || t.reason == 8 || t.reason == 9 ||
                 t.reason == 12 || t.reason == 18 || t.reason == 33) &&
                rest_zero;
        break;
      default:
        break;
    }
  }
  if (!valid) return decode_failure("letter terminal");
  return ok();
}

Result<LetterTerminal> decode_letter_terminal(WireCursor& cursor) {
  LetterTerminal t;
  t.original = KQ_TRY(decode_letter_original(cursor));
  t.outcome = KQ_TRY(read_wire_u8(cursor));
  t.reason = KQ_TRY(read_wire_u8(cursor));
  t.first_word = KQ_TRY(read_wire_u64(cursor));
  t.second_word = KQ_TRY(read_wire_u64(cursor));
  t.third_word = KQ_TRY(read_wire_u64(cursor));
  t.fourth_word = KQ_TRY(read_wire_u64(cursor));
  // The check has to wait until here because it compares a terminal word with the original.
  KQ_TRY(check_letter_terminal(t));
  return t;
}

void encode_letter_terminal(Bytes& out, const LetterTerminal& t) {
  encode_letter_original(out, t.original);
  out.push_back(t.outcome);
  out.push_back(t.reason);
  for (std::uint64_t word : {t.first_word, t.second_word, t.third_word, t.fourth_word})
    write_wire_u64(out, word);
}

}  // namespace kq::protocol
