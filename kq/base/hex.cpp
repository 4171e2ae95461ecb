#include "kq/base/hex.h"

namespace kq {

void append_hex_lower(ByteView bytes, std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  text.reserve(text.size() + bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
}

std::string hex_lower(ByteView bytes) {
  std::string text;
  append_hex_lower(bytes, text);
  return text;
}

}  // namespace kq
