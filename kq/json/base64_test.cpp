#include "kq/json/base64.h"

#include <gtest/gtest.h>

namespace kq::json {
namespace {

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, text] : vectors) {
    EXPECT_EQ(encode_base64(as_bytes(plain)), text);
    const auto bytes = check_canonical_base64(text);
    ASSERT_TRUE(bytes.has_value()) << text;
    EXPECT_EQ(as_text(*bytes), plain);
  }
  const Bytes all = [] {
    Bytes b;
    for (int i = 0; i < 256; ++i) b.push_back(static_cast<std::uint8_t>(i));
    return b;
  }();
  EXPECT_EQ(*check_canonical_base64(encode_base64(all)), all);
}

TEST(Base64, RefusesNonCanonicalText) {
  const char* refused[] = {
      "Zh==",      // extra bits in the last character
      "Zm9=",      // likewise with one padding character
      "Zg",        // padding missing
      "Zg=",       // incomplete padding
      "Z===",      // three padding characters
      "Zg==Zg==",  // padding inside
      "Zm9v\n",    // whitespace
      "Zm-v",      // URL-safe alphabet
      "Zm_v",
      "Zm9v====",
  };
  for (const char* text : refused) {
    EXPECT_EQ(check_canonical_base64(text).error().text(), "metadata base64") << text;
  }
}

TEST(Base64, Bounds) {
  EXPECT_EQ(check_canonical_base64(std::string(kBase64MaxChars + 4, 'A')).error().text(), "base64 bound");
  // 1,398,104 characters decode to 1,048,578 bytes: within the text bound, beyond the byte bound.
  EXPECT_EQ(check_canonical_base64(std::string(kBase64MaxChars, 'A')).error().text(), "canonical base64");
  const Bytes largest(kBase64MaxBytes, 0xAB);
  const std::string text = encode_base64(largest);
  EXPECT_EQ(text.size(), kBase64MaxChars);
  EXPECT_EQ(check_canonical_base64(text)->size(), kBase64MaxBytes);
}

}  // namespace
}  // namespace kq::json
