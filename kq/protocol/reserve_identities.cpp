/*
 * Moves three small records between wire bytes and optional or bool values, refusing byte patterns
 * outside each record's rules. A failed read or a broken rule returns at once. The cursor advances
 * field by field, so a refusal can leave it past the start of the record.
 */
#include "kq/protocol/reserve_identities.h"

#include "kq/base/decode.h"

namespace kq::protocol {

Result<std::optional<WordPair>> decode_reserve_original_identity(WireCursor& cursor) {
  WordPair pair;
  pair.word_a = KQ_TRY(read_wire_u64(cursor));
  pair.word_b = KQ_TRY(read_wire_u64(cursor));
  // Both words are read before either is judged, so an absent identity still takes 16 bytes.
  if (pair.word_a == 0 && pair.word_b == 0) return std::optional<WordPair>{};
  if (pair.word_a == 0 || pair.word_b == 0) return decode_failure("reserve original identity");
  return std::optional<WordPair>{pair};
}

Result<bool> decode_consumption_presence(WireCursor& cursor) {
  const std::uint8_t byte = KQ_TRY(read_wire_u8(cursor));
  if (byte > 1) return decode_failure("consumption presence");
  return byte == 1;
}

Result<std::optional<CalendarDisclosure>> decode_calendar_disclosure(WireCursor& cursor) {
  const std::uint8_t presence = KQ_TRY(read_wire_u8(cursor));
  if (presence > 1) return decode_failure("calendar disclosure presence");
  if (presence == 0) return std::optional<CalendarDisclosure>{};
  CalendarDisclosure disclosure;
  disclosure.word_a = KQ_TRY(read_wire_u64(cursor));
  disclosure.identity_word = KQ_TRY(read_wire_u64(cursor));
  // Only identity_word has to be non-zero; word_a may be 0, so the words 0 and 5 decode as
  // present.
  if (disclosure.identity_word == 0) return decode_failure("calendar disclosure identity");
  return std::optional<CalendarDisclosure>{disclosure};
}

void encode_calendar_disclosure(Bytes& out, const std::optional<CalendarDisclosure>& disclosure) {
  out.push_back(disclosure ? 1 : 0);
  if (!disclosure) return;
  write_wire_u64(out, disclosure->word_a);
  write_wire_u64(out, disclosure->identity_word);
}

}  // namespace kq::protocol
