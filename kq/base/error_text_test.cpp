/*
 * Pins the exact texts that foreign errors turn into and the way an error travels between
 * functions. The cut is tested alone first, then through the errno and JSON formatters, which both
 * end with it. Decode errors follow, and last KQ_TRY, exercised through three small functions that
 * call one another.
 */
#include "kq/base/error_text.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "kq/base/decode.h"

namespace kq {
namespace {

std::string repeat(std::string_view piece, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += piece;
  return s;
}

TEST(CutChars, KeepsShortTextsAndCutsOnCharacterBoundaries) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // The loop below uses the default limit of 384 characters, so the runs of 384 and 385 sit on
  // either side of it.
  const Case cases[] = {
      {"", ""},
      {repeat("a", 384), repeat("a", 384)},
      {repeat("a", 385), repeat("a", 384)},
      // Two-, three- and four-byte characters count one each.
      {repeat("\xC3\xA9", 400), repeat("\xC3\xA9", 384)},
      {repeat("\xE2\x82\xAC", 385), repeat("\xE2\x82\xAC", 384)},
      {repeat("\xF0\x9F\x8C\xB2", 390), repeat("\xF0\x9F\x8C\xB2", 384)},
      // A multi-byte character straddling the limit is kept whole.
      {repeat("a", 383) + "\xE2\x82\xAC" + "b", repeat("a", 383) + "\xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cut_chars(c.input), c.expected) << c.input.size();
  }
}

TEST(CutChars, InvalidUtf8CountsByteByByte) {
  // 0xFF can start no sequence, so each byte counts as one character and 400 bytes are cut to 384.
  const std::string broken = repeat("\xFF", 400);
  EXPECT_EQ(cut_chars(broken).size(), 384u);
  // A truncated sequence at the end is not read past the end.
  EXPECT_EQ(cut_chars("ab\xE2\x82", 3), "ab\xE2");
}

TEST(IoErrorText, CarriesMessageAndCode) {
  EXPECT_EQ(io_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(io_error_text(EACCES), "Permission denied (os error 13)");
  // For a number the system does not know, the message wording is left open and only the suffix is
  // checked.
  const std::string unknown = io_error_text(123456);
  EXPECT_TRUE(unknown.ends_with(" (os error 123456)")) << unknown;
}

TEST(JsonErrorText, PositionSuffixAndCut) {
  EXPECT_EQ(json_error_text("trailing comma", 3, 14), "trailing comma at line 3 column 14");
  EXPECT_EQ(json_error_text("manifest bound", 0, 0), "manifest bound");
  // The cut comes after the position is appended, so a message of 400 characters loses the whole
  // suffix.
  const std::string long_message = repeat("x", 400);
  EXPECT_EQ(json_error_text(long_message, 1, 1), repeat("x", 384));
}

TEST(Decode, DisplayIsThePhraseAndDebugNamesTheKind) {
  const Error e = decode_error("truncated frame");
  EXPECT_EQ(e.text(), "truncated frame");
  EXPECT_EQ(e.kind(), ErrorKind::decode);
  EXPECT_EQ(e.debug(), "Decode(\"truncated frame\")");
  EXPECT_EQ(Error("plain").debug(), "plain");
}

Result<int> half(int v) {
  if (v % 2 != 0) return fail("odd");
  return v / 2;
}

Result<int> quarter(int v) {
  const int h = KQ_TRY(half(v));
  return KQ_TRY(half(h));
}

Status check_even(int v) {
  // The value is dropped; the macro is used here only for its early return.
  KQ_TRY(half(v));
  return ok();
}

TEST(Try, PropagatesTheFirstError) {
  EXPECT_EQ(quarter(8).value(), 2);
  // half(6) gives 3 and the second half fails; quarter(5) already fails in the first.
  EXPECT_EQ(quarter(6).error().text(), "odd");
  EXPECT_EQ(quarter(5).error().text(), "odd");
  EXPECT_TRUE(check_even(4).has_value());
  EXPECT_FALSE(check_even(3).has_value());
}

}  // namespace
}  // namespace kq
