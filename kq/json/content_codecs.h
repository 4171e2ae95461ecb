// The small readers, bound tests, ordered sets and list equalities that the content documents
// share. Points are three signed 32-bit coordinates in millimetres (east, north, up).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kq/base/error.h"
#include "kq/json/reader.h"
#include "kq/json/value.h"

namespace kq::json {

using Point = std::array<std::int32_t, 3>;
using Triangle = std::array<Point, 3>;
using U32Pair = std::array<std::uint32_t, 2>;
using U64Pair = std::array<std::uint64_t, 2>;

// Every coordinate a content check bounds lies within one kilometre either way.
inline constexpr std::uint32_t kCoordinateBound = 1000000;

// ---- readers at the reader's position; errors are the reader's own ----

// null (absent) or a string; a present empty string is not absent.
bool read_optional_text(Reader& reader, std::optional<std::string>& out);
// null (absent) or any other value, held whole (sorted keys, the last of a repeated key).
bool read_optional_json_value(Reader& reader, std::optional<Value>& out);
// Arrays of any length.
bool read_text_list(Reader& reader, std::vector<std::string>& out);
bool read_u16_list(Reader& reader, std::vector<std::uint16_t>& out);
bool read_triangle_list(Reader& reader, std::vector<Triangle>& out);
bool read_u32_pair_list(Reader& reader, std::vector<U32Pair>& out);
bool read_u64_pair_list(Reader& reader, std::vector<U64Pair>& out);

// The texts of a generic array; an error (without a position) for another value or element.
Result<std::vector<std::string>> read_text_list_value(const Value& value);

// What an invalid-type message calls a value: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string found_text(const Value& value);

// ---- bound tests: true at the first coordinate whose magnitude exceeds 1,000,000 ----

bool any_coordinate_out_of_range(std::span<const std::int32_t> first, std::span<const std::int32_t> second);
bool any_seat_coordinate_out_of_range(const Point& a, const Point& b, const Point& c);
bool any_triangle_coordinate_out_of_range(std::span<const Triangle> first,
                                          std::span<const Triangle> second);

// ---- ordered sets and equalities ----

// The distinct texts, in byte order.
std::set<std::string> collect_sorted_keys(std::span<const std::string> texts);

// Same bytes at every position; the caller has compared the lengths.
bool texts_equal(std::span<const std::string> a, std::span<const std::string> b);
bool texts_equal_literals(std::span<const std::string> texts, std::span<const std::string_view> literals);

}  // namespace kq::json
