// The capability message: tag 51 carries a capability alone, tag 52 adds the voice capability
// and an admission version. The direction is kept in the record by the voice part's presence.
#pragma once

#include <cstdint>
#include <optional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/compatibility.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

inline constexpr std::uint8_t kCapabilityTag = 51;
inline constexpr std::uint8_t kCapabilityWithVoiceTag = 52;

struct CapabilityMessage {
  Bytes16 capability_id{};  // not all zero
  std::uint64_t capability_word = 0;  // non-zero
  Identity first_block{};
  Identity second_block{};
  std::optional<VoiceCapability> voice;  // present exactly under tag 52

  std::uint8_t tag() const { return voice ? kCapabilityWithVoiceTag : kCapabilityTag; }
  friend bool operator==(const CapabilityMessage&, const CapabilityMessage&) = default;
};

// The body behind tag 51 or 52: "capability schema", "capability identity",
// "capability direction", "capability voice version/namespace", "capability admission version".
Result<CapabilityMessage> decode_capability(std::uint8_t tag, WireCursor& cursor);
// Appends the tag byte and the body unchecked.
void encode_capability(Bytes& out, const CapabilityMessage& message);

}  // namespace kq::protocol
