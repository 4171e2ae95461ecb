#include "kq/release/runtime/unicode_text.h"

#include <gtest/gtest.h>

namespace kq::release::runtime {
namespace {

TEST(LowercaseFull, MapsEveryScriptAndTheSpecialCases) {
  struct Case {
    std::string text;
    std::string lower;
  };
  const Case cases[] = {
      {"/Games/Velquor", "/games/velquor"},
      {"\xC3\x80\xC3\x89", "\xC3\xA0\xC3\xA9"},                  // ÀÉ -> àé
      {"\xD0\x98\xD0\x93\xD0\xA0\xD0\x90", "\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0"},  // ИГРА
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                  // Deseret, outside the BMP
      {"\xC4\xB0", "i\xCC\x87"},                                  // İ -> i + combining dot
      {"\xE2\x84\xAA", "k"},                                      // Kelvin sign
      // Capital sigma: final at the end of a word, medial inside one, plain when alone.
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},
      {"\xCE\x9F\xCE\xA3\xCE\x9F", "\xCE\xBF\xCF\x83\xCE\xBF"},
      {"\xCE\x9F\xCE\xA3/x", "\xCE\xBF\xCF\x82/x"},
      {"\xCE\xA3", "\xCF\x83"},
      {"\xCE\x9F\xCE\xA3'\xCE\x9F", "\xCE\xBF\xCF\x83'\xCE\xBF"},
      // The test looks through every case-ignorable character on both sides: here a Greek
      // numeral sign, an Arabic mark and a soft hyphen.
      {"\xCE\x9F\xCE\xA3\xCD\xB4\xCE\x9F", "\xCE\xBF\xCF\x83\xCD\xB4\xCE\xBF"},
      {"\xCE\x9F\xCD\xB4\xCE\xA3", "\xCE\xBF\xCD\xB4\xCF\x82"},
      {"\xCE\x9F\xD8\x90\xCE\xA3", "\xCE\xBF\xD8\x90\xCF\x82"},
      {"\xCE\x9F\xCE\xA3\xC2\xAD\xCE\x9F", "\xCE\xBF\xCF\x83\xC2\xAD\xCE\xBF"},
      // Ill-formed pieces become U+FFFD, one per maximal piece.
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong slash
  };
  for (const Case& c : cases) EXPECT_EQ(lowercase_full(c.text), c.lower) << c.text;
}

}  // namespace
}  // namespace kq::release::runtime
