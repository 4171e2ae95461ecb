// The bodies of the legacy kinds of wire versions 1 to 3 that are runs of fields and ground
// poses: kinds 1, 2, 4 to 11, 16, 17 and 19. Each record holds its fields in wire order.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/pose.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

// Two words around two identities. The defaulted comparison covers every member, so a new field
// joins it by itself, while the decoder and encoder must be extended by hand.
struct LegacyKind1 {
  std::uint64_t word_1 = 0;
  Identity identity_1{}, identity_2{};
  std::uint64_t word_2 = 0;
  friend bool operator==(const LegacyKind1&, const LegacyKind1&) = default;
};

// Carries both kinds of scope, the unit scope first.
struct LegacyKind2 {
  UnitScope scope;
  WelcomeScope welcome;
  Identity identity{};
  Pose pose;  // on the ground
  std::uint64_t word = 0;
  friend bool operator==(const LegacyKind2&, const LegacyKind2&) = default;
};

// The two narrow values sit between the words, so 14 bytes (8 + 4 + 2) separate the pose from
// word_2.
struct LegacyKind4 {
  UnitScope scope;
  Pose pose;  // on the ground
  std::uint64_t word_1 = 0;
  std::uint32_t value_32 = 0;
  std::uint16_t value_16 = 0;
  std::uint64_t word_2 = 0;
  friend bool operator==(const LegacyKind4&, const LegacyKind4&) = default;
};

// The identity splits the words: two come before it and one after.
struct LegacyKind5 {
  std::uint64_t word_1 = 0, word_2 = 0;
  Identity identity{};
  std::uint64_t word_3 = 0;
  friend bool operator==(const LegacyKind5&, const LegacyKind5&) = default;
};

// The whole body is one byte, and the decoder accepts any value.
struct LegacyKind6 {
  std::uint8_t value = 0;
  friend bool operator==(const LegacyKind6&, const LegacyKind6&) = default;
};

// Here scope is a WelcomeScope, while in the other records a field of that name is a UnitScope.
struct LegacyKind7 {
  WelcomeScope scope;
  Identity identity{};
  friend bool operator==(const LegacyKind7&, const LegacyKind7&) = default;
};

// Has the same layout as LegacyKind6 but stays a separate type, because the encoder overload is
// chosen by type.
struct LegacyKind8 {
  std::uint8_t value = 0;
  friend bool operator==(const LegacyKind8&, const LegacyKind8&) = default;
};

struct LegacyKind9 {
  std::uint64_t word = 0;
  friend bool operator==(const LegacyKind9&, const LegacyKind9&) = default;
};

// Not a body of its own but one element of LegacyKind10's list, written without a length or tag.
struct DiagnosticEvent {
  UnitScope scope;
  std::uint64_t word_1 = 0, word_2 = 0, word_3 = 0;
  std::uint8_t byte_1 = 0, byte_2 = 0;
  std::uint32_t value = 0;
  friend bool operator==(const DiagnosticEvent&, const DiagnosticEvent&) = default;
};

struct LegacyKind10 {
  std::uint64_t word_0 = 0;
  std::uint8_t status = 0;  // 0 to 3
  // Always five words with no count on the wire, unlike the events, which follow a count byte.
  std::array<std::uint64_t, 5> words{};
  std::vector<DiagnosticEvent> events;  // at most 24
  friend bool operator==(const LegacyKind10&, const LegacyKind10&) = default;
};

// Laid out like LegacyKind1 without the closing word.
struct LegacyKind11 {
  std::uint64_t word = 0;
  Identity identity_1{}, identity_2{};
  friend bool operator==(const LegacyKind11&, const LegacyKind11&) = default;
};

// Both words come before the identity, directly after the scope.
struct LegacyKind16 {
  UnitScope scope;
  std::uint64_t word_1 = 0, word_2 = 0;
  Identity identity{};
  friend bool operator==(const LegacyKind16&, const LegacyKind16&) = default;
};

struct LegacyKind17 {
  std::uint64_t word_1 = 0;
  Identity identity_1{}, identity_2{};
  std::uint64_t word_2 = 0;
  // The capability u16 is always 1 and not stored.
  friend bool operator==(const LegacyKind17&, const LegacyKind17&) = default;
};

// The defaults do not pass the decoder's rules, since first and word_c start at 0. Fill them, and
// copy word_a and word_b from the scope, before encoding a record that is to be read back.
struct LegacyKind19 {
  UnitScope scope;
  std::uint64_t word_a = 0;  // equals scope word 4 (from 0)
  std::uint64_t word_b = 0;  // equals scope word 2
  std::uint64_t first = 0, last = 0;  // 1 <= first <= last
  std::uint64_t word_c = 0;  // not 0
  friend bool operator==(const LegacyKind19&, const LegacyKind19&) = default;
};

// Each decoder expects the cursor at the start of the body, after anything that names the kind,
// and reads just its own fields. None of them tests whether bytes are left over; that is for the
// caller.
Result<LegacyKind1> decode_legacy_kind1(WireCursor& cursor);
Result<LegacyKind2> decode_legacy_kind2(WireCursor& cursor);
Result<LegacyKind4> decode_legacy_kind4(WireCursor& cursor);
Result<LegacyKind5> decode_legacy_kind5(WireCursor& cursor);
Result<LegacyKind6> decode_legacy_kind6(WireCursor& cursor);
Result<LegacyKind7> decode_legacy_kind7(WireCursor& cursor);
Result<LegacyKind8> decode_legacy_kind8(WireCursor& cursor);
Result<LegacyKind9> decode_legacy_kind9(WireCursor& cursor);
// "diagnostic status", "diagnostic event bound".
Result<LegacyKind10> decode_legacy_kind10(WireCursor& cursor);
Result<LegacyKind11> decode_legacy_kind11(WireCursor& cursor);
Result<LegacyKind16> decode_legacy_kind16(WireCursor& cursor);
Result<LegacyKind17> decode_legacy_kind17(WireCursor& cursor);  // "recovery capability"
Result<LegacyKind19> decode_legacy_kind19(WireCursor& cursor);  // "retired scope/range"

// The overloads append to out and do not clear it or write the kind. All but the one for
// LegacyKind10 return ok whatever the record holds; the shared Status result lets a caller treat
// them alike.
Status encode_legacy_body(Bytes& out, const LegacyKind1& body);
Status encode_legacy_body(Bytes& out, const LegacyKind2& body);
Status encode_legacy_body(Bytes& out, const LegacyKind4& body);
Status encode_legacy_body(Bytes& out, const LegacyKind5& body);
Status encode_legacy_body(Bytes& out, const LegacyKind6& body);
Status encode_legacy_body(Bytes& out, const LegacyKind7& body);
Status encode_legacy_body(Bytes& out, const LegacyKind8& body);
Status encode_legacy_body(Bytes& out, const LegacyKind9& body);
// More than 24 events are refused with "diagnostic event bound".
Status encode_legacy_body(Bytes& out, const LegacyKind10& body);
Status encode_legacy_body(Bytes& out, const LegacyKind11& body);
Status encode_legacy_body(Bytes& out, const LegacyKind16& body);
Status encode_legacy_body(Bytes& out, const LegacyKind17& body);
Status encode_legacy_body(Bytes& out, const LegacyKind19& body);

}  // namespace kq::protocol
