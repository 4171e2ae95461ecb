/*
 * Reads and writes what stands at the front of a command: an optional life envelope, the kind and
 * the principal. The peeking functions work on a copy of the cursor, so a dispatcher can choose a
 * codec and let it read the same bytes again.
 */
#include "kq/protocol/command_head.h"

#include <limits>

#include "kq/base/decode.h"

namespace kq::protocol {

Result<std::uint16_t> peek_command_kind(const WireCursor& cursor) {
  // The first test keeps position + 2 from wrapping: at the maximum less 1 the sum would be 0 and
  // pass the size test.
  if (cursor.position > std::numeric_limits<std::uint64_t>::max() - 2 ||
      cursor.position + 2 > cursor.frame.size())
    return decode_failure("command codec");
  WireCursor peek = cursor;
  return read_wire_u16(peek);
}

// Without the marker the result is an empty optional and the cursor stays put. With it, reading
// goes on in a copy that is stored back only on success, past marker and life but still before the
// kind.
Result<std::optional<std::uint64_t>> decode_physical_life_envelope(WireCursor& cursor) {
  const std::uint16_t first = KQ_TRY(peek_command_kind(cursor));
  if (first != kLifeEnvelopeMarker) return std::optional<std::uint64_t>{};
  WireCursor read = cursor;
  read.position += 2;
  const std::uint64_t life = KQ_TRY(read_wire_u64(read));
  if (life == 0) return decode_failure("physical life envelope");
  const std::uint16_t kind = KQ_TRY(peek_command_kind(read));
  // Refuses a life around a control command and an envelope inside an envelope.
  if (kind == 3 || kind == kLifeEnvelopeMarker) return decode_failure("physical life envelope");
  cursor = read;
  return std::optional<std::uint64_t>{life};
}

Result<std::uint16_t> peek_command_head(const WireCursor& cursor) {
  WireCursor peek = cursor;
  KQ_TRY(decode_physical_life_envelope(peek));
  return peek_command_kind(peek);
}

Result<CommandPrincipal> decode_command_principal(WireCursor& cursor) {
  CommandPrincipal principal;
  for (std::uint64_t& word : principal.words) word = KQ_TRY(read_wire_u64(cursor));
  // A second loop, so that a short frame fails as a read before any zero word is judged.
  for (std::uint64_t word : principal.words)
    if (word == 0) return decode_failure("command principal");
  return principal;
}

void encode_command_principal(Bytes& out, const CommandPrincipal& principal) {
  for (std::uint64_t word : principal.words) write_wire_u64(out, word);
}

// On a wrong kind the cursor has already moved past it, and the error carries the caller's text.
Result<std::optional<std::uint64_t>> decode_command_kind(WireCursor& cursor, std::uint16_t kind,
                                                         std::string_view wrong_kind) {
  const std::optional<std::uint64_t> life = KQ_TRY(decode_physical_life_envelope(cursor));
  const std::uint16_t read = KQ_TRY(read_wire_u16(cursor));
  if (read != kind) return decode_failure(wrong_kind);
  return life;
}

// A life that is set must not be 0, since the decoder refuses it.
void encode_command_kind(Bytes& out, std::optional<std::uint64_t> life, std::uint16_t kind) {
  if (life) {
    write_wire_u16(out, kLifeEnvelopeMarker);
    write_wire_u64(out, *life);
  }
  write_wire_u16(out, kind);
}

}  // namespace kq::protocol
