/*
 * Pins the text rules at their edges, pairing inputs that just pass with inputs that just fail.
 * Social checks are compared by their error text and page texts by their verdict, both from tables
 * whose case name is printed on a mismatch. Texts at a limit are built with repeat, so the lengths
 * can be read from the counts.
 */
#include "kq/protocol/realm_text.h"

#include <gtest/gtest.h>

namespace kq::protocol {
namespace {

// The joiner goes between pieces and never after the last, so ten pieces joined by line feeds hold
// nine of them.
std::string repeat(std::string_view piece, int n, std::string_view joiner = "") {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += joiner;
    out += piece;
  }
  return out;
}

// Folds success and failure into one string, so a table row can expect either.
std::string verdict_of(Status status) { return status ? "accepted" : status.error().text(); }

TEST(RealmText, ControlCharacters) {
  for (char32_t c : {U'\0', U'\x1F', U'\x7F', U'\x9F', U'\xAD', U'\x200D', U'\x2028', U'\x2029',
                     U'\xFEFF', U'\x110BD', U'\xE0001', U'\xE007F'})
    EXPECT_TRUE(is_control_character(c)) << static_cast<std::uint32_t>(c);
  // Mostly near neighbours of the ranges: U+2065 sits in the gap between two of them, and U+E0080
  // is one past the last.
  for (char32_t c : {U' ', U'a', U'\xA0', U'\x2030', U'\x2065', U'\xFFFC', U'\xE0080'})
    EXPECT_FALSE(is_control_character(c)) << static_cast<std::uint32_t>(c);
  // The joiner takes three bytes but becomes one space, so replacement goes by character and not
  // by byte.
  EXPECT_EQ(blank_control_characters("a\tb\u200Dc"), "a b c");
}

TEST(RealmText, SocialBounds) {
  struct Case {
    const char* name;
    // A plain function pointer lets one table drive the three checks, which share a signature.
    Status (*check)(std::string_view);
    std::string text;
    const char* verdict;
  };
  // Four bytes is the longest UTF-8 sequence, so 32 of these fill a name's 128 bytes and 160 fill
  // a line's 640 exactly.
  const std::string four_byte = "\U0001F600";
  const Case cases[] = {
      {"name of 32 characters, 128 bytes", check_social_name, repeat(four_byte, 32), "accepted"},
      {"name of 33 characters", check_social_name, repeat("a", 33), "social name bound"},
      {"name of 129 bytes", check_social_name, repeat(four_byte, 31) + "a" + "\u00E9\u00E9",
       "social name bound"},
      {"name with a leading space", check_social_name, " ann", "social name bound"},
      {"name with a tab", check_social_name, "an\tn", "social name bound"},
      {"name with a zero-width joiner", check_social_name, "an\u200Dn", "social name bound"},
      {"empty name", check_social_name, "", "social name bound"},
      {"line of 160 four-byte characters", check_social_line, repeat(four_byte, 160), "accepted"},
      {"line of 161", check_social_line, repeat(four_byte, 161), "social line bound"},
      {"line with a tab", check_social_line, "a\tb", "social line bound"},
      {"line with a trailing space", check_social_line, "ab ", "social line bound"},
      {"line of ideographic spaces", check_social_line, "\u3000", "social line bound"},
      {"empty text", check_social_text, "", "accepted"},
      {"text beginning with spaces", check_social_text, "  hi", "accepted"},
      {"text of 640 bytes", check_social_text, repeat("a", 640), "accepted"},
      {"text of 641 bytes", check_social_text, repeat("a", 641), "social text bound"},
      {"text with a line feed", check_social_text, "a\nb", "social text bound"},
  };
  for (const Case& c : cases) EXPECT_EQ(verdict_of(c.check(c.text)), c.verdict) << c.name;
}

TEST(RealmText, PageTexts) {
  // Exactly the longest line allowed. Eight of them with seven line feeds make 391 characters and
  // pass; ten with nine make 489 and break the 400 limit although each line fits.
  const std::string line48 = repeat("x", 48);
  struct Case {
    const char* name;
    std::string text;
    PageTextVerdict verdict;
  };
  const Case cases[] = {
      {"eight full lines", repeat(line48, 8, "\n"), PageTextVerdict::acceptable},
      {"ten full lines exceed 400 characters", repeat(line48, 10, "\n"), PageTextVerdict::too_long},
      {"ten short lines", repeat("a", 10, "\n"), PageTextVerdict::acceptable},
      {"ten lines and a final line feed", repeat("a", 10, "\n") + "\n", PageTextVerdict::too_long},
      {"a line of 49", repeat("x", 49), PageTextVerdict::too_long},
      {"801 bytes", repeat("\u00E9", 400) + "a", PageTextVerdict::too_long},
      {"spaces and line feeds", " \n \n", PageTextVerdict::blank},
      {"empty", "", PageTextVerdict::blank},
      {"a carriage return", "a\rb", PageTextVerdict::forbidden_character},
      {"a blank with a control character", " \x01", PageTextVerdict::forbidden_character},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_page_text(c.text), c.verdict) << c.name;
}

}  // namespace
}  // namespace kq::protocol
