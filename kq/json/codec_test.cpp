/*
 * Pins down how typed JSON reading and writing behaves at its edges: accepted spellings, exact
 * error texts with their columns, and canonical output. Small records get Fields specialisations
 * that list their members and options, and the tests push text through read or read_strict, then
 * compare the value, its rewritten form or the error text. Later tables run integer triples and
 * triangles through many spellings, whose results must agree with the general reading steps.
 * Columns are part of the expected strings, so a change in when the reader consumes a character
 * shows up here. The deep-nesting test shares a thread-local depth that must be set before each
 * read.
 */
#include "kq/json/codec.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kq::json {
namespace {

// A record with every kind of field the declarations offer.
struct Placement {
  std::optional<std::string> id;
  std::array<float, 3> position{};
  double yaw = 0;
  std::int32_t offset_mm = 0;
  std::uint8_t index = 0;
  // An ordered map makes the output independent of the input order: keys read as b, a, b are
  // written as a, b.
  std::map<std::string, std::uint32_t> ticks;
  Value extra;
};

struct Loose {
  std::string name;
};

// With no members, each key is unknown, which brings out the "there are no fields" wording of the
// error.
struct Empty {};

// A record whose array form may stop after its first field, whose list may be missing and is
// left out when empty, and which skips undeclared keys without taking from the nesting budget.
struct Tail {
  std::string name;
  std::vector<int> items;
  std::optional<int> last;
};

}  // namespace

// The unnamed namespace is closed before this because a specialisation of Fields must be declared
// in a namespace that encloses the primary template. It must also come before the first use that
// would instantiate Fields<Tail>.
template <>
struct Fields<Tail> {
  static constexpr std::string_view name = "Tail";
  static constexpr bool skip_unknown = true;
  // ["n"] is therefore a whole record, while [] fails. The error still speaks of 3 elements, the
  // full field count and not this minimum.
  static constexpr std::size_t min_elements = 1;
  // The two options on items work in opposite directions: may_be_absent lets a text without the
  // key be read, and omit_when_empty drops the key when writing. The list order is also the order
  // of the array form, so ["n",[1],2] fills name, items, last.
  static constexpr auto list = std::tuple{field("name", &Tail::name),
                                          field("items", &Tail::items).may_be_absent().omit_when_empty(),
                                          field("last", &Tail::last).omit_when_empty()};
};

template <>
struct Fields<Placement> {
  using T = Placement;
  static constexpr std::string_view name = "Placement";
  // The order here sets the order of the written keys and the index that field_at takes: counting
  // from 0 at id, ticks is 5. Reordering entries changes the canonical text.
  static constexpr auto list = FieldList{
      field("id", &T::id).omit_when_empty(), field("position", &T::position), field("yaw", &T::yaw),
      field("offset_mm", &T::offset_mm), field("index", &T::index), field("ticks", &T::ticks),
      field("extra", &T::extra)};
};

template <>
struct Fields<Loose> {
  static constexpr std::string_view name = "Loose";
  // Applies to keys and not to array elements: {"x":1,"name":"n"} reads, but a second element in
  // ["a","b"] is refused. The ignored value must still be valid JSON.
  static constexpr bool ignore_unknown = true;
  static constexpr auto list = std::tuple{field("name", &Loose::name)};
};

template <>
struct Fields<Empty> {
  static constexpr std::string_view name = "Empty";
  static constexpr auto list = FieldList{};
};

namespace {

// Field lists are plain slots or, as some records still declare them, std::tuples.
TEST(Codec, FieldListsOfBothForms) {
  // Takes the whole field pack at once, so one call shows both the number and the order of the
  // fields. The empty pack gives an empty vector.
  const auto names = [](const auto&... f) { return std::vector<std::string_view>{f.name...}; };
  EXPECT_EQ(apply_fields(names, Fields<Placement>::list),
            (std::vector<std::string_view>{"id", "position", "yaw", "offset_mm", "index", "ticks", "extra"}));
  EXPECT_EQ(apply_fields(names, Fields<Tail>::list), (std::vector<std::string_view>{"name", "items", "last"}));
  EXPECT_TRUE(apply_fields(names, Fields<Empty>::list).empty());
  // Checked while compiling, so a wrong index or member stops the build and does not wait for a
  // test run.
  static_assert(detail::field_at<5>(Fields<Placement>::list).member == &Placement::ticks);
}

TEST(Codec, FieldKindsReadAndWrite) {
  // The text leaves out id, repeats the key b and puts integers where floating-point members are
  // expected, so one read covers a missing optional, a repeated map key and number widening.
  const auto p = read<Placement>(
      R"({"position":[1,2.5,-3e0],"yaw":7,"offset_mm":-2147483648,"index":255,)"
      R"("ticks":{"b":1,"a":2,"b":3},"extra":{"z":[1,-1,0.5]}})");
  // Stops the test on an error, since the lines below dereference p.
  ASSERT_TRUE(p.has_value()) << p.error().text();
  EXPECT_FALSE(p->id.has_value());
  EXPECT_EQ(p->position, (std::array<float, 3>{1.0f, 2.5f, -3.0f}));
  EXPECT_EQ(p->offset_mm, INT32_MIN);
  EXPECT_EQ(p->ticks.at("b"), 3u);  // the repeated key keeps the last value
  // The empty optional is left out; the map is written in key order.
  EXPECT_EQ(write_canonical(*p),
            R"({"position":[1.0,2.5,-3.0],"yaw":7.0,"offset_mm":-2147483648,"index":255,)"
            R"("ticks":{"a":2,"b":3},"extra":{"z":[1,-1,0.5]}})");
  Placement named = *p;
  named.id = "door";
  // The first 13 characters are the brace, "id" (4), the colon, "door" (6) and the comma. This
  // shows that id comes back in first place once it has a value.
  EXPECT_EQ(write_canonical(named).substr(0, 13), R"({"id":"door",)");
}

TEST(Codec, FieldKindErrors) {
  // Completes the object after a faulty position, so that the position is the one thing wrong in
  // those texts.
  const std::string rest = R"(,"yaw":0,"offset_mm":0,"index":0,"ticks":{},"extra":null})";
  // Columns follow how far the reader got. In the first text the array opens at column 13 and
  // closes at 17, where its length is known to be 2. A refused number or string is reported at its
  // last character: 2147483648 fills columns 41 to 50. A refused array is reported before it is
  // entered, so the bracket of ticks at column 61 gives column 60. In the last text a null id
  // passes, and the missing extra is noticed at the closing brace, column 73.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"position":[1,2])" + rest, "invalid length 2, expected an array of length 3 at line 1 column 17"},
      {R"({"position":[1,2,3,4])" + rest, "trailing characters at line 1 column 20"},
      {R"({"position":"x")" + rest, "invalid type: string \"x\", expected an array of length 3 at line 1 column 15"},
      {R"({"position":[1,2,null])" + rest, "invalid type: null, expected f32 at line 1 column 21"},
      {R"({"position":[1,2,3],"yaw":0,"offset_mm":2147483648})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 50"},
      {R"({"position":[1,2,3],"yaw":0,"offset_mm":-2147483649})",
       "invalid value: integer `-2147483649`, expected i32 at line 1 column 51"},
      {R"({"position":[1,2,3],"yaw":0,"offset_mm":2.0})",
       "invalid type: floating point `2.0`, expected i32 at line 1 column 43"},
      {R"({"position":[1,2,3],"yaw":0,"offset_mm":0,"index":256})",
       "invalid value: integer `256`, expected u8 at line 1 column 53"},
      {R"({"position":[1,2,3],"yaw":"0"})", "invalid type: string \"0\", expected f64 at line 1 column 29"},
      {R"({"position":[1,2,3],"yaw":0,"offset_mm":0,"index":0,"ticks":[]})",
       "invalid type: sequence, expected a map at line 1 column 60"},
      {R"({"position":[1,2,3],"yaw":0,"offset_mm":0,"index":0,"ticks":{"a":-1}})",
       "invalid value: integer `-1`, expected u32 at line 1 column 67"},
      {R"({"id":null,"position":[1,2,3],"yaw":0,"offset_mm":0,"index":0,"ticks":{}})",
       "missing field `extra` at line 1 column 73"},
  };
  for (const auto& [input, error] : cases) {
    const auto value = read<Placement>(input);
    ASSERT_FALSE(value.has_value()) << input;
    EXPECT_EQ(value.error().text(), error) << input;
  }
  // A float field takes integers, rounding 64-bit integers straight to the nearest 32-bit float.
  EXPECT_EQ(*read<float>("16777217"), 16777216.0f);
  // The largest finite float is about 3.4e38; a larger number becomes infinity and is not an
  // error.
  EXPECT_EQ(*read<float>("1e39"), std::numeric_limits<float>::infinity());
}

TEST(Codec, UnknownKeysIgnoredOnlyWhereDeclared) {
  // Unknown keys stand before and after the declared one, and one holds nested containers, so
  // skipping has to end exactly at the value's end for name to be found.
  const auto loose = read<Loose>(R"({"other":{"deep":[1,2]},"name":"n","x":null})");
  ASSERT_TRUE(loose.has_value()) << loose.error().text();
  EXPECT_EQ(loose->name, "n");
  // The ignored value is still checked.
  EXPECT_EQ(read<Loose>(R"({"other":[1,],"name":"n"})").error().text(), "trailing comma at line 1 column 13");
  // A repeated record field is an error, unlike a repeated map key. It is reported at column 18,
  // the end of the second key, before the second value is read.
  EXPECT_EQ(read<Loose>(R"({"name":"n","name":"m"})").error().text(), "duplicate field `name` at line 1 column 18");
  EXPECT_EQ(read<Loose>(R"({"x":1})").error().text(), "missing field `name` at line 1 column 7");
  EXPECT_EQ(read<Empty>(R"({"x":1})").error().text(), "unknown field `x`, there are no fields at line 1 column 4");
  EXPECT_EQ(read<Loose>(R"(["a","b"])").error().text(), "trailing characters at line 1 column 6");
  // The closing bracket at column 2 shows the array is too short. With a single field the message
  // says "element", without the plural.
  EXPECT_EQ(read<Loose>(R"([])").error().text(), "invalid length 0, expected struct Loose with 1 element at line 1 column 2");
}

TEST(Codec, EscapedKeysAndTextsDecodeBeforeMatching) {
  // Keys and values that go through the escape buffer one after another keep their own text.
  const auto loose = read<Loose>(R"({"n\u0061me":"a\tb","\u0078":"\u00e9\n"})");
  ASSERT_TRUE(loose.has_value()) << loose.error().text();
  EXPECT_EQ(loose->name, "a\tb");
  // Both keys and both values contain escapes, so a key whose text was overwritten while its value
  // was decoded would show up as a wrong or missing entry.
  const auto ticks = read<std::map<std::string, std::string>>(R"({"k\n1":"v\t1","k\n2":"v\t2"})");
  ASSERT_TRUE(ticks.has_value());
  EXPECT_EQ(ticks->at("k\n1"), "v\t1");
  EXPECT_EQ(ticks->at("k\n2"), "v\t2");
  // The three bytes are a UTF-8 byte order mark. It is not skipped as white space, so the read
  // fails at column 1.
  EXPECT_EQ(read<Loose>("\xef\xbb\xbf{\"name\":\"n\"}").error().text(), "expected value at line 1 column 1");
}

TEST(Codec, NestingLimitCountsTypedLevels) {
  using Nested = std::vector<std::vector<Value>>;
  // Two typed vectors plus 125 arrays inside the Value make 127 levels, which fit.
  const std::string ok = "[[" + std::string(125, '[') + std::string(125, ']') + "]]";
  EXPECT_TRUE(read<Nested>(ok).has_value());
  // One more array makes 128 levels, and the error falls on the 128th opening bracket. If typed
  // levels were not counted, this text would pass.
  const std::string deep = "[[" + std::string(126, '[') + std::string(126, ']') + "]]";
  EXPECT_EQ(read<Nested>(deep).error().text(), "recursion limit exceeded at line 1 column 128");
}

}  // namespace
}  // namespace kq::json

namespace kq::json {
namespace {

TEST(Codec, FloatBeyondTheThirtyTwoBitRangeRoundsToInfinity) {
  const auto f32 = [](const char* text) { return *read<float>(text); };
  EXPECT_EQ(f32("1e39"), std::numeric_limits<float>::infinity());
  EXPECT_EQ(f32("-1e39"), -std::numeric_limits<float>::infinity());
  // The text lies slightly below the halfway point 2^128 - 2^103, which begins
  // 3.40282356779733661637e38, but the nearest double is exactly that point. Rounding the double
  // to float is then a tie, which goes to infinity. The expected value thus depends on passing
  // through double; converting the decimal straight to float would give the largest float.
  EXPECT_EQ(f32("3.4028235677973366e38"), std::numeric_limits<float>::infinity());  // half an ulp above
  // The nearest double here is the one just below the halfway point, so it rounds down to the
  // largest finite float.
  EXPECT_EQ(f32("3.4028235677973362e38"), std::numeric_limits<float>::max());
  EXPECT_EQ(f32("3.4028235e38"), std::numeric_limits<float>::max());
}

TEST(Codec, ShortArraysAbsentListsAndSkippedKeys) {
  // Reading stops after name; the list stays empty and the optional unset, so both are left out of
  // the output.
  EXPECT_EQ(write_canonical(*read<Tail>(R"(["n"])")), R"({"name":"n"})");
  EXPECT_EQ(write_canonical(*read<Tail>(R"(["n",[1],2])")), R"({"name":"n","items":[1],"last":2})");
  EXPECT_EQ(read<Tail>(R"([])").error().text(), "invalid length 0, expected struct Tail with 3 elements at line 1 column 2");
  // The null at columns 9 to 12 is a valid last field. The fourth element at column 14 is the one
  // refused.
  EXPECT_EQ(read<Tail>(R"(["n",[],null,4])").error().text(), "trailing characters at line 1 column 14");
  EXPECT_EQ(write_canonical(*read<Tail>(R"({"name":"n","items":[]})")), R"({"name":"n"})");
  // A thousand arrays are far past the 127 levels a typed read accepts, so this passes as long as
  // skipped values take nothing from that budget.
  const std::string deep = R"({"skip":)" + std::string(1000, '[') + std::string(1000, ']') + R"(,"name":"n"})";
  EXPECT_TRUE(read<Tail>(deep).has_value());
  // Each text breaks the grammar inside the skipped value: a trailing comma, a key without a
  // value, a key that is not a string, a missing comma, a cut-off literal and an early end.
  // Skipping by counting brackets alone would let some of them through.
  const char* malformed[] = {R"({"skip":[1,],"name":"n"})", R"({"skip":{"a"},"name":"n"})",
                             R"({"skip":{1:2},"name":"n"})", R"({"skip":[1 2],"name":"n"})",
                             R"({"skip":tru,"name":"n"})", R"({"skip":[)"};
  for (const char* text : malformed) EXPECT_FALSE(read<Tail>(text).has_value()) << text;
  // The brace inside the string must not count as a closing brace.
  EXPECT_TRUE(read<Tail>(R"({"skip":{"a":[{}, "}", -1.5e3, null, true]},"name":"n"})").has_value());
}

}  // namespace
}  // namespace kq::json

// Records and fixed arrays whose extra elements fail with the invalid-length error.
namespace kq::json::counted_test {
struct Counted {
  std::int32_t a = 0;
  // An unset pair is written as null, because its field has no omit_when_empty. ExactArray counts
  // its surplus elements, where a plain std::array stops at the first one with "trailing
  // characters".
  std::optional<ExactArray<std::int32_t, 2>> pair;
};
}  // namespace kq::json::counted_test

template <>
struct kq::json::Fields<kq::json::counted_test::Counted> {
  using T = kq::json::counted_test::Counted;
  static constexpr std::string_view name = "Counted";
  // Surplus elements are read to the end of the array and counted, so the error can give the real
  // length: [1,[2,3],4,[5]] reports length 4 at its closing bracket, column 15.
  static constexpr bool count_extra_elements = true;
  static constexpr std::size_t min_elements = 1;
  static constexpr auto list = std::tuple{field("a", &T::a), field("pair", &T::pair)};
};

namespace kq::json {
namespace {

// A strict read refuses a repeated key, also where the record alone skips the member, and
// otherwise gives what reading the record gives.
TEST(Codec, StrictReadChecksTheValueBeforeTheRecord) {
  // Folds success and failure into one string, so the table can hold either kind of result.
  const auto outcome = [](const Result<Tail>& r) { return r ? "read " + r->name : r.error().text(); };
  struct Case {
    std::string_view text;
    std::string strict;
  };
  // The duplicate is reported at the closing brace of the object that holds it: column 36 for the
  // outer object, column 35 for the inner one. The last row takes its expected text from the plain
  // read, so it demands agreement and not a fixed wording.
  const Case cases[] = {
      {R"({"name":"a","items":[1]})", "read a"},
      {R"({"name":"a","skipped":1,"skipped":2})", "duplicate fitted JSON key at line 1 column 36"},
      {R"({"name":"a","skipped":{"k":1,"k":2}})", "duplicate fitted JSON key at line 1 column 35"},
      {R"({"items":[1]})", outcome(read<Tail>(R"({"items":[1]})"))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(read_strict<Tail>(c.text)), c.strict) << c.text;
  }
  // Uses rows 1 and 2 of the table by index, so keep those rows in place. The plain read accepts
  // both because the repeats lie under a key Tail does not declare.
  EXPECT_EQ(outcome(read<Tail>(cases[1].text)), "read a");
  EXPECT_EQ(outcome(read<Tail>(cases[2].text)), "read a");
}

TEST(Codec, CountedElements) {
  using counted_test::Counted;
  const auto text = [](std::string_view json) {
    const auto read_back = read<Counted>(json);
    return read_back ? write_canonical(*read_back) : read_back.error().text();
  };
  EXPECT_EQ(text("[1]"), R"({"a":1,"pair":null})");
  EXPECT_EQ(text("[1,[2,3]]"), R"({"a":1,"pair":[2,3]})");
  EXPECT_EQ(text("[1,[2,3],4,[5]]"), "invalid length 4, expected struct Counted with 2 elements at line 1 column 15");
  EXPECT_EQ(text("[1,[2,3,4]]"), "invalid length 3, expected an array of length 2 at line 1 column 10");
  EXPECT_EQ(text("[1,[2]]"), "invalid length 1, expected an array of length 2 at line 1 column 6");
  // Past the declared fields the syntax still counts: a trailing comma or a malformed surplus
  // element gives its own error and not the length error.
  EXPECT_EQ(text("[1,[2,3],]"), "trailing comma at line 1 column 10");
  EXPECT_EQ(text("[1,[2,3],{]"), "key must be a string at line 1 column 11");
}

}  // namespace
}  // namespace kq::json

namespace kq::json {
namespace {

// Integer triples written plainly are read without the general steps; every other spelling
// falls back to them, so results and errors, with their positions, are the general ones. Each
// text is read alone and as the only element of a list.
TEST(Codec, IntegerTriplesReadPlainlyOrByTheGeneralSteps) {
  struct Case {
    const char* text;
    const char* alone;
    const char* in_list;
  };
  // Inside a list the columns usually move by one, for the added bracket. Cut-off texts differ
  // more, because the list's closing bracket then closes the triple: "[1,2" ends early when alone,
  // but as "[[1,2]" it is a closed triple of length 2. The row with -0 matters for the quick path,
  // which must not take it as the integer 0.
  const Case cases[] = {
      {"[1,2,3]", "ok", "ok"},
      {"[-1,0,2147483647]", "ok", "ok"},
      {"[-2147483648,0,0]", "ok", "ok"},
      {" [1,2,3]", "ok", "ok"},
      {"[ 1,2,3]", "ok", "ok"},
      {"[1, 2,3]", "ok", "ok"},
      {"[1,2,3 ]", "ok", "ok"},
      {"[0,2,3]", "ok", "ok"},
      {"[2147483648,0,0]", "invalid value: integer `2147483648`, expected i32 at line 1 column 11",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 12"},
      {"[-2147483649,0,0]", "invalid value: integer `-2147483649`, expected i32 at line 1 column 12",
       "invalid value: integer `-2147483649`, expected i32 at line 1 column 13"},
      {"[12345678901,0,0]", "invalid value: integer `12345678901`, expected i32 at line 1 column 12",
       "invalid value: integer `12345678901`, expected i32 at line 1 column 13"},
      {"[-0,1,2]", "invalid type: floating point `-0.0`, expected i32 at line 1 column 3",
       "invalid type: floating point `-0.0`, expected i32 at line 1 column 4"},
      {"[01,2,3]", "invalid number at line 1 column 3", "invalid number at line 1 column 4"},
      {"[1.0,2,3]", "invalid type: floating point `1.0`, expected i32 at line 1 column 4",
       "invalid type: floating point `1.0`, expected i32 at line 1 column 5"},
      {"[1e2,2,3]", "invalid type: floating point `100.0`, expected i32 at line 1 column 4",
       "invalid type: floating point `100.0`, expected i32 at line 1 column 5"},
      {"[1,2,3,4]", "trailing characters at line 1 column 8", "trailing characters at line 1 column 9"},
      {"[1,2]", "invalid length 2, expected an array of length 3 at line 1 column 5",
       "invalid length 2, expected an array of length 3 at line 1 column 6"},
      {"[1,2,]", "trailing comma at line 1 column 6", "trailing comma at line 1 column 7"},
      {"[-,1,2]", "invalid number at line 1 column 3", "invalid number at line 1 column 4"},
      {"[1,2,3", "EOF while parsing a list at line 1 column 6", "EOF while parsing a list at line 1 column 8"},
      {"[1,2", "EOF while parsing a list at line 1 column 4",
       "invalid length 2, expected an array of length 3 at line 1 column 6"},
      {R"(["1",2,3])", R"(invalid type: string "1", expected i32 at line 1 column 4)",
       R"(invalid type: string "1", expected i32 at line 1 column 5)"},
      {"{}", "invalid type: map, expected an array of length 3 at line 1 column 0",
       "invalid type: map, expected an array of length 3 at line 1 column 1"},
      {"[[1],2,3]", "invalid type: sequence, expected i32 at line 1 column 1",
       "invalid type: sequence, expected i32 at line 1 column 2"},
      {"[1,2,3]x", "trailing characters at line 1 column 8", "expected `,` or `]` at line 1 column 9"},
  };
  const auto outcome = [](const auto& read) { return read ? std::string("ok") : read.error().text(); };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(read<std::array<std::int32_t, 3>>(c.text)), c.alone) << c.text;
    EXPECT_EQ(outcome(read<std::vector<std::array<std::int32_t, 3>>>("[" + std::string(c.text) + "]")), c.in_list)
        << c.text;
  }
  using Triple = std::array<std::int32_t, 3>;
  const Triple extremes = {std::numeric_limits<std::int32_t>::min(), 0, std::numeric_limits<std::int32_t>::max()};
  EXPECT_EQ(*read<Triple>("[-2147483648,0,2147483647]"), extremes);
  // Mixed signs and lengths from one to six digits check the values themselves, which an "ok" in
  // the table does not.
  const std::vector<Triple> rows = {{1, -20, 300}, {4000, -50000, 600000}};
  EXPECT_EQ(*read<std::vector<Triple>>("[[1,-20,300],[4000,-50000,600000]]"), rows);
}

}  // namespace
}  // namespace kq::json

namespace kq::json {
namespace {

using Triangle = std::array<std::array<std::int32_t, 3>, 3>;

// A triangle inside `levels` arrays, each holding the next: how deep a triangle lies decides
// whether its own arrays fit the nesting budget.
struct DeepTriangle {
  Triangle triangle{};
};
// Codec::read receives just the reader and the output, so the depth reaches it through this
// variable. It must equal the number of arrays put around the triangle in the text.
thread_local int t_levels = 0;

// Each call opens one array, demands exactly one element and recurses into it; level 0 reads the
// triangle itself. With levels 2, the text must be the triangle inside two pairs of brackets.
// Going through r.array makes the outer arrays count towards the nesting limit.
bool read_levels(Reader& r, int levels, Triangle& out) {
  if (levels == 0) return Codec<Triangle>::read(r, out);
  return r.array([&] {
    // Belongs to one array and is handed to both next_element calls of that array, so each level
    // needs its own.
    bool first = true;
    if (r.next_element(first) != 1 || !read_levels(r, levels - 1, out)) return false;
    return r.next_element(first) == 0;
  });
}

}  // namespace

template <>
struct Codec<DeepTriangle> {
  static bool read(Reader& r, DeepTriangle& out) { return read_levels(r, t_levels, out.triangle); }
  static void write(std::string&, const DeepTriangle&) {}
};

namespace {

// Triangles written plainly are read in one step; every other spelling falls back to the
// general steps (and each point to the plain read of a triple), with their results and errors.
TEST(Codec, TrianglesReadPlainlyOrByTheGeneralSteps) {
  struct Case {
    const char* text;
    const char* outcome;
  };
  // The faults sit mostly in the last row or at the end, after much of the triangle has matched
  // the plain form. Falling back must then start again from the beginning to give the right
  // column.
  const Case cases[] = {
      {"[[1,2,3],[4,5,6],[7,8,9]]", "ok"},
      {" [[1,2,3],[4,5,6],[7,8,9]]", "ok"},
      {"[[1,2,3], [4,5,6],[7,8,9]]", "ok"},
      {"[ [1,2,3],[4,5,6],[7,8,9]]", "ok"},
      {"[[1,2,3],[4,5,6],[7,8,9] ]", "ok"},
      {"[[-2147483648,0,2147483647],[0,0,0],[0,0,0]]", "ok"},
      {"[[1,2,3],[4,5,6]]", "invalid length 2, expected an array of length 3 at line 1 column 17"},
      {"[[1,2,3],[4,5,6],[7,8,9],[1,2,3]]", "trailing characters at line 1 column 26"},
      {"[[1,2,3],[4,5,6],[7,8]]", "invalid length 2, expected an array of length 3 at line 1 column 22"},
      {"[[1,2,3],[4,5,6],[7,8,9,0]]", "trailing characters at line 1 column 25"},
      {"[[1,2,3],[4,5,6],[7,8,-0]]", "invalid type: floating point `-0.0`, expected i32 at line 1 column 24"},
      {"[[1,2,3],[4,5,6],[7,8,2147483648]]",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 32"},
      {"[[1,2,3],[4,5,6],[7,8,09]]", "invalid number at line 1 column 24"},
      {"[[1,2,3],[4,5,6],[7,8,9]", "EOF while parsing a list at line 1 column 24"},
      {"[[1,2,3],[4,5,6],]", "trailing comma at line 1 column 18"},
      {"[[1,2,3],4,[7,8,9]]", "invalid type: integer `4`, expected an array of length 3 at line 1 column 10"},
  };
  const auto outcome = [](const auto& read) { return read ? std::string("ok") : read.error().text(); };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(read<Triangle>(c.text)), c.outcome) << c.text;
  }
  const Triangle expected = {{{1, -20, 300}, {4000, -50000, 600000}, {0, 2147483647, -2147483648}}};
  EXPECT_EQ(*read<Triangle>("[[1,-20,300],[4000,-50000,600000],[0,2147483647,-2147483648]]"), expected);
  // The second triangle follows directly, so the first read must leave the reader just past its
  // closing bracket.
  EXPECT_EQ(*read<std::vector<Triangle>>("[[[1,-20,300],[4000,-50000,600000],[0,2147483647,-2147483648]],"
                                         "[[1,-20,300],[4000,-50000,600000],[0,2147483647,-2147483648]]]"),
            std::vector<Triangle>(2, expected));
}

// Near the nesting limit a plain triangle gives what the general steps give: the space after its
// first row sends the second text to them, and lies past where either could fail first.
TEST(Codec, PlainTrianglesKeepTheNestingLimit) {
  const std::string plain = "[[1,2,3],[4,5,6],[7,8,9]]";
  const std::string spaced = "[[1,2,3], [4,5,6],[7,8,9]]";
  // Includes the last coordinate, so a read that succeeds without filling the triangle would not
  // match.
  const auto outcome = [](const Result<DeepTriangle>& read) {
    return read ? "ok " + std::to_string(read->triangle[2][2]) : read.error().text();
  };
  // A triangle adds two arrays of its own, so the limit of 127 is crossed between 125 and 126
  // levels. The range covers both sides.
  for (int levels = 122; levels <= 127; ++levels) {
    t_levels = levels;
    const auto around = [&](const std::string& triangle) {
      return std::string(static_cast<std::size_t>(levels), '[') + triangle + std::string(static_cast<std::size_t>(levels), ']');
    };
    EXPECT_EQ(outcome(read<DeepTriangle>(around(plain))), outcome(read<DeepTriangle>(around(spaced)))) << levels;
  }
  // 127 arrays in all fit; 128 do not.
  t_levels = 125;
  EXPECT_EQ(outcome(read<DeepTriangle>(std::string(125, '[') + plain + std::string(125, ']'))), "ok 9");
  t_levels = 126;
  // The outer arrays and the triangle's own make 127; its first row opens the 128th, at column
  // 128.
  EXPECT_EQ(outcome(read<DeepTriangle>(std::string(126, '[') + plain + std::string(126, ']'))),
            "recursion limit exceeded at line 1 column 128");
}

}  // namespace
}  // namespace kq::json
