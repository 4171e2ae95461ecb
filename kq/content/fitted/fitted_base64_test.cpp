/*
 * Tests the strict base64 reader by outcome: the decoded bytes for accepted texts, the error text
 * for refused ones. The first test varies the form of short texts under a generous limit, and the
 * second varies length around two limits. Together they separate the three refusals, which are
 * made in the order width, alphabet, canonical form.
 */
#include "kq/content/fitted/fitted_base64.h"

#include <gtest/gtest.h>

#include <string>

#include "kq/json/base64.h"

namespace kq::content::fitted {
namespace {

TEST(FittedBase64, Texts) {
  const struct {
    std::string text;
    std::string decoded;  // when accepted
    std::string error;    // when refused
  } cases[] = {
      {"", "", ""},
      {"QQ==", "A", ""},
      {"QUI=", "AB", ""},
      {"QUJD", "ABC", ""},
      {"QR==", "", "noncanonical fitted base64"},   // spare bits set
      {"QQ=A", "", "noncanonical fitted base64"},   // data after padding
      {"=QQQ", "", "noncanonical fitted base64"},   // "=" decodes anywhere, then re-encoding differs
      {"Q===", "", "noncanonical fitted base64"},
      {"QQ", "", "fitted base64 bound/width"},
      {"QUJDR", "", "fitted base64 bound/width"},
      {"QQ=\n", "", "fitted base64 alphabet"},
      {"QQ =", "", "fitted base64 alphabet"},
      {"-_==", "", "fitted base64 alphabet"},
      {"QUJ_", "", "fitted base64 alphabet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The limit is far above these texts, so a width error here can only come from a length that
    // is not a multiple of four.
    const auto decoded = decode_fitted_base64(c.text, 16384);
    // The error column decides, not the decoded one, because the empty text is accepted and
    // decodes to nothing.
    if (c.error.empty()) {
      ASSERT_TRUE(decoded) << decoded.error().text();
      EXPECT_EQ(as_text(*decoded), c.decoded);
    } else {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error().text(), c.error);
    }
  }
}

TEST(FittedBase64, Bounds) {
  // 16384 bytes may take 21848 characters; the canonical text of 16385 bytes fits that width but
  // decodes too many bytes.
  const Bytes most(16384, 0x5a);
  const Bytes one_more(16385, 0x5a);
  // 16385 bytes fill 5461 groups of three and leave two bytes, so they need 5462 groups of four
  // characters, the same number as 16384 bytes.
  ASSERT_EQ(json::encode_base64(one_more).size(), 21848u);
  EXPECT_TRUE(decode_fitted_base64(json::encode_base64(most), 16384));
  const auto over = decode_fitted_base64(json::encode_base64(one_more), 16384);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(), "noncanonical fitted base64");
  // One group more than 21848, so the text is refused by its length before any decoding.
  const auto wide = decode_fitted_base64(std::string(21852, 'A'), 16384);
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error().text(), "fitted base64 bound/width");
  // The art bound: 65536 bytes in 87384 characters.
  EXPECT_TRUE(decode_fitted_base64(json::encode_base64(Bytes(65536, 1)), 65536));
  EXPECT_EQ(decode_fitted_base64(std::string(87388, 'A'), 65536).error().text(), "fitted base64 bound/width");
}

}  // namespace
}  // namespace kq::content::fitted
