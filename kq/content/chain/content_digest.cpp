/*
 * Writes bytes as lower-case hexadecimal through one appending routine, and reads 64-digit
 * identities back in either case.
 */
#include "kq/content/chain/content_digest.h"

#include "kq/base/hex.h"

namespace kq::content {

void append_digest_hex(ByteView bytes, std::string& text) { append_hex_lower(bytes, text); }

std::string hex_text(ByteView bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  append_digest_hex(bytes, text);
  return text;
}

std::string lower_hex(const std::uint8_t* begin, const std::uint8_t* end) {
  return hex_text(ByteView(begin, end));
}

namespace {

// Returns -1 for a character that is no hex digit, which the parser tests before it combines
// digits.
int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Result<Digest> parse_identity_digest(std::string_view text) {
  if (text.size() != 64) return fail("identity length");
  for (char c : text) {
    if (nibble(c) < 0) return fail("identity length");
  }
  Digest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    // The first digit is the high half: "ba" gives 11 << 4 | 10, which is 186.
    digest[i] = static_cast<std::uint8_t>(nibble(text[2 * i]) << 4 | nibble(text[2 * i + 1]));
  }
  return digest;
}

}  // namespace kq::content
