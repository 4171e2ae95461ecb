// Well-formed UTF-8: the check and the encoder that the JSON reader and the process texts share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kq {

// The length of the well-formed sequence that begins at `p`, whose lead byte is 0x80 or above,
// or 0 when it is none: a stray continuation byte, an overlong form, a surrogate, a value above
// U+10FFFF or a sequence that `end` cuts off. Inline: the JSON reader's string scan runs it.
inline std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = *p;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < len) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
  }
  return len;
}

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no cut-off sequence.
bool valid_utf8(std::string_view text);

// Appends the UTF-8 form of the scalar value `c` (at most U+10FFFF, not a surrogate).
void append_utf8(std::string& out, char32_t c);

}  // namespace kq
