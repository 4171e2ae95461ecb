// The voice message (tag 53) in five kinds: the desired voice policy with its peer
// restrictions, the connection data of the voice service (endpoint and token), the report that
// voice is unavailable, the track routes, and an applied policy. The token is a secret: it is
// held as SecretText and never quoted by an error text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/secret_text.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

inline constexpr std::uint8_t kVoiceTag = 53;

struct VoiceScope {
  Bytes16 delivery_id{};
  std::array<std::uint64_t, 9> scope_words{};
  std::uint64_t delivery_number = 0;
  friend bool operator==(const VoiceScope&, const VoiceScope&) = default;
};

struct MediaIdentity {
  Bytes16 media_id_1{};
  Bytes16 media_id_2{};
  std::uint64_t media_number = 0;
  friend bool operator==(const MediaIdentity&, const MediaIdentity&) = default;
};

enum class RestrictionKind : std::uint8_t { first = 1, second = 2 };

struct PeerRestriction {
  Identity peer{};
  RestrictionKind kind = RestrictionKind::first;
  friend bool operator==(const PeerRestriction&, const PeerRestriction&) = default;
};

struct PeerPolicy {
  std::uint64_t serial = 0;
  Identity identity{};
  std::vector<PeerRestriction> restrictions;  // at most 64, peers strictly ascending
  friend bool operator==(const PeerPolicy&, const PeerPolicy&) = default;
};

struct VoiceAcoustic {
  std::int16_t acoustic_1 = 0;   // 0 to 32767
  std::int16_t acoustic_2 = 0;   // not -32768
  std::uint16_t acoustic_3 = 80; // 80 to 20000
  friend bool operator==(const VoiceAcoustic&, const VoiceAcoustic&) = default;
};

struct TrackRoute {
  std::uint64_t track_number = 0;
  std::string track_name;  // 1 to 64 of letters, digits and "_"
  Identity peer{};
  VoiceAcoustic acoustic;
  friend bool operator==(const TrackRoute&, const TrackRoute&) = default;
};

struct VoicePolicy {  // kind 0
  std::uint64_t desired_revision = 0;
  UnitScope unit_scope;
  std::array<std::uint64_t, 2> scope_extra{};
  bool enabled = false;
  PeerPolicy policy;
  friend bool operator==(const VoicePolicy&, const VoicePolicy&) = default;
};
struct VoiceConnection {  // kind 1
  VoiceScope scope;
  MediaIdentity media;
  std::string endpoint;  // "wss://" and a secure web address
  SecretText token;      // three dot-separated base64url parts
  friend bool operator==(const VoiceConnection&, const VoiceConnection&) = default;
};
struct VoiceUnavailable {  // kind 2
  VoiceScope scope;
  std::uint8_t reason = 0;  // 0 to 5
  friend bool operator==(const VoiceUnavailable&, const VoiceUnavailable&) = default;
};
struct VoiceRoutes {  // kind 3
  VoiceScope scope;
  MediaIdentity media;
  std::vector<TrackRoute> routes;  // at most 32, no shared number, name or peer
  friend bool operator==(const VoiceRoutes&, const VoiceRoutes&) = default;
};
struct VoiceAppliedPolicy {  // kind 4
  VoiceScope scope;
  MediaIdentity media;
  std::uint64_t applied_word_1 = 0, applied_word_2 = 0;
  Identity applied_identity_1{}, applied_identity_2{};
  std::uint64_t applied_word_3 = 0;
  friend bool operator==(const VoiceAppliedPolicy&, const VoiceAppliedPolicy&) = default;
};

struct VoiceMessage {
  std::variant<VoicePolicy, VoiceConnection, VoiceUnavailable, VoiceRoutes, VoiceAppliedPolicy>
      body;
  friend bool operator==(const VoiceMessage&, const VoiceMessage&) = default;
};

// True when some dot-separated piece of a token is empty or holds a byte other than a letter,
// a digit, "_" or "-".
bool has_bad_token_segment(std::string_view token);

Result<VoiceMessage> decode_voice(WireCursor& cursor);
// Appends the tag, the schema, the kind and the payload. Lists and texts longer than the
// decoder takes are refused with the decoder's phrase rather than written with a wrapped count.
Status encode_voice(Bytes& out, const VoiceMessage& message);

}  // namespace kq::protocol
