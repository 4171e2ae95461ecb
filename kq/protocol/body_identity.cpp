/*
 * Reads and writes a body identity as two 64-bit words, unit first; zero words are refused on
 * decoding, while encoding appends them unchecked.
 */
#include "kq/protocol/body_identity.h"

#include "kq/base/decode.h"

namespace kq::protocol {

Result<BodyIdentity> decode_body_identity(WireCursor& cursor) {
  BodyIdentity body;
  body.unit = KQ_TRY(read_wire_u64(cursor));
  body.word = KQ_TRY(read_wire_u64(cursor));
  if (body.unit == 0 || body.word == 0) return decode_failure("body identity");
  return body;
}

void encode_body_identity(Bytes& out, const BodyIdentity& body) {
  write_wire_u64(out, body.unit);
  write_wire_u64(out, body.word);
}

}  // namespace kq::protocol
