/*
 * Judges player text by walking its UTF-8 one scalar value at a time. for_each_scalar drives the
 * walk; the control character tests, trimming and counting are small visitors on it, and the
 * checks combine them with byte and character bounds. Nothing is kept between calls, and the
 * checks refuse bad text rather than hand back a repaired one. Sequence lengths come from the lead
 * byte alone, so ill-formed input could make the walk read past the end of the view.
 */
#include "kq/protocol/realm_text.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

#include "kq/base/decode.h"

namespace kq::protocol {
namespace {

using Range = std::pair<char32_t, char32_t>;

// Both ends of a range are inclusive. Line feed lies in the first range, so page texts have to
// exempt it themselves.
constexpr Range kControl[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

// Tab and U+2028 are in both tables, but U+200B is only a control character, so trim keeps it.
constexpr Range kWhiteSpace[] = {
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0},
    {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F},
    {0x205F, 0x205F}, {0x3000, 0x3000},
};

template <std::size_t N>
bool in(const Range (&ranges)[N], char32_t c) {
  return std::any_of(std::begin(ranges), std::end(ranges),
                     [c](const Range& r) { return c >= r.first && c <= r.second; });
}

bool is_white_space(char32_t c) { return in(kWhiteSpace, c); }

// The scalar value at `text[at]` of well-formed UTF-8 and the length of its sequence.
std::pair<char32_t, std::size_t> scalar_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  // U+00E9 is the bytes C3 A9: 0x03 << 6 gives 0xC0, and 0x29 from the second byte makes 0xE9.
  if (lead < 0xE0) return {char32_t(lead & 0x1F) << 6 | (byte(1) & 0x3F), 2};
  if (lead < 0xF0)
    return {char32_t(lead & 0x0F) << 12 | char32_t(byte(1) & 0x3F) << 6 | (byte(2) & 0x3F), 3};
  return {char32_t(lead & 0x07) << 18 | char32_t(byte(1) & 0x3F) << 12 |
              char32_t(byte(2) & 0x3F) << 6 | (byte(3) & 0x3F),
          4};
}

template <class Visit>
void for_each_scalar(std::string_view text, Visit visit) {
  for (std::size_t at = 0; at < text.size();) {
    const auto [c, length] = scalar_at(text, at);
    visit(c, at, length);
    at += length;
  }
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for_each_scalar(text, [&](char32_t, std::size_t, std::size_t) { ++count; });
  return count;
}

std::string_view trim(std::string_view text) {
  // The bounds start crossed, so a text that is empty or all white space ends with begin >= end.
  // Otherwise inner spaces survive: " a b " gives begin 1 and end 4. The result is a view into the
  // argument.
  std::size_t begin = text.size(), end = 0;
  for_each_scalar(text, [&](char32_t c, std::size_t at, std::size_t length) {
    if (is_white_space(c)) return;
    begin = std::min(begin, at);
    end = at + length;
  });
  if (begin >= end) return {};
  return text.substr(begin, end - begin);
}

bool within(std::string_view text, std::size_t bytes, std::size_t scalars) {
  // The byte test comes first and spares the count for oversized input.
  return text.size() <= bytes && scalar_count(text) <= scalars;
}

}  // namespace

bool is_control_character(char32_t c) { return in(kControl, c); }

bool is_free_of_control_characters(std::string_view text) {
  bool free = true;
  for_each_scalar(text, [&](char32_t c, std::size_t, std::size_t) {
    if (is_control_character(c)) free = false;
  });
  return free;
}

std::string blank_control_characters(std::string_view text) {
  std::string out;
  // Enough for the whole result, as a replaced sequence never grows.
  out.reserve(text.size());
  for_each_scalar(text, [&](char32_t c, std::size_t at, std::size_t length) {
    if (is_control_character(c)) out.push_back(' ');
    else out.append(text.substr(at, length));
  });
  return out;
}

Status check_social_line(std::string_view text) {
  // The line must be its own normalised form: blanked, trimmed, non-empty, within bounds.
  const std::string blanked = blank_control_characters(text);
  // A view into blanked, which must therefore live until the comparison with text is done. A tab
  // fails there: "a\tb" is blanked to "a b".
  const std::string_view line = trim(blanked);
  if (line.empty() || !within(line, 640, 160) || line != text)
    return decode_failure("social line bound");
  return ok();
}

Status check_social_name(std::string_view text) {
  if (text.empty() || trim(text) != text || !within(text, 128, 32) ||
      !is_free_of_control_characters(text))
    return decode_failure("social name bound");
  return ok();
}

Status check_social_text(std::string_view text) {
  // Bytes are bounded here but characters are not, and empty text or outer spaces pass.
  if (text.size() > 640 || !is_free_of_control_characters(text))
    return decode_failure("social text bound");
  return ok();
}

PageTextVerdict classify_page_text(std::string_view text) {
  bool forbidden = false;
  for_each_scalar(text, [&](char32_t c, std::size_t, std::size_t) {
    if (c != U'\n' && is_control_character(c)) forbidden = true;
  });
  // This comes before the blank test, so a space followed by U+0001 is forbidden, not blank.
  if (forbidden) return PageTextVerdict::forbidden_character;
  if (trim(text).empty()) return PageTextVerdict::blank;
  // Line feeds count too. The byte bound can bite first: 267 three-byte characters make 801 bytes.
  if (!within(text, 800, 400)) return PageTextVerdict::too_long;
  std::size_t lines = 0;
  // The break skips the increment, so lines ends as the number of line feeds. A final line feed
  // opens one more, empty line: ten lines ending in one count as 11.
  for (std::size_t start = 0;; ++lines) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (scalar_count(text.substr(start, end - start)) > 48) return PageTextVerdict::too_long;
    if (end == text.size()) break;
    start = end + 1;
  }
  if (lines + 1 > 10) return PageTextVerdict::too_long;
  return PageTextVerdict::acceptable;
}

}  // namespace kq::protocol
