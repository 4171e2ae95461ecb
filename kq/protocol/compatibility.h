// The compatibility exchange of the realm protocol: the request (tag 48) that carries a nonce
// and the reply (tag 49) that repeats it and, when the server accepts the release, describes
// the release as the server knows it. Beside it: the realm gate (the one legacy message of wire
// version 4, kind 20) and the voice capability check of the capability messages.
//
// A probe sends and checks one exchange with the frame entry points of "kq/protocol/frame.h":
//
//   kq::Bytes frame = KQ_TRY(encode_legacy_frame(
//       RealmMessage{CompatibilityMessage::request(nonce)}));          // 15 bytes
//   RealmMessage reply = KQ_TRY(decode_frame(received));
//   const auto* got = std::get_if<CompatibilityMessage>(&reply);
//   bool compatible = got && *got == CompatibilityMessage::reply(nonce, expected_tuple);
#pragma once

#include <cstdint>
#include <optional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

inline constexpr std::uint8_t kCompatibilityRequestTag = 48;
inline constexpr std::uint8_t kCompatibilityReplyTag = 49;
// The only `wire` and `profile` a reply's tuple may carry.
inline constexpr std::uint16_t kCompatibilityWire = 6;
inline constexpr std::uint16_t kCompatibilityProfile = 5;

// The release as the realm server knows it.
struct CompatibilityTuple {
  std::uint64_t world = 0;  // never 0
  Identity realm_namespace{};
  Identity content_identity{};
  std::uint16_t wire = kCompatibilityWire;
  std::uint16_t profile = kCompatibilityProfile;

  // Equal in all five fields.
  friend bool operator==(const CompatibilityTuple&, const CompatibilityTuple&) = default;
};

enum class CompatibilityStatus : std::uint8_t {
  request,              // tag 48
  reply_without_tuple,  // tag 49, status byte 0: the server does not accept the release
  reply_with_tuple,     // tag 49, status byte 1
};

// One variant of RealmMessage for both tags.
struct CompatibilityMessage {
  std::uint64_t nonce = 0;  // never 0
  CompatibilityStatus status = CompatibilityStatus::request;
  std::optional<CompatibilityTuple> tuple;  // present exactly with reply_with_tuple

  static CompatibilityMessage request(std::uint64_t nonce);
  static CompatibilityMessage reply(std::uint64_t nonce);  // without tuple
  static CompatibilityMessage reply(std::uint64_t nonce, const CompatibilityTuple& tuple);

  // The tag the message travels under: 48 for a request, 49 for a reply.
  std::uint8_t tag() const;

  // Both requests with the same nonce, or both replies with the same nonce and status and,
  // with a tuple, tuples equal in all five fields.
  friend bool operator==(const CompatibilityMessage& a, const CompatibilityMessage& b);
};

// Reads the body behind tag 48 or 49 (the dispatcher has read the tag). Fails with
// "compatibility nonce", "compatibility status", "compatibility tuple" or a cursor error.
Result<CompatibilityMessage> decode_compatibility(std::uint8_t tag, WireCursor& cursor);

// Appends the tag byte and the body. A message that no decoder could produce (nonce 0, a tuple
// present or absent against its status, a tuple breaking its rules) is refused with the
// decoder's phrase for it, and nothing is appended.
Status encode_compatibility(const CompatibilityMessage& message, Bytes& out);

// Legacy kind 20 (wire version 4): 17 bytes.
struct RealmGate {
  std::uint8_t gate_code = 30;   // 30 or 31
  std::uint64_t gate_value = 0;  // not 0 with code 31; below a non-zero limit
  std::uint64_t gate_limit = 0;  // 0: no limit
  friend bool operator==(const RealmGate&, const RealmGate&) = default;
};

// Reads the body behind the kind byte; a gate that breaks one of its rules fails with
// "realm gate".
Result<RealmGate> decode_realm_gate(WireCursor& cursor);
// Appends the 17-byte body; a gate that breaks its rules is refused with "realm gate" and
// nothing is appended.
Status encode_realm_gate(const RealmGate& gate, Bytes& out);

struct VoiceCapability {
  std::uint16_t voice_version = 0;  // 0 or 2
  Identity voice_namespace{};       // all zero exactly when the version is 0
  friend bool operator==(const VoiceCapability&, const VoiceCapability&) = default;
};

// The voice part of a capability message, or "capability voice version/namespace".
Result<VoiceCapability> check_voice_capability(std::uint16_t voice_version,
                                               const Identity& voice_namespace);

}  // namespace kq::protocol
