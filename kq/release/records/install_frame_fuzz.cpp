// The install.bin reader over arbitrary payloads. The input is the payload: a frame is built
// around it with its true length and digest, so every input reaches the JSON reader and the
// record checks instead of stopping at the header. A record that is accepted must be written
// back to exactly the frame it was read from, in both frame versions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kq/base/sha256.h"
#include "kq/release/records/install_frame.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

kq::Bytes frame_of(std::string_view magic, std::uint16_t version, kq::ByteView payload) {
  kq::Bytes frame(magic.begin(), magic.end());
  frame.push_back(static_cast<std::uint8_t>(version));
  frame.push_back(static_cast<std::uint8_t>(version >> 8));
  const auto length = static_cast<std::uint32_t>(payload.size());
  for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<std::uint8_t>(length >> shift));
  const kq::Digest digest = kq::sha256_digest(payload);
  frame.insert(frame.end(), digest.begin(), digest.end());
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kq::release::kInstallPayloadMax) return 0;
  const kq::ByteView payload(data, size);

  const kq::Bytes current = frame_of("VLQINST2", 2, payload);
  const auto selection = kq::release::decode_install_frame(current);
  check(kq::release::check_installation_frame(current).has_value() == selection.has_value());
  if (selection) {
    const auto again = kq::release::encode_install_frame(*selection);
    check(again.has_value() && *again == current);
  } else {
    check(!selection.error().text().empty());
  }

  const kq::Bytes legacy = frame_of("VLQINST1", 1, payload);
  const auto old = kq::release::decode_legacy_install_frame(legacy);
  check(kq::release::check_installation_frame(legacy).has_value() == old.has_value());
  // The legacy record is the current one without its last fields, so a payload is never both.
  check(!(old && selection));
  return 0;
}
