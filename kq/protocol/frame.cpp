#include "kq/protocol/frame.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "kq/base/decode.h"
#include "kq/protocol/household_frame.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'V', 'L', 'V', '4'};

// Legacy variants 51 to 70 in declaration order: the kind byte and wire version each is
// written with, and the refusal while its body has no codec.
struct LegacyEntry {
  std::uint8_t kind;
  std::uint16_t wire_version;
  std::string_view unsupported;
};

constexpr LegacyEntry kLegacy[] = {
    {17, 3, "legacy kind 17 not supported yet"}, {18, 3, "legacy kind 18 not supported yet"},
    {19, 3, "legacy kind 19 not supported yet"}, {11, 2, "legacy kind 11 not supported yet"},
    {12, 2, "legacy kind 12 not supported yet"}, {13, 2, "legacy kind 13 not supported yet"},
    {14, 2, "legacy kind 14 not supported yet"}, {15, 2, "legacy kind 15 not supported yet"},
    {16, 2, "legacy kind 16 not supported yet"}, {1, 1, "legacy kind 1 not supported yet"},
    {2, 1, "legacy kind 2 not supported yet"},   {3, 1, "legacy kind 3 not supported yet"},
    {4, 1, "legacy kind 4 not supported yet"},   {5, 1, "legacy kind 5 not supported yet"},
    {6, 1, "legacy kind 6 not supported yet"},   {7, 1, "legacy kind 7 not supported yet"},
    {8, 1, "legacy kind 8 not supported yet"},   {20, 4, ""},
    {9, 1, "legacy kind 9 not supported yet"},   {10, 1, "legacy kind 10 not supported yet"},
};
static_assert(std::size(kLegacy) == kLastVariant - kFirstLegacyVariant + 1);
constexpr std::uint8_t kRealmGateKind = 20;

// The entry of a kind that belongs to `wire_version`, or none.
const LegacyEntry* legacy_entry(std::uint16_t wire_version, std::uint8_t kind) {
  for (const LegacyEntry& entry : kLegacy)
    if (entry.kind == kind && entry.wire_version == wire_version) return &entry;
  return nullptr;
}

Result<RealmMessage> decode_legacy_body(std::uint16_t wire_version, std::uint8_t kind,
                                        WireCursor& cursor) {
  const LegacyEntry* entry = legacy_entry(wire_version, kind);
  if (entry == nullptr) return decode_failure("wire version/tag");
  if (kind == kRealmGateKind) return RealmMessage{KQ_TRY(decode_realm_gate(cursor))};
  return decode_failure(entry->unsupported);
}

Status encode_legacy_body(const RealmMessage& message, Bytes& out) {
  if (const auto* gate = std::get_if<RealmGate>(&message)) return encode_realm_gate(*gate, out);
  return decode_failure(kLegacy[variant_number(message) - kFirstLegacyVariant].unsupported);
}

}  // namespace

void append_frame_header(Bytes& out, std::uint16_t wire_version) {
  out.insert(out.end(), kMagic.begin(), kMagic.end());
  write_wire_u16(out, wire_version);
}

Result<RealmMessage> decode_frame(ByteView frame) {
  if (frame.size() > kFrameBound) return decode_failure("frame bound");
  if (frame.size() < 4) return decode_failure("truncated frame");
  if (!std::equal(kMagic.begin(), kMagic.end(), frame.begin()))
    return decode_failure("wire version");
  if (frame.size() < 6) return decode_failure("truncated frame");
  const std::uint16_t wire_version = static_cast<std::uint16_t>(frame[4] | (frame[5] << 8));

  WireCursor cursor{frame, 6};
  RealmMessage message;
  if (wire_version == kVersion8) {
    message = KQ_TRY(decode_household_frame(cursor));
  } else {
    if (frame.size() == 6) return decode_failure("truncated frame");
    const std::uint8_t kind = frame[6];
    cursor.position = 7;
    message = KQ_TRY(decode_legacy_body(wire_version, kind, cursor));
  }
  KQ_TRY(check_trailing_bytes(cursor));
  return message;
}

Result<Bytes> encode_validated_frame(const RealmMessage& message) {
  auto frame = encode_frame(message);
  if (!frame) return fail("validated household message: " + frame.error().text());
  return std::move(frame).value();
}

Result<Bytes> encode_legacy_frame(const RealmMessage& message) {
  if (is_version8(message)) return encode_validated_frame(message);
  const LegacyEntry& entry = kLegacy[variant_number(message) - kFirstLegacyVariant];
  Bytes out;
  out.reserve(32);
  append_frame_header(out, entry.wire_version);
  out.push_back(entry.kind);
  KQ_TRY(encode_legacy_body(message, out));
  if (out.size() > kFrameBound) return decode_failure("frame bound");
  return out;
}

}  // namespace kq::protocol
