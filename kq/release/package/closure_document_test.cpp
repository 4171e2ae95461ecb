/*
 * Runs a table of JSON texts, good and bad, through `describe_both`, which reads each one with the
 * generic value reader and with the one-pass reader and turns both results into plain text. The
 * test compares the two strings, so a difference in schema, members, pins, order or error text
 * shows up as a string difference. Where a row also carries a literal, the description must equal
 * that too. Rows share no state, so their order does not matter.
 */
#include "kq/release/package/closure_document.h"

#include <gtest/gtest.h>

#include <string>

#include "kq/release/package/closure_document_test_support.h"

namespace kq::release::package {
namespace {

// `pin("a.bin")` gives {"path":"a.bin","sha256":"00","bytes":1}. The path is pasted in unescaped,
// so it must hold no quote, backslash or control character; rows that need escapes spell out that
// JSON by hand.
std::string pin(std::string_view path) {
  return R"({"path":")" + std::string(path) + R"(","sha256":"00","bytes":1})";
}

// Each document is read both ways; the one-pass reader must give what the generic value holds,
// or the same error.
TEST(ClosureDocument, AgreesWithTheGenericValue) {
  // The brackets are never closed, so both readers must refuse this text whatever they make of its
  // depth; its row checks that the errors agree.
  const std::string nested_128(128, '[');
  // Balanced, so it must be accepted; with no object inside, its description is just " pins".
  const std::string nested_127 = std::string(127, '[') + std::string(127, ']');
  struct Case {
    const char* what;
    std::string text;
    const char* expected;  // the description, or null to compare only
  };
  // Literals are compared byte for byte: without a schema a description starts with a space, and "
  // pins" is there even when no pin follows. In the repeated-key row `a` holds first.bin, then
  // last.bin after `b`; member a still sorts before b, and first.bin is gone from the final list
  // too.
  const Case cases[] = {
      {"pins in key-byte order, depth first",
       R"({"b":)" + pin("b.bin") + R"(,"a":[)" + pin("a1.bin") + "," + pin("a2.bin") + R"(],"c":{"z":)" +
           pin("cz.bin") + R"(,"y":)" + pin("cy.bin") + "}}",
       " member a { pin a1.bin; pin a2.bin; } member b path b.bin { pin b.bin; } member c { pin cy.bin; pin cz.bin; }"
       " pins pin a1.bin; pin a2.bin; pin b.bin; pin cy.bin; pin cz.bin;"},
      {"a repeated key keeps its last value, in its key's place",
       R"({"a":)" + pin("first.bin") + R"(,"b":1,"a":)" + pin("last.bin") + "}",
       " member a path last.bin { pin last.bin; } member b { } pins pin last.bin;"},
      {"repeated key inside a nested object",
       R"({"k":{"x":)" + pin("x1.bin") + R"(,"x":)" + pin("x2.bin") + "}}", " member k { pin x2.bin; } pins pin x2.bin;"},
      {"a pin's last path is no text: no pin", R"({"p":{"path":"x.bin","sha256":"","bytes":1,"path":2}})",
       " member p { } pins"},
      {"a pin's last path is a text", R"({"p":{"path":1,"sha256":"","bytes":1,"path":"y.bin"}})",
       " member p path y.bin { pin y.bin; } pins pin y.bin;"},
      {"what a pin holds is not searched",
       R"({"p":{"path":"a.bin","sha256":"","bytes":0,"inner":)" + pin("b.bin") + "}}",
       " member p path a.bin { pin a.bin; } pins pin a.bin;"},
      {"a path that is an object is searched", R"({"p":{"path":)" + pin("c.bin") + "}}", nullptr},
      {"the document itself a pin", R"({"x":)" + pin("q.bin") + R"(,"bytes":1,"path":"self.bin","sha256":""})", nullptr},
      {"top-level array", "[" + pin("a.bin") + ",[" + pin("b.bin") + R"(],{"k":)" + pin("c.bin") + "}]",
       " pins pin a.bin; pin b.bin; pin c.bin;"},
      {"top-level text", R"("text")", " pins"},
      {"top-level number", " 12 ", " pins"},
      {"schema repeated, last a text", R"({"schema":"a","schema":"b"})", "schema b; member schema text b { } pins"},
      {"schema repeated, last no text", R"({"schema":"a","schema":1})", " member schema { } pins"},
      {"bytes above ASCII sort after it", R"({"\u00e9":)" + pin("e.bin") + R"(,"z":)" + pin("z.bin") + "}", nullptr},
      {"a key written with an escape repeats a plain one", R"({"a":)" + pin("plain.bin") + R"(,"\u0061":)" + pin("escaped.bin") + "}",
       nullptr},
      {"a shorter key sorts first", R"({"ab":)" + pin("ab.bin") + R"(,"a":)" + pin("a.bin") + "}", nullptr},
      {"many members, some repeated",
       R"({"m17":1,"m16":2,"m15":3,"m14":4,"m13":5,"m12":6,"m11":7,"m10":8,"m09":9,"m08":)" + pin("8.bin") +
           R"(,"m07":1,"m06":1,"m05":1,"m04":1,"m03":1,"m02":1,"m01":1,"m08":)" + pin("8b.bin") + "}",
       nullptr},
      {"texts and escapes", R"({"schema":"s\n\u00e9","note":"a\"b","path":"p\\q"})", nullptr},
      {"127 levels", nested_127, " pins"},
      {"128 levels", nested_128, nullptr},
      {"empty", "", "error EOF while parsing a value at line 1 column 0"},
      {"open object", "{", "error EOF while parsing an object at line 1 column 1"},
      {"trailing comma in an array", "[1,]", nullptr},
      {"trailing comma in an object", R"({"a":1,})", nullptr},
      {"no colon", R"({"a" 1})", nullptr},
      {"lone surrogate in a path", R"({"path":"\ud800","sha256":"","bytes":1})", nullptr},
      {"bad escape in a path", R"({"p":{"path":"\x","sha256":"","bytes":1}})", nullptr},
      {"bad UTF-8 in a key", "{\"\xff\":1}", nullptr},
      {"control character in a top-level text", "{\"schema\":\"\x01\"}", nullptr},
      {"number out of range inside a pin", R"({"p":{"path":"a","sha256":"","bytes":1e400}})", nullptr},
      {"trailing characters", "{} {}", nullptr},
      {"error after a pin's path", R"({"p":{"path":"a.bin","sha256":"","bytes":tru}})", nullptr},
      {"key no string", "{1:2}", nullptr},
  };
  for (const Case& c : cases) {
    const auto [value, closure] = testing::describe_both(c.text);
    // This covers refusals as well, since a failed read is described as "error " and its text.
    EXPECT_EQ(closure, value) << c.what;
    // Two readers could agree and both be wrong, which the literal rules out. Given the comparison
    // above, checking one description against it covers both.
    if (c.expected != nullptr) {
      EXPECT_EQ(closure, c.expected) << c.what;
    }
  }
}

}  // namespace
}  // namespace kq::release::package
