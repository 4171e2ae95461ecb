// Any input either fails to decode with a decode error, or decodes to a message whose encoding
// decodes again to an equal message.
#include <cstddef>
#include <cstdint>

#include "kq/protocol/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kq::protocol;
  const auto decoded = decode_frame(kq::ByteView(data, size));
  if (!decoded) {
    if (decoded.error().kind() != kq::ErrorKind::decode) __builtin_trap();
    return 0;
  }
  const auto encoded = encode_legacy_frame(*decoded);
  if (!encoded) __builtin_trap();
  const auto again = decode_frame(*encoded);
  if (!again || !(*again == *decoded)) __builtin_trap();
  return 0;
}
