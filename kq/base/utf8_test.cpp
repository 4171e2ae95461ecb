/*
 * Tests the validator at the edges of its rules and the encoder at each sequence length.
 */
#include "kq/base/utf8.h"

#include <gtest/gtest.h>

namespace kq {
namespace {

TEST(ValidUtf8, RefusesEveryIllFormedSequence) {
  EXPECT_TRUE(valid_utf8(""));
  EXPECT_TRUE(valid_utf8("plain /path"));
  EXPECT_TRUE(valid_utf8("\xF4\x8F\xBF\xBF"));  // U+10FFFF
  EXPECT_TRUE(valid_utf8("long ascii run before \xE2\x82\xAC and after"));
  // In order: stray continuation, two overlong forms, a surrogate, a value above U+10FFFF, an
  // impossible lead byte, and a cut-off sequence without and with an ASCII block before it.
  for (const char* bad : {"\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xF5\x80\x80\x80", "\xE2\x82", "eight ascii \xE2\x82"}) {
    EXPECT_FALSE(valid_utf8(bad)) << bad;
  }
}

TEST(AppendUtf8, EncodesEachLength) {
  std::string out;
  for (char32_t c : {U'\x24', U'\xA2', U'\x20AC', U'\x10348', U'\x10FFFF'}) append_utf8(out, c);
  EXPECT_EQ(out, "\x24\xC2\xA2\xE2\x82\xAC\xF0\x90\x8D\x88\xF4\x8F\xBF\xBF");
  EXPECT_TRUE(valid_utf8(out));
}

}  // namespace
}  // namespace kq
