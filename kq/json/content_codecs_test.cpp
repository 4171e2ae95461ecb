/*
 * Checks the content readers, the coordinate bound and the list helpers through their plain
 * function interface. A shared helper runs a reader over a whole text and returns the error
 * message, or an empty string on success. The remaining tests call the functions directly and
 * compare values.
 */
#include "kq/json/content_codecs.h"

#include <gtest/gtest.h>

#include <limits>

namespace kq::json {
namespace {

// T has to be named at the call because it appears in no parameter, while F is deduced from the
// reader function passed in.
template <class T, class F>
std::string error_of(std::string_view text, F read) {
  Reader r(text);
  T out{};
  // The end check runs after a successful read and catches text left over behind the value. When
  // the read itself fails, the check is skipped and its error is the one reported.
  if (read(r, out) && r.end_document()) return "";
  return r.to_error().text();
}

TEST(ContentCodecs, OptionalReaders) {
  Reader null_text("null");
  // Starts with a value, so the test shows that null clears what was there before.
  std::optional<std::string> text = "x";
  ASSERT_TRUE(read_optional_text(null_text, text));
  EXPECT_FALSE(text.has_value());
  Reader empty("\"\"");
  ASSERT_TRUE(read_optional_text(empty, text));
  EXPECT_EQ(text, "");
  EXPECT_EQ((error_of<std::optional<std::string>>("5", read_optional_text)),
            "invalid type: integer `5`, expected a string at line 1 column 1");
  EXPECT_EQ((error_of<std::optional<std::string>>("nul", read_optional_text)),
            "EOF while parsing a value at line 1 column 3");

  // False, zero and empty containers are still values; null is the one input here that counts as
  // absent.
  for (const char* present : {"false", "0", "[]", "{}"}) {
    Reader r(present);
    std::optional<Value> value;
    ASSERT_TRUE(read_optional_json_value(r, value)) << present;
    EXPECT_TRUE(value.has_value()) << present;
  }
  Reader r("null");
  std::optional<Value> value = Value(true);
  ASSERT_TRUE(read_optional_json_value(r, value));
  EXPECT_FALSE(value.has_value());
}

TEST(ContentCodecs, ListReaders) {
  EXPECT_EQ((error_of<std::vector<std::uint16_t>>("[0,65535]", read_u16_list)), "");
  EXPECT_EQ((error_of<std::vector<std::uint16_t>>("[]", read_u16_list)), "");
  EXPECT_EQ((error_of<std::vector<std::uint16_t>>("[65536]", read_u16_list)),
            "invalid value: integer `65536`, expected u16 at line 1 column 6");
  // A negative integer is of the right type but out of range, hence "invalid value" and not
  // "invalid type".
  EXPECT_EQ((error_of<std::vector<std::uint16_t>>("[-1]", read_u16_list)),
            "invalid value: integer `-1`, expected u16 at line 1 column 3");
  EXPECT_EQ((error_of<std::vector<U32Pair>>("[[1,2],[3,4]]", read_u32_pair_list)), "");
  EXPECT_EQ((error_of<std::vector<U32Pair>>("[[1]]", read_u32_pair_list)),
            "invalid length 1, expected an array of length 2 at line 1 column 4");
  EXPECT_EQ((error_of<std::vector<U64Pair>>("[[1,2,3]]", read_u64_pair_list)),
            "trailing characters at line 1 column 7");
  // The reader takes the full 32-bit range, including coordinates far beyond the content bound.
  // Checking the bound is a separate step for the caller.
  EXPECT_EQ((error_of<std::vector<Triangle>>("[[[1,2,3],[4,5,6],[-7,8,-2147483648]]]", read_triangle_list)), "");
  EXPECT_EQ((error_of<std::vector<Triangle>>("[[[1,2,3],[4,5,6]]]", read_triangle_list)),
            "invalid length 2, expected an array of length 3 at line 1 column 18");
  EXPECT_EQ((error_of<std::vector<std::string>>(R"(["a",1])", read_text_list)),
            "invalid type: integer `1`, expected a string at line 1 column 6");

  EXPECT_EQ(*read_text_list_value(*parse_value(R"(["b","a"])")), (std::vector<std::string>{"b", "a"}));
  // A Value is already detached from its text, so these messages end without a line and column.
  EXPECT_EQ(read_text_list_value(*parse_value(R"(["b",null])")).error().text(),
            "invalid type: null, expected a string");
  EXPECT_EQ(read_text_list_value(*parse_value(R"({"a":1})")).error().text(),
            "invalid type: map, expected a sequence");
}

TEST(ContentCodecs, CoordinateBound) {
  // Both signs are tried at the bound and one past it, along with the most negative value, whose
  // magnitude does not fit a signed 32-bit integer.
  const std::pair<std::int32_t, bool> cases[] = {
      {1000000, false}, {-1000000, false}, {1000001, true}, {-1000001, true},
      {std::numeric_limits<std::int32_t>::min(), true}, {0, false},
  };
  for (const auto& [c, out] : cases) {
    // Each call puts c in the last part the function looks at: the second run, the third point,
    // the second list. A function that dropped that part would return false for 1000001.
    EXPECT_EQ(any_coordinate_out_of_range(std::array{0, 0}, std::array{c}), out) << c;
    EXPECT_EQ(any_seat_coordinate_out_of_range({0, 0, 0}, {0, 0, 0}, {0, 0, c}), out) << c;
    const std::vector<Triangle> triangles{Triangle{Point{0, 0, 0}, Point{0, c, 0}, Point{0, 0, 0}}};
    EXPECT_EQ(any_triangle_coordinate_out_of_range({}, triangles), out) << c;
  }
}

TEST(ContentCodecs, SetsAndEqualities) {
  const std::vector<std::string> texts{"b", "a", "b", "ab"};
  EXPECT_EQ(collect_sorted_keys(texts), (std::set<std::string>{"a", "ab", "b"}));
  // Holds the same texts with the first two exchanged, so equality must depend on position and not
  // just on content.
  const std::vector<std::string> swapped{"a", "b", "b", "ab"};
  EXPECT_FALSE(texts_equal(texts, swapped));
  EXPECT_TRUE(texts_equal(texts, texts));
  const std::array<std::string_view, 4> literals{"b", "a", "b", "ab"};
  EXPECT_TRUE(texts_equal_literals(texts, literals));
  // Differs in letter case alone, which is enough to make the lists unequal.
  const std::array<std::string_view, 4> other{"b", "a", "b", "AB"};
  EXPECT_FALSE(texts_equal_literals(texts, other));
}

}  // namespace
}  // namespace kq::json
