/*
 * Turns whole frames into realm messages and back. Decoding checks size, magic and wire version,
 * hands the cursor to the household decoder for version 8 or to the legacy switch otherwise, and
 * finally requires that the body used up the frame. Encoding sends version-8 messages through
 * encode_frame and builds legacy frames here. Both directions of the legacy path share one table
 * of kinds and wire versions: decoding searches it, encoding indexes it by variant number.
 */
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
// written with.
struct LegacyEntry {
  std::uint8_t kind;
  std::uint16_t wire_version;
};

// The order matters: encode_legacy_frame indexes this by variant number, so a misplaced entry
// would write a message under another one's kind.
constexpr LegacyEntry kLegacy[] = {
    {17, 3}, {18, 3}, {19, 3}, {11, 2}, {12, 2}, {13, 2}, {14, 2}, {15, 2}, {16, 2}, {1, 1},
    {2, 1},  {3, 1},  {4, 1},  {5, 1},  {6, 1},  {7, 1},  {8, 1},  {20, 4}, {9, 1},  {10, 1},
};
// Catches a missing or extra entry, but not two that are swapped.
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
  // The pair is checked before the body is read, so the switch can go by kind alone. Kind 11 under
  // wire version 1 stops here, although the switch has a case for it.
  if (legacy_entry(wire_version, kind) == nullptr) return decode_failure("wire version/tag");
  switch (kind) {
    case 1: return as_realm_message(decode_legacy_kind1(cursor));
    case 2: return as_realm_message(decode_legacy_kind2(cursor));
    case 3: return as_realm_message(decode_legacy_kind3(cursor));
    case 4: return as_realm_message(decode_legacy_kind4(cursor));
    case 5: return as_realm_message(decode_legacy_kind5(cursor));
    case 6: return as_realm_message(decode_legacy_kind6(cursor));
    case 7: return as_realm_message(decode_legacy_kind7(cursor));
    case 8: return as_realm_message(decode_legacy_kind8(cursor));
    case 9: return as_realm_message(decode_legacy_kind9(cursor));
    case 10: return as_realm_message(decode_legacy_kind10(cursor));
    case 11: return as_realm_message(decode_legacy_kind11(cursor));
    case 12: return as_realm_message(decode_legacy_kind12(cursor));
    case 13: return as_realm_message(decode_legacy_kind13(cursor));
    case 14: return as_realm_message(decode_legacy_kind14(cursor));
    case 15: return as_realm_message(decode_legacy_kind15(cursor));
    case 16: return as_realm_message(decode_legacy_kind16(cursor));
    case 17: return as_realm_message(decode_legacy_kind17(cursor));
    case 18: return as_realm_message(decode_legacy_kind18(cursor));
    case 19: return as_realm_message(decode_legacy_kind19(cursor));
    case kRealmGateKind: return as_realm_message(decode_realm_gate(cursor));
    // Answers a kind that is in the table but has no case above.
    default: return decode_failure("wire version/tag");
  }
}

// Called for legacy messages only.
Status encode_legacy_body(const RealmMessage& message, Bytes& out) {
  // The branch is chosen at compile time for each type in the variant. The gate's encoder takes
  // the body first, the other overloads take the output first; a type with neither falls through
  // to the error, which lets the visitor compile for non-legacy types too.
  return std::visit(
      [&](const auto& body) -> Status {
        if constexpr (std::is_same_v<std::decay_t<decltype(body)>, RealmGate>)
          return encode_realm_gate(body, out);
        else if constexpr (requires { encode_legacy_body(out, body); })
          return encode_legacy_body(out, body);
        else
          return decode_failure("not a legacy message");
      },
      message);
}

}  // namespace

void append_frame_header(Bytes& out, std::uint16_t wire_version) {
  out.insert(out.end(), kMagic.begin(), kMagic.end());
  write_wire_u16(out, wire_version);
}

Result<RealmMessage> decode_frame(ByteView frame) {
  // Comes before any look at the contents, so an oversized frame gets this phrase even when it
  // starts with a valid message.
  if (frame.size() > kFrameBound) return decode_failure("frame bound");
  // The magic comparison reads four bytes. The version bytes get their own length check after it,
  // so five bytes with a wrong magic fail as "wire version", not as truncated.
  if (frame.size() < 4) return decode_failure("truncated frame");
  if (!std::equal(kMagic.begin(), kMagic.end(), frame.begin()))
    return decode_failure("wire version");
  if (frame.size() < 6) return decode_failure("truncated frame");
  // Low byte first: bytes 8 and 1 give 0x0108, or 264, which is not taken for version 8.
  const std::uint16_t wire_version = static_cast<std::uint16_t>(frame[4] | (frame[5] << 8));

  // The message is built in the result that is returned, never moved from one to another.
  WireCursor cursor{frame, 6};
  Result<RealmMessage> message = [&]() -> Result<RealmMessage> {
    // The cursor still stands on the tag byte at offset 6, which the household decoder reads
    // itself.
    if (wire_version == kVersion8) return decode_household_frame(cursor);
    // The kind is read straight from the frame, not through the cursor, so its presence has to be
    // checked here.
    if (frame.size() == 6) return decode_failure("truncated frame");
    const std::uint8_t kind = frame[6];
    cursor.position = 7;
    return decode_legacy_body(wire_version, kind, cursor);
  }();
  // A body error is kept as it is; leftover bytes are looked for only after a successful decode,
  // and then their error replaces the message.
  if (message) {
    if (Status end = check_trailing_bytes(cursor); !end)
      message = std::unexpected(std::move(end).error());
  }
  return message;
}

Result<Bytes> encode_validated_frame(const RealmMessage& message) {
  auto frame = encode_frame(message);
  if (!frame) return fail("validated household message: " + frame.error().text());
  return std::move(frame).value();
}

Result<Bytes> encode_legacy_frame(const RealmMessage& message) {
  // Version-8 messages must leave before the lookup below, which holds for legacy variants alone.
  if (is_version8(message)) return encode_validated_frame(message);
  // Variant 68 gives index 68 - 51 = 17, the entry {20, 4} of the realm gate.
  const LegacyEntry& entry = kLegacy[variant_number(message) - kFirstLegacyVariant];
  Bytes out;
  out.reserve(kFrameReserve);
  append_frame_header(out, entry.wire_version);
  out.push_back(entry.kind);
  // A refusal returns from here and drops the buffer, so the caller gets no partial frame.
  KQ_TRY(encode_legacy_body(message, out));
  // The reserve is not a limit and the buffer may grow past it, so the size is checked once the
  // body is written. Exactly 4096 bytes pass.
  if (out.size() > kFrameBound) return decode_failure("frame bound");
  return out;
}

}  // namespace kq::protocol
