/*
 * Carries realm messages over a stream as length-prefixed frames: writing encodes, checks the
 * bound and sends prefix and body, and reading takes the same steps in reverse.
 */
#include "kq/transport/realm_frame.h"

#include "kq/base/decode.h"
#include "kq/protocol/frame.h"

namespace kq::transport {

Status write_frame_bytes(const SendStream& stream, ByteView encoded, Deadline deadline) {
  if (encoded.size() > kRealmFrameBound) return decode_failure("frame bound");
  // The cast loses nothing, as the size is at most 4096 here.
  auto prefix = frame_length_prefix(static_cast<std::uint32_t>(encoded.size()));
  KQ_TRY(stream.write_all(prefix, deadline));
  return stream.write_all(encoded, deadline);
}

Status write_realm_frame(const SendStream& stream, const protocol::RealmMessage& message,
                         Deadline deadline) {
  Bytes encoded = KQ_TRY(protocol::encode_legacy_frame(message));
  return write_frame_bytes(stream, encoded, deadline);
}

Result<protocol::RealmMessage> read_realm_frame(const RecvStream& stream, Deadline deadline) {
  Bytes prefix = KQ_TRY(stream.read_exact(4, deadline));
  // Least significant byte first: 01 10 00 00 gives 1 + 0x1000 = 4097, one over the bound.
  std::uint32_t length = std::uint32_t{prefix[0]} | std::uint32_t{prefix[1]} << 8 |
                         std::uint32_t{prefix[2]} << 16 | std::uint32_t{prefix[3]} << 24;
  if (length > kRealmFrameBound) return decode_failure("frame bound");
  Bytes frame = KQ_TRY(stream.read_exact(length, deadline));
  return protocol::decode_frame(frame);
}

}  // namespace kq::transport
