// Realm frames on a QUIC stream: each frame preceded by its length as an unsigned 32-bit
// little-endian number, at most 4096.
#pragma once

#include <array>
#include <cstdint>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/realm_message.h"
#include "kq/transport/connection.h"

namespace kq::transport {

inline constexpr std::uint32_t kRealmFrameBound = 4096;

// The 4 bytes that precede a frame of `length` bytes on the stream.
inline std::array<std::uint8_t, 4> frame_length_prefix(std::uint32_t length) {
  return {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
}

// Writes the length and then the encoded frame, all of both; an encoding over the bound fails
// with the decode error "frame bound" before anything is sent. The stream stays open.
Status write_frame_bytes(const SendStream& stream, ByteView encoded, Deadline deadline);

// Encodes the message as its frame and writes it as write_frame_bytes does.
Status write_realm_frame(const SendStream& stream, const protocol::RealmMessage& message,
                         Deadline deadline);

// Reads the 4 length bytes, refuses a length over the bound ("frame bound") before reading any
// body byte, reads exactly that many bytes into a buffer of that size and decodes them. Bytes
// after the frame stay unread.
Result<protocol::RealmMessage> read_realm_frame(const RecvStream& stream, Deadline deadline);

}  // namespace kq::transport
