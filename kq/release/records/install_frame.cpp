/*
 * Builds and checks the installation frame, whose fixed layout is magic at byte 0, version at 8,
 * payload length at 10, SHA-256 at 14 and payload from 46, with both numbers low byte first.
 * Encoding writes only the current kind; decoding takes either kind through one template, which
 * tests the header, then length and digest, and parses the JSON last. A change to the layout has
 * to be made in the encoder and the template together.
 */
#include "kq/release/records/install_frame.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "kq/base/sha256.h"
#include "kq/json/codec.h"

namespace kq::release {
namespace {

// What tells the two frame versions apart; the magic must be eight bytes, since the decoder
// compares exactly that many.
struct FrameKind {
  std::string_view magic;
  std::uint16_t version;
  std::size_t payload_max;
};

constexpr FrameKind kCurrent{"VLQINST2", 2, kInstallPayloadMax};
constexpr FrameKind kLegacy{"VLQINST1", 1, kLegacyInstallPayloadMax};

// Reads byte by byte, so neither the host's byte order nor the alignment of p matters: 2C 01 00 00
// gives 300. The casts come before the shifts to keep a high p[3] out of signed arithmetic.
std::uint32_t load_le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The size test must stay first in the condition: it keeps the subtraction from wrapping and the
// header reads inside the buffer.
template <class Record>
Result<Record> decode_frame(ByteView bytes, const FrameKind& kind) {
  // Length and header.
  if (bytes.size() < kInstallHeaderBytes || bytes.size() - kInstallHeaderBytes > kind.payload_max ||
      std::memcmp(bytes.data(), kind.magic.data(), 8) != 0 ||
      (bytes[8] | bytes[9] << 8) != kind.version) {
    return fail("installation frame");
  }
  // Identity.
  const std::uint32_t declared = load_le32(bytes.data() + 10);
  const ByteView payload = bytes.subspan(kInstallHeaderBytes);
  // The lengths must be equal, so a truncated payload and extra bytes after it are both refused.
  if (declared > kind.payload_max || payload.size() != declared) return fail("installation frame identity");
  const Digest digest = sha256_digest(payload);
  if (!std::equal(digest.begin(), digest.end(), bytes.begin() + 14)) {
    return fail("installation frame identity");
  }
  // The record, and its canonical shape.
  return json::read_canonical<Record>(as_text(payload), "installation canonical shape");
}

}  // namespace

Result<Bytes> encode_install_frame(const Selection& selection) {
  const std::string payload = encode_selection_json(selection);
  // Tested before the length is narrowed to 32 bits below, which therefore loses nothing.
  if (payload.size() > kInstallPayloadMax) return fail("installation state bound");
  Bytes frame;
  frame.reserve(kInstallHeaderBytes + payload.size());
  frame.insert(frame.end(), kCurrent.magic.begin(), kCurrent.magic.end());
  frame.push_back(static_cast<std::uint8_t>(kCurrent.version));
  frame.push_back(static_cast<std::uint8_t>(kCurrent.version >> 8));
  const auto length = static_cast<std::uint32_t>(payload.size());
  for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<std::uint8_t>(length >> shift));
  const Digest digest = sha256_digest(as_bytes(payload));
  frame.insert(frame.end(), digest.begin(), digest.end());
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

Result<Selection> decode_install_frame(ByteView bytes) { return decode_frame<Selection>(bytes, kCurrent); }

Result<SelectionV1> decode_legacy_install_frame(ByteView bytes) {
  return decode_frame<SelectionV1>(bytes, kLegacy);
}

Status check_installation_frame(ByteView bytes) {
  // Only a full legacy magic goes to the legacy decoder; shorter input or an unknown magic falls
  // through to the current one, which refuses it with "installation frame".
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kLegacy.magic.data(), 8) == 0) {
    auto legacy = decode_legacy_install_frame(bytes);
    if (!legacy) return fail(legacy.error());
    return ok();
  }
  auto current = decode_install_frame(bytes);
  if (!current) return fail(current.error());
  return ok();
}

}  // namespace kq::release
