/*
 * Converts between bytes and lower-case hexadecimal text. Writer and parser share one digit set
 * and put the high half first, so a digest text that parses is reproduced exactly when written
 * again.
 */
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

namespace {

// The value of a lower-case hexadecimal digit, or -1.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

Result<Digest> parse_public_digest(std::string_view text) {
  Digest digest{};
  // Checked before the loop, which then indexes up to 2 * 31 + 1 = 63 without a bounds test.
  if (text.size() != digest.size() * 2) return fail("public digest grammar");
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = digit_value(text[2 * i]);
    const int low = digit_value(text[2 * i + 1]);
    // A -1 must not reach the shift below; valid digits such as 'a' and '0' give 10 << 4 | 0 =
    // 0xa0.
    if (high < 0 || low < 0) return fail("public digest grammar");
    digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return digest;
}

std::string hex_lower(ByteView bytes) {
  std::string text;
  append_hex_lower(bytes, text);
  return text;
}

}  // namespace kq
