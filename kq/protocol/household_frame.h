// The version-8 message frame: the tag byte behind the six-byte header, which RealmMessage
// variant each tag decodes into, and the encoder that writes a whole version-8 frame.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/realm_message.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

// What encode_frame returns instead of a frame: the decode error of the body encoder that
// refused the message, and the message's tag.
struct FrameRefusal {
  Error refusal;
  std::uint8_t tag = 0;

  // "tag ", the tag in decimal, ": " and the refusal's text.
  std::string text() const;
};

// Reads the tag and the body from a cursor at offset 6 of a version-8 frame. On success the
// cursor stands behind the body; trailing bytes are the caller's to refuse. Tags that carry no
// message fail with "household tag".
Result<RealmMessage> decode_household_frame(WireCursor& cursor);

// Writes the whole frame of a version-8 message: "VLV4", u16 8, the tag and the body. Refuses
// (and writes nothing) a message that its body encoder refuses, a message whose body has no
// codec yet, a legacy message ("not a version-8 message") and a frame over 4096 bytes
// ("frame bound").
std::expected<Bytes, FrameRefusal> encode_frame(const RealmMessage& message);

}  // namespace kq::protocol
