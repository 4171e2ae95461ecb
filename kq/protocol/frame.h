// The realm frame envelope and the protocol's two entry points.
//
// A frame is at most 4096 bytes: the magic "VLV4", a u16 little-endian wire version, then a
// legacy kind byte and its body (wire versions 1 to 4) or a tag byte and a version-8 body
// (wire version 8). The body ends where its last field ends, and so must the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/realm_message.h"

namespace kq::protocol {

inline constexpr std::size_t kFrameBound = 4096;
inline constexpr std::uint16_t kVersion8 = 8;

// The room an encoder gives a frame before writing it: almost every frame fits, so its buffer
// is sized once rather than grown field by field.
inline constexpr std::size_t kFrameReserve = 1024;

// The result of a body decoder as a message, built in place.
template <class T>
Result<RealmMessage> as_realm_message(Result<T>&& body) {
  if (!body) return std::unexpected(std::move(body).error());
  return Result<RealmMessage>(std::in_place, std::in_place_type<T>, std::move(*body));
}

// Appends the magic and the wire version: the first six bytes of every frame.
void append_frame_header(Bytes& out, std::uint16_t wire_version);

// Decodes one whole frame, or fails with the first decode error: "frame bound",
// "truncated frame", "wire version", "wire version/tag", "trailing frame bytes" or a body
// decoder's phrase.
Result<RealmMessage> decode_frame(ByteView frame);

// Encodes any message as a whole frame. A version-8 message goes through encode_frame; its
// refusal comes back as "validated household message: tag N: <reason>". A legacy body is written
// as it stands, except that a realm gate breaking its rules, or a list longer than its decoder
// takes, is refused with the decoder's phrase.
Result<Bytes> encode_legacy_frame(const RealmMessage& message);

// The frame of a version-8 message, refused as encode_legacy_frame refuses it.
Result<Bytes> encode_validated_frame(const RealmMessage& message);

}  // namespace kq::protocol
