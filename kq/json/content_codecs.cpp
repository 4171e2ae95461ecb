/*
 * Gives the content documents plain functions over the Codec templates, plus a few checks on data
 * already read. The readers forward to one Codec instantiation each and pass on its success flag,
 * leaving error details in the reader. The header names no Codec, so a caller needs just the
 * reader and value types. The bound tests all end in one check per coordinate, and the list
 * helpers work on spans without changing their input.
 */
#include "kq/json/content_codecs.h"

#include "kq/json/codec.h"

namespace kq::json {

bool read_optional_text(Reader& reader, std::optional<std::string>& out) {
  return Codec<std::optional<std::string>>::read(reader, out);
}

// Null leaves out without a value; it does not become a Value that holds null.
bool read_optional_json_value(Reader& reader, std::optional<Value>& out) {
  return Codec<std::optional<Value>>::read(reader, out);
}

bool read_text_list(Reader& reader, std::vector<std::string>& out) {
  return Codec<std::vector<std::string>>::read(reader, out);
}

bool read_u16_list(Reader& reader, std::vector<std::uint16_t>& out) {
  return Codec<std::vector<std::uint16_t>>::read(reader, out);
}

bool read_triangle_list(Reader& reader, std::vector<Triangle>& out) {
  return Codec<std::vector<Triangle>>::read(reader, out);
}

bool read_u32_pair_list(Reader& reader, std::vector<U32Pair>& out) {
  return Codec<std::vector<U32Pair>>::read(reader, out);
}

bool read_u64_pair_list(Reader& reader, std::vector<U64Pair>& out) {
  return Codec<std::vector<U64Pair>>::read(reader, out);
}

// Each accessor is dereferenced without a test because the case has already fixed the kind.
std::string found_text(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null: return "null";
    case Value::Kind::boolean: return *value.as_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::u64: return "integer `" + std::to_string(*value.as_u64()) + "`";
    case Value::Kind::i64: return "integer `" + std::to_string(*value.as_i64()) + "`";
    case Value::Kind::f64: return "floating point `" + f64_message_text(*value.as_f64()) + "`";
    case Value::Kind::text: return "string " + quoted_for_message(*value.as_text());
    case Value::Kind::array: return "sequence";
    case Value::Kind::object: return "map";
  }
  // Reached if kind() holds something outside the listed cases, so the function still returns a
  // text.
  return "map";
}

// Stops at the first element that is not a string and returns the error alone, dropping the texts
// gathered so far. An empty array gives an empty list.
Result<std::vector<std::string>> read_text_list_value(const Value& value) {
  const Array* elements = value.as_array();
  if (elements == nullptr) return fail("invalid type: " + found_text(value) + ", expected a sequence");
  std::vector<std::string> texts;
  texts.reserve(elements->size());
  for (const Value& element : *elements) {
    const Text* text = element.as_text();
    if (text == nullptr) return fail("invalid type: " + found_text(element) + ", expected a string");
    texts.push_back(*text);
  }
  return texts;
}

namespace {

// For -2147483648 the cast gives 2147483648, and subtracting that from 0 modulo 2^32 gives
// 2147483648 again, the true magnitude. Negating the signed value would overflow.
bool out_of_range(std::int32_t coordinate) {
  // The magnitude as an unsigned number, so the most negative value does not overflow.
  const std::uint32_t magnitude = coordinate < 0 ? 0u - static_cast<std::uint32_t>(coordinate)
                                                 : static_cast<std::uint32_t>(coordinate);
  // The bound itself is allowed: 1000000 and -1000000 pass, 1000001 does not.
  return magnitude > kCoordinateBound;
}

bool any_out_of_range(std::span<const Triangle> triangles) {
  for (const Triangle& triangle : triangles) {
    for (const Point& point : triangle) {
      if (any_coordinate_out_of_range(point, {})) return true;
    }
  }
  return false;
}

}  // namespace

bool any_coordinate_out_of_range(std::span<const std::int32_t> first, std::span<const std::int32_t> second) {
  // The braces hold two spans, so the loop copies views and not coordinates. Empty spans add
  // nothing, and two of them give false.
  for (const auto run : {first, second}) {
    for (const std::int32_t coordinate : run) {
      if (out_of_range(coordinate)) return true;
    }
  }
  return false;
}

bool any_seat_coordinate_out_of_range(const Point& a, const Point& b, const Point& c) {
  // Three points go through a function that takes two runs, so the third is checked alone with an
  // empty second run.
  return any_coordinate_out_of_range(a, b) || any_coordinate_out_of_range(c, {});
}

bool any_triangle_coordinate_out_of_range(std::span<const Triangle> first,
                                          std::span<const Triangle> second) {
  return any_out_of_range(first) || any_out_of_range(second);
}

std::set<std::string> collect_sorted_keys(std::span<const std::string> texts) {
  return std::set<std::string>(texts.begin(), texts.end());
}

bool texts_equal(std::span<const std::string> a, std::span<const std::string> b) {
  // Must come before the loop, which indexes b by the size of a. Lists of different length are
  // simply unequal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool texts_equal_literals(std::span<const std::string> texts, std::span<const std::string_view> literals) {
  if (texts.size() != literals.size()) return false;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] != literals[i]) return false;
  }
  return true;
}

}  // namespace kq::json
