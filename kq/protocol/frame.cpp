#include "kq/protocol/frame.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <type_traits>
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
    {17, 3, ""}, {18, 3, "legacy kind 18 not supported yet"},
    {19, 3, ""}, {11, 2, ""},
    {12, 2, ""}, {13, 2, "legacy kind 13 not supported yet"},
    {14, 2, "legacy kind 14 not supported yet"}, {15, 2, "legacy kind 15 not supported yet"},
    {16, 2, ""}, {1, 1, ""},
    {2, 1, ""},   {3, 1, ""},
    {4, 1, ""},   {5, 1, ""},
    {6, 1, ""},   {7, 1, ""},
    {8, 1, ""},   {20, 4, ""},
    {9, 1, ""},   {10, 1, ""},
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
  switch (kind) {
    case 1: return RealmMessage{KQ_TRY(decode_legacy_kind1(cursor))};
    case 2: return RealmMessage{KQ_TRY(decode_legacy_kind2(cursor))};
    case 3: return RealmMessage{KQ_TRY(decode_legacy_kind3(cursor))};
    case 4: return RealmMessage{KQ_TRY(decode_legacy_kind4(cursor))};
    case 5: return RealmMessage{KQ_TRY(decode_legacy_kind5(cursor))};
    case 6: return RealmMessage{KQ_TRY(decode_legacy_kind6(cursor))};
    case 7: return RealmMessage{KQ_TRY(decode_legacy_kind7(cursor))};
    case 8: return RealmMessage{KQ_TRY(decode_legacy_kind8(cursor))};
    case 9: return RealmMessage{KQ_TRY(decode_legacy_kind9(cursor))};
    case 10: return RealmMessage{KQ_TRY(decode_legacy_kind10(cursor))};
    case 11: return RealmMessage{KQ_TRY(decode_legacy_kind11(cursor))};
    case 12: return RealmMessage{KQ_TRY(decode_legacy_kind12(cursor))};
    case 16: return RealmMessage{KQ_TRY(decode_legacy_kind16(cursor))};
    case 17: return RealmMessage{KQ_TRY(decode_legacy_kind17(cursor))};
    case 19: return RealmMessage{KQ_TRY(decode_legacy_kind19(cursor))};
    case kRealmGateKind: return RealmMessage{KQ_TRY(decode_realm_gate(cursor))};
    default: return decode_failure(entry->unsupported);
  }
}

// Called for legacy messages only.
Status encode_legacy_body(const RealmMessage& message, Bytes& out) {
  const std::string_view unsupported =
      kLegacy[variant_number(message) - kFirstLegacyVariant].unsupported;
  return std::visit(
      [&](const auto& body) -> Status {
        if constexpr (std::is_same_v<std::decay_t<decltype(body)>, RealmGate>)
          return encode_realm_gate(body, out);
        else if constexpr (requires { encode_legacy_body(out, body); })
          return encode_legacy_body(out, body);
        else
          return decode_failure(unsupported);
      },
      message);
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
