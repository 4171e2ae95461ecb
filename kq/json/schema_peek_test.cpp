#include "kq/json/schema_peek.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq/json/value.h"

namespace kq::json {
namespace {

// What the generic reader makes of a document: its error text, or the text of its top-level
// `schema` ("-" when there is none or it is no text).
std::string by_value(std::string_view text) {
  const auto value = parse_value(text);
  if (!value) return "error " + value.error().text();
  const Value* schema = value->find("schema");
  const Text* s = schema == nullptr ? nullptr : schema->as_text();
  return s == nullptr ? "-" : "schema " + *s;
}

std::string by_peek(std::string_view text) {
  const auto schema = peek_schema(text);
  if (!schema) return "error " + schema.error().text();
  return schema->has_value() ? "schema " + **schema : "-";
}

TEST(PeekSchema, AgreesWithTheValueReader) {
  std::vector<std::string> documents = {
      R"({"schema":"velquor.v4.workday-era/1"})",
      " \r\n\t{ \"a\" : [1, -2, 3.5e3, true, false, null, {\"schema\":\"inner\"}], \"schema\" : \"s\" } \n",
      R"({"schema":"first","schema":"last"})",
      R"({"schema":"text","schema":7})",
      R"({"schema":7,"schema":"text"})",
      R"({"schema":{"schema":"nested"}})",
      R"({"schema":"a\u0000b\n\"\\\/\ud83d\ude00"})",
      R"(["schema","velquor.v4.workday-era/1"])",
      R"("schema")",
      "7",
      "{}",
      "[]",
      "",
      "   ",
      R"({"schema":"x"} x)",
      R"({"schema":"x"}{})",
      R"({"schema":"x",})",
      R"([1,2,])",
      R"({"schema" "x"})",
      R"({schema:"x"})",
      R"({"schema":"x" "y":1})",
      R"([1 2])",
      R"({"schema":"unterminated)",
      R"({"schema":"\x"})",
      R"({"schema":"\ud800"})",
      R"({"schema":"\u12"})",
      "{\"schema\":\"tab\there\"}",
      "{\"schema\":\"\xff\"}",
      R"({"a":01})",
      R"({"a":1e999})",
      R"({"a":-})",
      R"({"a":tru})",
      R"({"a":nul)",
      R"({"a":[)",
      R"({"a":)",
      R"({"a")",
      R"({"a":1,"schema":)",
      R"({"a":{"b":[1,{"c":}]}})",
  };
  // Nesting at the bound and one over it, inside the top-level object and as the whole document.
  for (const int depth : {126, 127, 128}) {
    documents.push_back(std::string(depth, '[') + std::string(depth, ']'));
    documents.push_back("{\"schema\":\"s\",\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}");
  }
  // Every prefix of a document, so that each syntax step meets the end of its input.
  const std::string whole = R"({"a":[1,-2.5e-3,"t\u00e9",{"b":null}],"schema":"velquor.v4.hunt-era/1","c":true})";
  for (std::size_t n = 0; n < whole.size(); ++n) documents.push_back(whole.substr(0, n));
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    EXPECT_EQ(by_peek(document), by_value(document));
  }
}

}  // namespace
}  // namespace kq::json
