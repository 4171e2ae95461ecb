// The strict JSON reader: a cursor over the bytes of one document with the syntax steps every
// typed and generic reader is built from, and the error it stopped at.
//
// Errors carry the messages and positions of the common JSON libraries that use these texts:
// the line counts from 1, the column is the 1-based byte position in its line of the byte being
// looked at when the error is found (0 at the very start of a line). Some errors (a missing or
// unknown field, a wrong array length) are raised without a position; the value that encloses
// them fixes it once its closing bracket or brace has been read (`fix_position`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kq/base/error.h"

namespace kq::json {

// The syntax messages.
namespace msg {
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view eof_string = "EOF while parsing a string";
inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view expected_colon = "expected `:`";
inline constexpr std::string_view expected_list_comma = "expected `,` or `]`";
inline constexpr std::string_view expected_object_comma = "expected `,` or `}`";
inline constexpr std::string_view expected_ident = "expected ident";
inline constexpr std::string_view expected_value = "expected value";
inline constexpr std::string_view invalid_escape = "invalid escape";
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view number_out_of_range = "number out of range";
inline constexpr std::string_view invalid_unicode = "invalid unicode code point";
inline constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view key_must_be_string = "key must be a string";
inline constexpr std::string_view lone_surrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view trailing_comma = "trailing comma";
inline constexpr std::string_view trailing_characters = "trailing characters";
inline constexpr std::string_view end_of_hex_escape = "unexpected end of hex escape";
inline constexpr std::string_view recursion_limit = "recursion limit exceeded";
}  // namespace msg

// At most this many arrays and objects may be open at once.
inline constexpr int kMaxDepth = 127;

// A JSON number as the reader classifies it: a non-negative integer that fits 64 bits, a
// negative one that fits 64 bits, or a 64-bit float (every number with a fraction or exponent,
// and every integer beyond both ranges).
struct Number {
  enum class Kind : std::uint8_t { u64, i64, f64 };
  Kind kind = Kind::u64;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

// The line and column of an error; line 0 when it has none.
struct Position {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

class Reader {
 public:
  explicit Reader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // ---- cursor ----
  // The next byte (0..255), or -1 at the end.
  int peek() const { return p_ < end_ ? static_cast<unsigned char>(*p_) : -1; }
  void eat() { ++p_; }
  int next() { return p_ < end_ ? static_cast<unsigned char>(*p_++) : -1; }
  // Skips space, tab, line feed and carriage return; returns the byte after them or -1.
  int skip_whitespace() {
    while (p_ < end_) {
      const char c = *p_;
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
      ++p_;
    }
    return -1;
  }
  const char* here() const { return p_; }
  std::size_t index() const { return static_cast<std::size_t>(p_ - begin_); }

  // ---- errors (each returns false, for `return r.error(...)`) ----
  // At the last byte read.
  bool error(std::string_view message);
  // At the byte being peeked (the last byte when at the end).
  bool peek_error(std::string_view message);
  // Without a position yet; the enclosing value fixes it.
  bool custom(std::string message);
  // Gives an error that has no position the current one.
  void fix_position();

  bool failed() const { return failed_; }
  const std::string& error_message() const { return message_; }
  Position error_position() const;
  // The error as the program shows it: "message at line L column C".
  Error to_error() const;

  // ---- syntax steps ----
  // The rest of a literal whose first byte has been eaten ("ull" of null).
  bool parse_ident(std::string_view rest);
  // A string whose opening quote has been eaten, escapes decoded and checked as UTF-8. The
  // view points into the input or into a scratch buffer that the next string overwrites.
  bool parse_string(std::string_view& out);
  // A number; for a negative one the minus sign has been eaten and `positive` is false.
  bool parse_number(bool positive, Number& out);
  // "invalid type: <the value found>, expected <expected>": reads the value to describe it.
  bool invalid_type(std::string_view expected);
  // "EOF while parsing a value" or "expected value" for the byte that starts no value.
  bool no_value(int peeked) { return peek_error(peeked < 0 ? msg::eof_value : msg::expected_value); }

  // Opening an array or object takes one level of the budget; the 128th fails.
  bool enter() {
    if (--depth_ == 0) return peek_error(msg::recursion_limit);
    return true;
  }
  void leave() { ++depth_; }

  // The next element of an array: 1 when one starts here (not yet read), 0 at the closing
  // bracket (not yet eaten), -1 on error. `first` is true before the first element.
  int next_element(bool& first);
  // The next key of an object: 1 when its opening quote is next (not yet eaten), 0 at the
  // closing brace (not yet eaten), -1 on error.
  int next_key(bool& first);
  // next_key, then the key itself, decoded (a view as parse_string gives): 1 with `key` set.
  int next_member(bool& first, std::string_view& key);
  bool object_colon();
  // The closing bracket or brace after the last element a reader wanted.
  bool end_array();
  bool end_object();
  // Only whitespace may follow the document.
  bool end_document();

  // "[a,b,...]": exactly `n` integers in [min, max], written plainly (an optional minus, no
  // leading zero, at most ten digits), with no space inside the brackets. This is the shape of
  // the coordinate lists that make up most of a scene's bytes, read here without the general
  // steps. On a match the cursor is past the closing bracket and `out` holds the values; on
  // anything else nothing is read and false is returned, and the general steps, whose result
  // and error stand, read the value instead.
  bool read_plain_integers(std::int64_t* out, std::size_t n, std::int64_t min, std::int64_t max);
  // "[[a,b,...],[...],...]": exactly `rows` such lists of `n` integers each, written as
  // read_plain_integers reads one, with no space inside the outer brackets either; `out` holds
  // the rows one after the other. The same on a mismatch: nothing is read.
  bool read_plain_integer_rows(std::int64_t* out, std::size_t rows, std::size_t n, std::int64_t min,
                               std::int64_t max);

  // Scans one well-formed value of any kind and drops it. The scan keeps its own stack of open
  // brackets, so its nesting is bounded only by the text and takes nothing from the budget.
  bool skip_value();

  // Runs `body` between an opening bracket or brace (at the cursor) and its closing one, with
  // the nesting budget. When the body fails with an error that has no position, the closing
  // step still runs and the error takes the position after it.
  template <class Body>
  bool array(Body&& body) {
    if (!enter()) return false;
    eat();
    const bool ok = body();
    leave();
    return finish(ok, true);
  }
  template <class Body>
  bool object(Body&& body) {
    if (!enter()) return false;
    eat();
    const bool ok = body();
    leave();
    return finish(ok, false);
  }

 private:
  // Past the opening bracket of an array at the cursor, after whitespace; nullptr when none is.
  const char* plain_array_start() const;
  bool finish(bool ok, bool is_array);
  bool set_error(std::string message, std::size_t at);
  bool parse_escape();
  bool decode_hex(std::uint32_t& out);
  bool parse_float_tail(const char* start, bool positive, bool nonzero, Number& out);

  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_ = kMaxDepth + 1;
  std::string scratch_;

  bool failed_ = false;
  bool positioned_ = false;
  std::size_t error_index_ = 0;
  std::string message_;
};

// The position of byte index `at` of `text` as the errors count it.
Position position_of(std::string_view text, std::size_t at);

// A string as the value found of an invalid-type message shows it: in double quotes, with the
// quote, the backslash and control characters escaped ("string \"a\\n\"").
std::string quoted_for_message(std::string_view text);

}  // namespace kq::json
