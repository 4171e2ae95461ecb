/*
 * Reads typed values from a shared Reader and words the errors when the input has another shape.
 * The value readers look at the first character after whitespace and then parse, report the end of
 * input or report a wrong type; false means failure throughout. The integer and float readers
 * narrow what read_number yields. For tagged content, the tag is resolved at once and the other
 * values are checked but kept as text, to be read when the variant is known.
 */
#include "kq/json/codec.h"

#include <cmath>
#include <limits>

namespace kq::json::detail {

// One name gives `a`, two give `a` or `b`, and three give one of `a`, `b`, `c`.
std::string one_of(std::span<const std::string_view> names) {
  std::string out;
  if (names.size() > 2) out += "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) out += names.size() == 2 ? " or " : ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

bool unknown_field(Reader& r, std::string_view key, std::span<const std::string_view> names) {
  std::string message = "unknown field `";
  message += key;
  message += names.empty() ? "`, there are no fields" : "`, expected " + one_of(names);
  return r.custom(std::move(message));
}

bool duplicate_field(Reader& r, std::string_view name) {
  return r.custom("duplicate field `" + std::string(name) + "`");
}

bool missing_field(Reader& r, std::string_view name) {
  return r.custom("missing field `" + std::string(name) + "`");
}

bool invalid_length(Reader& r, std::size_t count, std::string_view expected) {
  return r.custom("invalid length " + std::to_string(count) + ", expected " + std::string(expected));
}

// On entry `count` is the number of elements already read and `first` is the state of the caller's
// walk. The rest is skipped to the end so that the message can give the full length: two fields
// followed by three more elements report 5. A syntax error in a skipped element is reported
// instead of the length.
bool refuse_extra_elements(Reader& r, bool& first, std::size_t count, std::string_view expected) {
  const std::size_t fields = count;
  for (;;) {
    const int k = r.next_element(first);
    if (k < 0) return false;
    if (k == 0) break;
    if (!r.skip_value()) return false;
    ++count;
  }
  return count == fields || invalid_length(r, count, expected);
}

bool too_many_held(Reader& r, std::size_t total, std::size_t expected) {
  return invalid_length(r, total,
                        expected == 1 ? std::string("1 element in sequence")
                                      : std::to_string(expected) + " elements in sequence");
}

std::string struct_word(std::string_view name) { return "struct " + std::string(name); }

std::string array_word(std::string_view word, std::size_t fields) {
  return std::string(word) + " with " + std::to_string(fields) + (fields == 1 ? " element" : " elements");
}

bool read_number(Reader& r, Number& out, std::string_view expected) {
  const int c = r.skip_whitespace();
  if (c == '-') {
    // The minus sign is consumed here and passed on as the false flag, whereas a leading digit is
    // left for parse_number to read.
    r.eat();
    return r.parse_number(false, out);
  }
  if (c >= '0' && c <= '9') return r.parse_number(true, out);
  if (c < 0) return r.peek_error(msg::eof_value);
  return r.invalid_type(expected);
}

namespace {

// The value-level errors of a number; positioned where the number ends.
bool invalid_integer(Reader& r, const Number& n, std::string_view expected) {
  // A floating number is a wrong type, but an integer outside the range is a wrong value: 300
  // against a maximum of 255 reads "invalid value: integer `300`".
  std::string message;
  if (n.kind == Number::Kind::f64) {
    message = "invalid type: floating point `" + f64_message_text(n.f) + "`, expected ";
  } else {
    message = "invalid value: integer `" +
              (n.kind == Number::Kind::u64 ? std::to_string(n.u) : std::to_string(n.i)) +
              "`, expected ";
  }
  message += expected;
  r.custom(std::move(message));
  r.fix_position();
  return false;
}

}  // namespace

bool read_unsigned(Reader& r, std::uint64_t& out, std::uint64_t max, std::string_view expected) {
  Number n;
  if (!read_number(r, n, expected)) return false;
  // A number of any other kind is refused whatever its value, and `out` is written only on
  // success.
  if (n.kind != Number::Kind::u64 || n.u > max) return invalid_integer(r, n, expected);
  out = n.u;
  return true;
}

bool read_signed(Reader& r, std::int64_t& out, std::int64_t min, std::int64_t max,
                 std::string_view expected) {
  Number n;
  if (!read_number(r, n, expected)) return false;
  // Relies on min <= 0 <= max: a negative max would turn into a huge unsigned bound, and min is
  // not consulted for this kind.
  if (n.kind == Number::Kind::u64 && n.u <= static_cast<std::uint64_t>(max)) {
    out = static_cast<std::int64_t>(n.u);
    return true;
  }
  if (n.kind == Number::Kind::i64 && n.i >= min && n.i <= max) {
    out = n.i;
    return true;
  }
  return invalid_integer(r, n, expected);
}

bool read_f64(Reader& r, double& out) {
  Number n;
  if (!read_number(r, n, "f64")) return false;
  // Integers beyond 2^53 may round: 9007199254740993 becomes 9007199254740992.
  out = n.kind == Number::Kind::u64   ? static_cast<double>(n.u)
        : n.kind == Number::Kind::i64 ? static_cast<double>(n.i)
                                      : n.f;
  return true;
}

bool read_f32(Reader& r, float& out) {
  Number n;
  if (!read_number(r, n, "f32")) return false;
  // An integer rounds to the nearest 32-bit float at once; any other number through 64 bits.
  // A magnitude beyond the 32-bit range rounds to infinity from half an ulp above the largest
  // float on (the conversion itself is undefined there).
  constexpr double kInfinityFrom = 0x1.ffffffp+127;  // 2^128 - 2^103
  if (n.kind == Number::Kind::f64 && std::fabs(n.f) > std::numeric_limits<float>::max()) {
    const float magnitude = std::fabs(n.f) >= kInfinityFrom ? std::numeric_limits<float>::infinity()
                                                           : std::numeric_limits<float>::max();
    out = std::signbit(n.f) ? -magnitude : magnitude;
    return true;
  }
  // Going through a double first could round an integer twice. 2^60 + 2^36 + 1 lies just above the
  // middle of two floats and rounds up, but a double drops the 1, and the tie would then round
  // down to 2^60.
  out = n.kind == Number::Kind::u64   ? static_cast<float>(n.u)
        : n.kind == Number::Kind::i64 ? static_cast<float>(n.i)
                                      : static_cast<float>(n.f);
  return true;
}

bool read_bool(Reader& r, bool& out) {
  const int c = r.skip_whitespace();
  if (c == 't' || c == 'f') {
    r.eat();
    // Set before the rest of the word is checked, so `out` may have changed even when the call
    // fails.
    out = c == 't';
    return r.parse_ident(out ? "rue" : "alse");
  }
  if (c < 0) return r.peek_error(msg::eof_value);
  return r.invalid_type("a boolean");
}

bool read_string(Reader& r, std::string& out) {
  const int c = r.skip_whitespace();
  if (c == '"') {
    r.eat();
    std::string_view text;
    if (!r.parse_string(text)) return false;
    out.assign(text);
    return true;
  }
  if (c < 0) return r.peek_error(msg::eof_value);
  return r.invalid_type("a string");
}

bool read_unit(Reader& r) {
  const int c = r.skip_whitespace();
  if (c == 'n') {
    r.eat();
    return r.parse_ident("ull");
  }
  if (c < 0) return r.peek_error(msg::eof_value);
  return r.invalid_type("unit");
}

// Names must match exactly, and `index` is left alone when none does.
bool read_variant_name(Reader& r, std::span<const std::string_view> names, std::size_t& index) {
  const int c = r.skip_whitespace();
  if (c != '"') {
    if (c < 0) return r.peek_error(msg::eof_value);
    return r.invalid_type("variant identifier");
  }
  r.eat();
  std::string_view text;
  if (!r.parse_string(text)) return false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) {
      index = i;
      return true;
    }
  }
  std::string message = "unknown variant `";
  message += text;
  message += names.empty() ? "`, there are no variants" : "`, expected " + one_of(names);
  r.custom(std::move(message));
  r.fix_position();
  return false;
}

namespace {

// Reads one value, checked like any other, and keeps its text.
bool hold_value(Reader& r, std::string_view& text) {
  // Whitespace is skipped before the start is noted, so the held text begins with the value
  // itself.
  r.skip_whitespace();
  const char* start = r.here();
  // The parsed value is thrown away; reading it validates the text and moves the reader to its
  // end.
  Value ignored;
  if (!read_value(r, ignored)) return false;
  // A view into the reader's input, not a copy, so that input must outlive the held content.
  text = std::string_view(start, static_cast<std::size_t>(r.here() - start));
  return true;
}

}  // namespace

// Accepts an object with the tag at any position, or an array with the tag first. With tag key
// "kind", {"x":1,"kind":"a"} holds x with the text 1, and ["a",1] holds the single element 1; both
// set `out.tag` to the index of "a".
bool read_tagged_content(Reader& r, std::string_view tag_key,
                         std::span<const std::string_view> variants, std::string_view expected,
                         HeldContent& out) {
  const auto members = [&] {
    bool first = true;
    bool has_tag = false;
    std::string_view key;
    for (;;) {
      const int k = r.next_member(first, key);
      if (k < 0) return false;
      if (k == 0) break;
      if (key == tag_key) {
        // Only a repeated tag is refused here. Other repeated keys are all held, in input order.
        if (has_tag) return duplicate_field(r, tag_key);
        has_tag = true;
        if (!r.object_colon() || !read_variant_name(r, variants, out.tag)) return false;
        continue;
      }
      // The key is copied before the value is read, because `key` is only a view and the reader
      // moves on.
      std::string owned(key);
      std::string_view text;
      if (!r.object_colon() || !hold_value(r, text)) return false;
      out.members.emplace_back(std::move(owned), text);
    }
    // Known only at the closing brace, as the tag may be the last member.
    if (!has_tag) return missing_field(r, tag_key);
    return true;
  };
  const auto elements = [&] {
    out.is_array = true;
    bool first = true;
    int k = r.next_element(first);
    if (k < 0) return false;
    if (k == 0) return missing_field(r, tag_key);
    if (!read_variant_name(r, variants, out.tag)) return false;
    for (;;) {
      k = r.next_element(first);
      // Zero is the regular end of the array and a success; a negative result is an error.
      if (k <= 0) return k == 0;
      std::string_view text;
      if (!hold_value(r, text)) return false;
      out.elements.push_back(text);
    }
  };
  return read_compound(r, expected, members, elements);
}

}  // namespace kq::json::detail
