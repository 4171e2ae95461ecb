/*
 * Walks the text once, scalar by scalar, and reports the first thing that breaks the display rule.
 * White space counts only at the two ends, so the loop tests the first scalar and remembers the
 * last for the final return.
 */
#include "kq/content/notice/display_text.h"

#include <cstdint>
#include <optional>

namespace kq::content {

namespace {

// The Unicode White_Space characters.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the scalar at `at` and advances past it; nothing for a malformed sequence.
std::optional<char32_t> next_scalar(std::string_view text, std::size_t& at) {
  // The cast keeps bytes above 0x7F from turning negative where char is signed.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    length = 1;
    c = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    // Each further byte adds six bits: C2 A0 starts as 0x02 and becomes 0xA0, the no-break space.
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  at += length;
  return c;
}

}  // namespace

bool has_bad_display_text(std::string_view text) {
  // Counts bytes, not characters; past this line the loop runs at least once.
  if (text.empty() || text.size() > 1024) return true;
  std::size_t at = 0;
  bool first = true;
  char32_t last = 0;
  while (at < text.size()) {
    const auto c = next_scalar(text, at);
    if (!c) return true;
    if (*c < 0x20 || (*c >= 0x7F && *c <= 0x9F)) return true;
    if (first && is_white_space(*c)) return true;
    first = false;
    last = *c;
  }
  return is_white_space(last);
}

}  // namespace kq::content
