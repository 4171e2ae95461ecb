#include "kq/json/value.h"

#include <gtest/gtest.h>

#include "kq/base/utf8.h"

#include <cmath>
#include <limits>
#include <string>

namespace kq::json {
namespace {

struct SyntaxCase {
  std::string input;
  std::string error;  // the whole error text
};

// Every syntax failure of the reader, with the position it reports.
TEST(ValueReader, SyntaxErrorsAndTheirPositions) {
  const SyntaxCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":}", "expected value at line 1 column 6"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"trUe", "expected ident at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"1e99999999999", "number out of range at line 1 column 12"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\", "EOF while parsing a string at line 1 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\uZZZZ\"", "invalid escape at line 1 column 4"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
      {"\"\xc3\"", "invalid unicode code point at line 1 column 3"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"[\n1,\n]", "trailing comma at line 3 column 1"},
      {"{\"a\":1}}", "trailing characters at line 1 column 8"},
      {std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
      {"[{\"a\":" + std::string(126, '['), "recursion limit exceeded at line 1 column 132"},
  };
  for (const auto& c : cases) {
    const auto value = parse_value(c.input);
    ASSERT_FALSE(value.has_value()) << c.input;
    EXPECT_EQ(value.error().text(), c.error) << c.input;
  }
}

TEST(ValueReader, NestingUpTo127IsRead) {
  const std::string deep = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse_value(deep).has_value());
  const std::string objects = [] {
    std::string s;
    for (int i = 0; i < 127; ++i) s += "{\"a\":";
    s += "1";
    s += std::string(127, '}');
    return s;
  }();
  EXPECT_TRUE(parse_value(objects).has_value());
}

TEST(ValueReader, NumbersKeepTheirKind) {
  struct Case {
    std::string input;
    Value::Kind kind;
  };
  const Case cases[] = {
      {"0", Value::Kind::u64},
      {"18446744073709551615", Value::Kind::u64},
      {"18446744073709551616", Value::Kind::f64},
      {"-1", Value::Kind::i64},
      {"-9223372036854775808", Value::Kind::i64},
      {"-9223372036854775809", Value::Kind::f64},
      {"-0", Value::Kind::f64},
      {"1.5", Value::Kind::f64},
      {"1e2", Value::Kind::f64},
      {"1E-400", Value::Kind::f64},
  };
  for (const auto& c : cases) {
    const auto value = parse_value(c.input);
    ASSERT_TRUE(value.has_value()) << c.input << ": " << value.error().text();
    EXPECT_EQ(value->kind(), c.kind) << c.input;
  }
  EXPECT_EQ(*parse_value("18446744073709551615")->as_u64(), 18446744073709551615ULL);
  EXPECT_EQ(*parse_value("-9223372036854775808")->as_i64(), INT64_MIN);
  EXPECT_TRUE(std::signbit(*parse_value("-0")->as_f64()));
  EXPECT_EQ(*parse_value("18446744073709551616")->as_f64(), 18446744073709551616.0);
  EXPECT_EQ(*parse_value("1E-400")->as_f64(), 0.0);
}

TEST(ValueReader, StringsDecodeEscapesAndKeepUtf8) {
  const auto value = parse_value(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00 é")");
  ASSERT_TRUE(value.has_value()) << value.error().text();
  EXPECT_EQ(*value->as_text(), "a\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80 \xc3\xa9");
}

// The string scan checks UTF-8 as it finds the string's end, sixteen or eight bytes at a time:
// each sequence at each offset of those blocks is accepted or refused as a check of the whole
// decoded string would, and a refusal stands after the closing quote.
TEST(ValueReader, Utf8IsCheckedWhereverItFallsInTheScan) {
  const std::string sequences[] = {
      "\xc3\xa9",         "\xef\xbf\xbf",     "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf",
      "\xff",             "\x80",              "\xc3",               "\xc0\x80",
      "\xe0\x9f\xbf",     "\xed\xa0\x80",     "\xf4\x90\x80\x80", "\xf0\x9f\x98",
      "\xc3\\n",          "\xe2\x82\\u00ac",  "\\u00e9\xa9",         "\x7f\xdf\xbf"};
  for (const std::string& seq : sequences) {
    for (std::size_t before = 0; before < 40; ++before) {
      for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{17}}) {
        const std::string body = std::string(before, 'a') + seq + std::string(after, 'b');
        const std::string input = "\"" + body + "\"";
        const auto value = parse_value(input);
        // The decoded text: the few escapes used above written out.
        std::string expected_text = body;
        for (const auto& [escape, bytes] : {std::pair<std::string_view, std::string_view>{"\\n", "\n"},
                                            {"\\u00ac", "\xc2\xac"},
                                            {"\\u00e9", "\xc3\xa9"}}) {
          for (std::size_t at; (at = expected_text.find(escape)) != std::string::npos;) {
            expected_text.replace(at, escape.size(), bytes);
          }
        }
        if (kq::valid_utf8(expected_text)) {
          ASSERT_TRUE(value.has_value()) << testing::PrintToString(input) << ": " << value.error().text();
          EXPECT_EQ(*value->as_text(), expected_text) << testing::PrintToString(input);
        } else {
          ASSERT_FALSE(value.has_value()) << testing::PrintToString(input);
          EXPECT_EQ(value.error().text(),
                    "invalid unicode code point at line 1 column " + std::to_string(input.size()))
              << testing::PrintToString(input);
        }
      }
    }
  }
}

// A bad sequence is reported only at the closing quote, so an error met before it stands.
TEST(ValueReader, ErrorsBeforeTheClosingQuoteComeBeforeBadUtf8) {
  const std::string pad(20, 'a');
  const SyntaxCase cases[] = {
      {"\"" + pad + "\xff" + pad, "EOF while parsing a string at line 1 column 42"},
      {"\"" + pad + "\xff" + pad + "\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 43"},
      {"\"" + pad + "\xff\\x" + pad + "\"", "invalid escape at line 1 column 24"},
      {"[\"\xff\", 1", "invalid unicode code point at line 1 column 4"},
  };
  for (const auto& c : cases) {
    const auto value = parse_value(c.input);
    ASSERT_FALSE(value.has_value()) << testing::PrintToString(c.input);
    EXPECT_EQ(value.error().text(), c.error) << testing::PrintToString(c.input);
  }
}

// Arrays and objects inside one another share the reader's stacks; a document that fails part
// way leaves nothing behind for the next one.
TEST(ValueReader, NestedValuesAfterAFailedDocument) {
  const std::string text =
      R"({"z":[[1,{"b":[2,"two",{}],"a":[]}],[],{"y":null}],"k":{"m":{"n":[{"o":1.5}]}},"a":"x"})";
  const std::string sorted =
      R"({"a":"x","k":{"m":{"n":[{"o":1.5}]}},"z":[[1,{"a":[],"b":[2,"two",{}]}],[],{"y":null}]})";
  EXPECT_FALSE(parse_value(R"({"z":[[1,{"b":[2,"two",{}],"a":[]}],[],{"y":nul)").has_value());
  EXPECT_EQ(write_value(*parse_value(text)), sorted);
  EXPECT_EQ(write_value(*parse_value(text, {.sorted_keys = false})), text);
}

TEST(ValueReader, ObjectsSortedOrInDocumentOrder) {
  const std::string text = R"({"b":1,"a":[true,null],"c":{"z":-2,"y":"t"}})";
  EXPECT_EQ(write_value(*parse_value(text)), R"({"a":[true,null],"b":1,"c":{"y":"t","z":-2}})");
  EXPECT_EQ(write_value(*parse_value(text, {.sorted_keys = false})), text);
}

TEST(ValueReader, RepeatedKeyPolicies) {
  EXPECT_EQ(write_value(*parse_value(R"({"a":1,"b":2,"a":3})", {.sorted_keys = false})),
            R"({"a":3,"b":2})");
  // Many members take the indexed path of the repeated-key test.
  std::string many = "{";
  for (int i = 0; i < 40; ++i) many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  many += "\"k7\":99}";
  EXPECT_EQ(*parse_value(many)->find("k7")->as_u64(), 99u);
  EXPECT_EQ(parse_value(many, {.repeated_key = RepeatedKey::refuse}).error().text(),
            "duplicate key at line 1 column " + std::to_string(many.size()));
}

TEST(FittedJson, RefusesRepeatedKeysAtAnyDepth) {
  const SyntaxCase cases[] = {
      {R"({"a":1,"a":1})", "duplicate fitted JSON key at line 1 column 13"},
      {R"({"x":{"a":1,"a":2},"y":1})", "duplicate fitted JSON key at line 1 column 18"},
      {R"([{"a":1, "a":2 , "b":3}])", "duplicate fitted JSON key at line 1 column 15"},
  };
  for (const auto& c : cases) {
    const auto value = parse_fitted_json(c.input);
    ASSERT_FALSE(value.has_value()) << c.input;
    EXPECT_EQ(value.error().text(), c.error) << c.input;
  }
  EXPECT_TRUE(parse_fitted_json(R"([{"a":1},{"a":2}])").has_value());
  EXPECT_TRUE(parse_fitted_json(" {\"a\":1} \n\r\t").has_value());
  EXPECT_EQ(parse_fitted_json("{} {}").error().text(), "trailing characters at line 1 column 4");
}

TEST(Value, EqualityIgnoresMemberOrderButNotNumberKind) {
  EXPECT_EQ(*parse_value(R"({"a":1,"b":[2]})", {.sorted_keys = false}),
            *parse_value(R"({"b":[2],"a":1})", {.sorted_keys = false}));
  EXPECT_FALSE(*parse_value("1") == *parse_value("1.0"));
  EXPECT_FALSE(*parse_value("-1") == *parse_value("-1.0"));
  EXPECT_EQ(*parse_value("1.0"), *parse_value("1e0"));
}

// Copies are deep; a value may be given one of its own elements.
TEST(Value, CopyMoveAndAssignFromItsOwnTree) {
  Value v = *parse_value(R"([{"a":[1,"long enough to leave the string's own buffer"]},2])");
  const Value copy = v;
  (*v.as_array())[1] = Value("changed");
  EXPECT_EQ(write_value(copy), R"([{"a":[1,"long enough to leave the string's own buffer"]},2])");

  v = (*v.as_array())[0];
  EXPECT_EQ(write_value(v), R"({"a":[1,"long enough to leave the string's own buffer"]})");
  v = std::move((*v.as_object())[0].second);
  EXPECT_EQ(write_value(v), R"([1,"long enough to leave the string's own buffer"])");
  const Value& self = v;
  v = self;
  EXPECT_EQ(write_value(v), R"([1,"long enough to leave the string's own buffer"])");

  Value moved = std::move(v);
  EXPECT_EQ(write_value(moved), R"([1,"long enough to leave the string's own buffer"])");
  v = Value(-5);
  EXPECT_EQ(*v.as_i64(), -5);
  v = moved;
  EXPECT_EQ(v, moved);
}

// A document's nodes lie in an arena that its top value owns. What leaves the document, by a
// move of the top value, a move or copy of an inner one, or a copy into another document, must
// stay whole once the document is gone (the sanitizer tree sees any read of a freed arena), and
// what is put into a document must be freed with it (the leak check sees one that is not).
TEST(Value, OutlivesTheDocumentItCameFrom) {
  const std::string long_text(100, 'x');
  const std::string text = R"({"list":[1,")" + long_text + R"(",{"k":"v"}],"name":")" + long_text + R"("})";

  // The top value moves with its arena: the texts stay where they were read.
  Value top = *parse_value(text);
  const char* bytes = top.find("name")->as_text()->data();
  Value moved = std::move(top);
  EXPECT_EQ(moved.find("name")->as_text()->data(), bytes);
  // The moved-from value keeps no hold on the arena.
  top.as_object()->emplace_back("after", Value(long_text));
  moved = Value();
  EXPECT_EQ(write_value(top), R"({"after":")" + long_text + R"("})");

  Value inner_moved;
  Value inner_copied;
  Array elements;
  Value into_other = *parse_value(R"({"slot":null,"more":[]})");
  {
    Value doc = *parse_value(text);
    inner_moved = std::move(*doc.as_object()->begin()->second.as_array());
    inner_copied = *doc.find("name");
    elements = std::move(*(*doc.as_object())[0].second.as_array());
    (*into_other.as_object())[0].second = doc;
    into_other.set("slot", std::move((*doc.as_object())[1].second));
  }
  EXPECT_EQ(write_value(inner_moved), R"([1,")" + long_text + R"(",{"k":"v"}])");
  EXPECT_EQ(*inner_copied.as_text(), long_text);
  EXPECT_TRUE(elements.empty());  // moved out of the document above, which left it empty
  EXPECT_EQ(write_value(into_other),
            R"({"more":{"list":[],"name":")" + long_text + R"("},"slot":")" + long_text + R"("})");

  // A document moved into another one's tree goes with it.
  Value outer = *parse_value(R"([null])");
  (*outer.as_array())[0] = *parse_value(text);
  Value taken = std::move((*outer.as_array())[0]);
  outer = Value();
  EXPECT_EQ(write_value(taken), text);
}

// A document read untouched goes with its arena; one that holds blocks of its own (long keys,
// a repeated key's later value, values set after it was read) frees them when it goes.
TEST(Value, FreesWhatADocumentHoldsOnTheHeap) {
  const std::string long_key(40, 'k');
  const std::string long_text(100, 't');
  {
    const Value doc = *parse_value(R"({")" + long_key + R"(":[{")" + long_key + R"(":1}]})");
    EXPECT_NE(doc.find(long_key), nullptr);
  }
  {
    const Value doc = *parse_value(R"({"a":1,"a":")" + long_text + R"("})");
    EXPECT_EQ(*doc.find("a")->as_text(), long_text);
  }
  {
    Value doc = *parse_value(R"({"a":[1,2],"b":{"c":null}})");
    (*doc.as_object())[0].second.as_array()->push_back(Value(long_text));
    doc.set(long_key, Value(long_text));
    (*(*doc.as_object())[1].second.as_object())[0].second = Value(long_text);
    EXPECT_EQ(write_value(doc), R"({"a":[1,2,")" + long_text + R"("],"b":{"c":")" + long_text + R"("},")" +
                                    long_key + R"(":")" + long_text + R"("})");
  }
}

// A value reached through `find` and changed in place, as the pack tools do through a cast of
// its constant result, is freed with its document (the leak check sees one that is not).
TEST(Value, FreesWhatIsPutInThroughFind) {
  const std::string long_text(100, 't');
  Value doc = *parse_value(R"({"list":[1,{"k":2}],"n":3})");
  Value& list = const_cast<Value&>(*doc.find("list"));
  (*list.as_array())[0] = Value(long_text);
  (*list.as_array())[1].as_object()->emplace_back("x", Value(long_text));
  const_cast<Value&>(*doc.find("n")) = Value(Array{Value(long_text)});
  EXPECT_EQ(write_value(doc), R"({"list":[")" + long_text + R"(",{"k":2,"x":")" + long_text + R"("}],"n":[")" +
                                  long_text + R"("]})");
}

// Keys and texts are read into the document's arena. Each keeps its exact bytes (escapes
// decoded, a NUL inside, empty ones) and stays whole when it leaves the document: a member moved
// or copied out, a key copied into a std::string, a repeated key's later array or object.
TEST(Value, KeysAndTextsLeaveTheDocumentWhole) {
  const std::string long_key(70, 'k');
  const std::string text = R"({"":"","a\"b\u00e9\n":"x\u0000y\t","z\ud83d\ude00":[""],")" + long_key +
                           R"(":"v","r":[1,2],"r":{"s":"t"}})";
  Member moved;
  Member copied;
  std::string key;
  Object members;
  Value repeated;
  {
    Value doc = *parse_value(text);
    const Object& object = *doc.as_object();
    ASSERT_EQ(object.size(), 5u);
    EXPECT_EQ(object[0].first, "");
    EXPECT_EQ(*object[0].second.as_text(), "");
    EXPECT_EQ(object[1].first, "a\"b\xc3\xa9\n");
    EXPECT_EQ(object[1].second.as_text()->view(), std::string_view("x\0y\t", 4));
    EXPECT_EQ(object[4].first, "z\xf0\x9f\x98\x80");
    moved = std::move((*doc.as_object())[2]);
    copied = object[1];
    key = object[4].first;
    members = *doc.as_object();
    repeated = std::move(*doc.find("r"));
  }
  EXPECT_EQ(moved.first, long_key);
  EXPECT_EQ(*moved.second.as_text(), "v");
  EXPECT_EQ(copied.first, "a\"b\xc3\xa9\n");
  EXPECT_EQ(copied.second.as_text()->view(), std::string_view("x\0y\t", 4));
  EXPECT_EQ(key, "z\xf0\x9f\x98\x80");
  EXPECT_EQ(write_value(Value(members)), R"({"":"","a\"b)" "\xc3\xa9" R"(\n":"x\u0000y\t","":"","r":{"s":"t"},"z)"
                                        "\xf0\x9f\x98\x80" R"(":[""]})");
  EXPECT_EQ(write_value(repeated), R"({"s":"t"})");
}

// Wide arrays and objects, and objects that need sorting, past the sizes where the reader
// changes how it finds repeated keys or sorts.
TEST(ValueReader, WideDocuments) {
  std::string array = "[";
  std::string object = "{";
  std::string sorted = "{";
  constexpr int kWide = 5000;
  for (int i = 0; i < kWide; ++i) {
    if (i != 0) array += ',', object += ',';
    array += std::to_string(i);
    object += "\"k" + std::to_string(kWide - 1 - i) + "\":" + std::to_string(i);
  }
  std::vector<std::string> keys;
  for (int i = 0; i < kWide; ++i) keys.push_back("k" + std::to_string(i));
  std::sort(keys.begin(), keys.end());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i != 0) sorted += ',';
    sorted += "\"" + keys[i] + "\":" + std::to_string(kWide - 1 - std::stoi(keys[i].substr(1)));
  }
  array += "]";
  object += "}";
  sorted += "}";
  EXPECT_EQ(write_value(*parse_value(array)), array);
  EXPECT_EQ(write_value(*parse_value(object)), sorted);
  EXPECT_EQ(write_value(*parse_value(object, {.sorted_keys = false})), object);
  const std::string repeated = object.substr(0, object.size() - 1) + ",\"k17\":0}";
  EXPECT_EQ(parse_fitted_json(repeated).error().text(),
            "duplicate fitted JSON key at line 1 column " + std::to_string(repeated.size()));
}

TEST(Value, SetKeepsKeyOrder) {
  Value identity = Object{};
  identity.set("pid", std::uint64_t{7});
  identity.set("created", std::uint64_t{9});
  EXPECT_EQ(write_value(identity), R"({"created":9,"pid":7})");
  EXPECT_TRUE(Value(std::numeric_limits<double>::infinity()).is_null());
}

}  // namespace
}  // namespace kq::json
