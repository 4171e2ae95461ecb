/*
 * Lower-cases text in two strengths: a bytewise ASCII pass, and a Unicode pass that decodes to
 * code points, maps each one and encodes it again. The whole text is decoded before mapping
 * because a capital sigma depends on its neighbours on both sides. Character classes and simple
 * mappings come from one C library locale, with ASCII rules standing in when it cannot be created.
 */
#include "kq/release/runtime/unicode_text.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "kq/base/utf8.h"
#include "kq/release/runtime/case_ignorable_table.h"

namespace kq::release::runtime {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;
constexpr char32_t kCapitalIWithDot = 0x0130;
constexpr char32_t kCombiningDotAbove = 0x0307;

// Decodes `text`; each maximal ill-formed subsequence becomes one U+FFFD. `valid` tells whether
// there was none.
std::vector<char32_t> decode(std::string_view text, bool& valid) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  valid = true;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    std::size_t need = 0;
    char32_t value = 0;
    // Only the second byte needs a narrower range. E0 and F0 raise the low end to refuse overlong
    // forms, ED lowers the high end to refuse surrogates, and F4 lowers it to stay within
    // U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      value = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      value = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    std::size_t used = 1;
    // A byte that cannot lead a sequence leaves `need` at 0, so it is replaced alone.
    bool complete = need > 0;
    for (std::size_t k = 0; k < need; ++k) {
      if (i + used >= text.size()) {
        complete = false;
        break;
      }
      const auto next = static_cast<unsigned char>(text[i + used]);
      const unsigned char lo = k == 0 ? low : 0x80;
      const unsigned char hi = k == 0 ? high : 0xBF;
      // The offending byte is not consumed, so the outer loop reads it again as a lead. ED A0 80
      // thus gives three replacements: A0 is above 9F, then A0 and 80 each fail as leads.
      if (next < lo || next > hi) {
        complete = false;
        break;
      }
      value = (value << 6) | (next & 0x3F);
      ++used;
    }
    if (complete) {
      out.push_back(value);
    } else {
      out.push_back(kReplacement);
      valid = false;
    }
    i += used;
  }
  return out;
}

// The C library's Unicode character tables, independent of the process's own locale.
locale_t unicode_ctype() {
  // Created once on first use and kept for the life of the process; a null result sends the
  // callers to their ASCII rules.
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

char32_t simple_lower(char32_t c) {
  const locale_t locale = unicode_ctype();
  if (locale == locale_t{}) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale));
}

bool is_cased(char32_t c) {
  const locale_t locale = unicode_ctype();
  if (locale == locale_t{}) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  const auto w = static_cast<wint_t>(c);
  return ::iswupper_l(w, locale) || ::iswlower_l(w, locale) || ::towlower_l(w, locale) != w ||
         ::towupper_l(w, locale) != w;
}

// The characters that the final-sigma test looks through (Unicode's Case_Ignorable).
bool is_case_ignorable(char32_t c) {
  const auto* end = std::end(kCaseIgnorable);
  const auto* range =
      std::upper_bound(std::begin(kCaseIgnorable), end, c,
                       [](char32_t v, const CodePointRange& r) { return v < r.first; });
  // Only the last range starting at or before `c` can hold it, which needs a table sorted by
  // `first` without overlaps. The begin check keeps `range - 1` inside the table.
  return range != std::begin(kCaseIgnorable) && c <= (range - 1)->last;
}

// A capital sigma ends a word when a cased letter precedes it and none follows it, looking
// through case-ignorable characters on both sides.
bool ends_word(const std::vector<char32_t>& text, std::size_t at) {
  bool cased_before = false;
  // Testing before decrementing visits at-1 down to 0 without wrapping the unsigned index; at 0
  // there is nothing to visit.
  for (std::size_t k = at; k-- > 0;) {
    if (is_case_ignorable(text[k])) continue;
    cased_before = is_cased(text[k]);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t k = at + 1; k < text.size(); ++k) {
    if (is_case_ignorable(text[k])) continue;
    return !is_cased(text[k]);
  }
  return true;
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string lowercase_full(std::string_view text) {
  bool valid = true;
  const std::vector<char32_t> chars = decode(text, valid);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == kCapitalIWithDot) {
      out += 'i';
      append_utf8(out, kCombiningDotAbove);
    } else if (c == kCapitalSigma) {
      // Looks at the decoded input, not at `out`, so letters already lower-cased do not affect the
      // answer.
      append_utf8(out, ends_word(chars, i) ? kFinalSigma : kSmallSigma);
    } else {
      append_utf8(out, simple_lower(c));
    }
  }
  return out;
}

}  // namespace kq::release::runtime
