#include "kq/tuf/canonical_json.h"

#include <gtest/gtest.h>

namespace kq::tuf {
namespace {

struct Case {
  const char* json;
  const char* canonical;
};

TEST(CanonicalJson, WritesTheSignedForm) {
  const Case cases[] = {
      // Keys sorted by their bytes at every level, whitespace dropped.
      {R"({ "b": 1, "a": { "d": [ 1, 2 ], "c": null }, "B": true })", R"({"B":true,"a":{"c":null,"d":[1,2]},"b":1})"},
      // Only quote and backslash escaped; control characters and non-ASCII written raw.
      {R"(["q\"b\\s\/n\n\t\u0001é\u00e9"])", "[\"q\\\"b\\\\s/n\n\t\x01\xc3\xa9\xc3\xa9\"]"},
      // Byte order of keys: upper case before lower case, multi-byte after ASCII.
      {R"({"é":1,"z":2,"Z":3})", "{\"Z\":3,\"z\":2,\"\xc3\xa9\":1}"},
      {R"([-12, 0, 18446744073709551615, false])", "[-12,0,18446744073709551615,false]"},
      {R"({})", "{}"},
  };
  for (const auto& c : cases) {
    auto value = json::parse_value(c.json);
    ASSERT_TRUE(value.has_value()) << c.json;
    auto canonical = canonical_json(*value);
    ASSERT_TRUE(canonical.has_value()) << c.json;
    EXPECT_EQ(*canonical, c.canonical) << c.json;
  }
}

TEST(CanonicalJson, RefusesNumbersThatAreNotIntegers) {
  for (const char* json : {R"({"a": 1.5})", "[1e3]", "[18446744073709551616]"}) {
    auto value = json::parse_value(json);
    ASSERT_TRUE(value.has_value()) << json;
    auto canonical = canonical_json(*value);
    ASSERT_FALSE(canonical.has_value()) << json;
    EXPECT_EQ(canonical.error().kind(), ErrorKind::json);
  }
}

}  // namespace
}  // namespace kq::tuf
