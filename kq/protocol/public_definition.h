// The public heading (a facing word that stands alone, with its own off-the-ground bit), the
// public definition that describes one actor to everyone, the public actor message (tag 30)
// and legacy kind 12, which carries one definition.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/pose.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct PublicHeading {
  std::uint32_t heading = 0;
  Posture posture;  // offer_flag as packed
  bool off_ground = false;
  friend bool operator==(const PublicHeading&, const PublicHeading&) = default;
};

struct PublicDefinition {
  std::array<std::uint64_t, 6> words{};   // definition words 1 to 6
  std::array<std::uint32_t, 3> values{};  // definition values 1 to 3
  PublicHeading heading;
  std::uint64_t word_7 = 0;
  std::optional<std::uint8_t> number;  // 65535 on the wire when absent
  friend bool operator==(const PublicDefinition&, const PublicDefinition&) = default;
};

struct PublicActor {  // tag 30
  std::array<std::uint64_t, 4> words{};      // actor words 1 to 4, non-zero
  std::vector<PublicDefinition> definitions;  // at most 2, ascending by word 1
  friend bool operator==(const PublicActor&, const PublicActor&) = default;
};

struct LegacyKind12 {  // wire version 2
  PublicDefinition definition;
  friend bool operator==(const LegacyKind12&, const LegacyKind12&) = default;
};

Result<PublicHeading> decode_public_heading(WireCursor& cursor);  // "public heading"
// Writes 0xFFFFFFFF for a heading that the decoder would refuse.
void encode_public_heading(Bytes& out, const PublicHeading& heading);
Result<PublicDefinition> decode_public_definition(WireCursor& cursor);  // "public definition"
void encode_public_definition(Bytes& out, const PublicDefinition& definition);

// "public scope/count", "public actor scope/order".
Result<PublicActor> decode_public_actor(WireCursor& cursor);
// Refuses more than two definitions with "public scope/count".
Status encode_public_actor(Bytes& out, const PublicActor& actor);

Result<LegacyKind12> decode_legacy_kind12(WireCursor& cursor);
Status encode_legacy_body(Bytes& out, const LegacyKind12& body);

}  // namespace kq::protocol
