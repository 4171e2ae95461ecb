/*
 * Implements the pull parser beneath the JSON codec: a cursor moves over the input while callers
 * ask for the next element, key, string or number. Steps that fail record one message in the
 * reader and return false, or -1 where the result has three outcomes, so callers simply pass the
 * failure up. Line and column are worked out only when the error is asked for. Strings are viewed
 * in place unless an escape forces a copy into the shared scratch buffer. The plain-integer
 * functions are shortcuts that leave the cursor alone when the text does not fit them.
 */
#include "kq/json/reader.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kq/base/error_text.h"
#include "kq/base/utf8.h"
#include "kq/json/float_text.h"

namespace kq::json {
namespace {

// The first byte from `p` on that is below 0x20, a quote, a backslash or from 0x80, or `end`.
const char* find_special(const char* p, const char* end) {
#if defined(__SSE2__)
  // Sixteen bytes at a time. As signed bytes, those below 0x20 and those from 0x80 are the ones
  // less than 0x20.
  while (end - p >= 16) {
    // The load needs no alignment, and the loop condition guarantees that all sixteen bytes lie
    // before `end`.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i special =
        _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    const int mask = _mm_movemask_epi8(special);
    // Bit k of the mask stands for byte k, so the lowest set bit is the first special byte: mask
    // 0b101000 gives p + 3.
    if (mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  // In little-endian order the first byte in memory is the lowest in the word, so counting
  // trailing zeros finds the first match. With SSE2 this loop handles a remainder of 8 to 15
  // bytes.
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      // The XOR turns a matching byte into zero, which the subtraction below then detects.
      const std::uint64_t quote = w ^ (kOnes * '"');
      const std::uint64_t backslash = w ^ (kOnes * '\\');
      // A byte's high bit is set here when it is special; borrows may also mark bytes above the
      // first special one, never below it.
      const std::uint64_t special = (((w - kOnes * 0x20) & ~w) | ((quote - kOnes) & ~quote) |
                                     ((backslash - kOnes) & ~backslash) | w) &
                                    kHigh;
      // The marks sit on bit 7 of each byte: a special third byte gives 23 trailing zeros, and 23
      // / 8 = 2.
      if (special != 0) return p + std::countr_zero(special) / 8;
      p += 8;
    }
  }
  // Goes byte by byte through what the wider loops leave over, or through everything where neither
  // applies.
  for (; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return p;
  }
  return p;
}

// Scans the plain bytes of a string from `p`: stops at the closing quote, a backslash, a control
// character or the end, and checks the UTF-8 of what it passes over, setting `bad` at an
// ill-formed sequence (the scan goes on to the stop byte). None of the stop bytes can continue a
// sequence, so the runs between escapes are well-formed exactly when the decoded string is.
const char* scan_string_run(const char* p, const char* end, bool& bad) {
  for (;;) {
    p = find_special(p, end);
    if (p == end) return p;
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80) return p;  // a quote, a backslash or a control character
    const std::size_t len = utf8_sequence_length(reinterpret_cast<const unsigned char*>(p),
                                                 reinterpret_cast<const unsigned char*>(end));
    if (len != 0) {
      p += len;
    } else {
      bad = true;
      // A single step past the bad byte keeps the loop moving and lets the scan find the end of
      // the string.
      ++p;
    }
  }
}

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}


}  // namespace

// Makes text readable inside an error message: quotes, backslashes and control characters are
// escaped, while other bytes, including longer UTF-8 sequences, pass through unchanged.
std::string quoted_for_message(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    // 0x100 is larger than any byte and so means that no control character was found.
    std::uint32_t control = 0x100;
    if (c < 0x20 || c == 0x7F) control = c;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      control = static_cast<unsigned char>(text[i + 1]);  // U+0080..U+009F
      ++i;
    }
    if (control == 0x100) {
      out += static_cast<char>(c);
      continue;
    }
    char buffer[8];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, control, 16).ptr;
    out += "\\u{";
    out.append(buffer, end);
    out += '}';
  }
  out += '"';
  return out;
}

namespace {

std::string describe(const Number& n) {
  switch (n.kind) {
    case Number::Kind::u64: return "integer `" + std::to_string(n.u) + "`";
    case Number::Kind::i64: return "integer `" + std::to_string(n.i) + "`";
    case Number::Kind::f64: break;
  }
  return "floating point `" + f64_message_text(n.f) + "`";
}

}  // namespace

Position position_of(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  std::size_t start_of_line = 0;
  std::uint64_t line = 1;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      start_of_line = i + 1;
    }
  }
  return {line, at - start_of_line};
}


// ---- errors ----

bool Reader::set_error(std::string message, std::size_t at) {
  failed_ = true;
  positioned_ = true;
  error_index_ = at;
  message_ = std::move(message);
  return false;
}

// Takes the cursor as the position, so a byte already consumed by next() is counted.
bool Reader::error(std::string_view message) { return set_error(std::string(message), index()); }

bool Reader::peek_error(std::string_view message) {
  // The offending byte has only been peeked at, so one is added to give the position as if it had
  // been read. At the end of input there is no such byte, hence the cap.
  const std::size_t size = static_cast<std::size_t>(end_ - begin_);
  return set_error(std::string(message), std::min(size, index() + 1));
}

bool Reader::custom(std::string message) {
  // The message has no position yet; fix_position later gives it the cursor of that moment, and
  // does nothing to an error that already has one.
  failed_ = true;
  positioned_ = false;
  message_ = std::move(message);
  return false;
}

void Reader::fix_position() {
  if (failed_ && !positioned_) {
    positioned_ = true;
    error_index_ = index();
  }
}

Position Reader::error_position() const {
  // Without a failure, or before the error has a position, the result is a default Position.
  if (!failed_ || !positioned_) return {};
  return position_of(std::string_view(begin_, static_cast<std::size_t>(end_ - begin_)), error_index_);
}

Error Reader::to_error() const {
  const Position at = error_position();
  return Error(json_error_text(message_, at.line, at.column));
}

// ---- syntax ----

bool Reader::parse_ident(std::string_view rest) {
  // The caller has already eaten the first letter, so `rest` is "ull" for null.
  for (const char expected : rest) {
    const int c = next();
    if (c < 0) return error(msg::eof_value);
    if (c != static_cast<unsigned char>(expected)) return error(msg::expected_ident);
  }
  return true;
}

// Starts just after the opening quote. The view in `out` points into the input, or into scratch_
// if the string has an escape; in that case the next string with an escape overwrites it, so a
// caller that needs it longer must copy it.
bool Reader::parse_string(std::string_view& out) {
  // `start` marks the first byte not yet copied. For ab\ncd the buffer receives "ab", then the
  // newline, then "cd" at the closing quote.
  const char* start = p_;
  bool copied = false;
  bool bad_utf8 = false;
  for (;;) {
    p_ = scan_string_run(p_, end_, bad_utf8);
    if (p_ == end_) return error(msg::eof_string);
    const char c = *p_;
    if (c == '"') {
      if (copied) {
        scratch_.append(start, p_);
        out = scratch_;
      } else {
        out = std::string_view(start, static_cast<std::size_t>(p_ - start));
      }
      // The quote is consumed before the UTF-8 verdict, so that error is placed after the whole
      // string.
      ++p_;
      if (bad_utf8) return error(msg::invalid_unicode);
      return true;
    }
    if (c == '\\') {
      if (!copied) {
        // Cleared at the first escape only; later escapes in the same string add to what is there.
        scratch_.clear();
        copied = true;
      }
      scratch_.append(start, p_);
      ++p_;
      if (!parse_escape()) return false;
      start = p_;
      continue;
    }
    ++p_;
    return error(msg::control_character);
  }
}

bool Reader::decode_hex(std::uint32_t& out) {
  if (end_ - p_ < 4) {
    // With fewer than four bytes left the error belongs at the end of the input, so the cursor
    // moves there first.
    p_ = end_;
    return error(msg::eof_string);
  }
  std::uint32_t n = 0;
  for (int k = 0; k < 4; ++k) {
    const int v = hex_value(static_cast<unsigned char>(*p_++));
    if (v < 0) return error(msg::invalid_escape);
    n = (n << 4) | static_cast<std::uint32_t>(v);
  }
  out = n;
  return true;
}

bool Reader::parse_escape() {
  const int c = next();
  // The backslash is already consumed; the decoded character is appended to scratch_.
  switch (c) {
    case -1: return error(msg::eof_string);
    case '"': scratch_ += '"'; return true;
    case '\\': scratch_ += '\\'; return true;
    case '/': scratch_ += '/'; return true;
    case 'b': scratch_ += '\b'; return true;
    case 'f': scratch_ += '\f'; return true;
    case 'n': scratch_ += '\n'; return true;
    case 'r': scratch_ += '\r'; return true;
    case 't': scratch_ += '\t'; return true;
    case 'u': break;
    default: return error(msg::invalid_escape);
  }
  std::uint32_t n = 0;
  if (!decode_hex(n)) return false;
  // A trailing surrogate may not come first.
  if (n >= 0xDC00 && n <= 0xDFFF) return error(msg::lone_surrogate);
  if (n < 0xD800 || n > 0xDBFF) {
    append_utf8(scratch_, n);
    return true;
  }
  // A leading surrogate must be followed by the escape of a trailing one.
  for (const char want : {'\\', 'u'}) {
    const int d = peek();
    if (d < 0) return error(msg::eof_string);
    eat();
    if (d != want) return error(msg::end_of_hex_escape);
  }
  std::uint32_t n2 = 0;
  if (!decode_hex(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return error(msg::lone_surrogate);
  // Each half carries ten bits: D83D and DE00 give (0x3D << 10 | 0x200) + 0x10000 = 0x1F600.
  append_utf8(scratch_, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  return true;
}

// Starts at the first digit, with any minus already eaten. A plain integer becomes u64, or i64
// when negative; a fraction, an exponent or a magnitude that does not fit makes it f64.
bool Reader::parse_number(bool positive, Number& out) {
  // Steps back to the minus so that the float conversion sees the sign.
  const char* start = positive ? p_ : p_ - 1;
  const int c = next();
  if (c < 0) return error(msg::eof_value);
  std::uint64_t significand = 0;
  if (c == '0') {
    const int d = peek();
    // A leading zero must stand alone, so 01 is refused.
    if (d >= '0' && d <= '9') return peek_error(msg::invalid_number);
  } else if (c >= '1' && c <= '9') {
    significand = static_cast<std::uint64_t>(c - '0');
    for (;;) {
      const int d = peek();
      if (d < '0' || d > '9') break;
      const auto digit = static_cast<std::uint64_t>(d - '0');
      // Tested before multiplying, so the sum cannot wrap. With 1844674407370955161 so far, a
      // digit 5 still fits and gives the largest 64-bit value, while a 6 does not. The digit is
      // not eaten yet; the float tail picks it up.
      if (significand > (UINT64_MAX - digit) / 10) {
        return parse_float_tail(start, positive, true, out);  // beyond 64 bits: a float
      }
      eat();
      significand = significand * 10 + digit;
    }
  } else {
    return error(msg::invalid_number);
  }
  const int d = peek();
  if (d == '.' || d == 'e' || d == 'E') return parse_float_tail(start, positive, significand != 0, out);
  if (positive) {
    out.kind = Number::Kind::u64;
    out.u = significand;
  } else if (significand == 0 || significand > (std::uint64_t{1} << 63)) {
    // -0 and integers below the signed range are floats.
    out.kind = Number::Kind::f64;
    // Negating after the conversion to double is what keeps the sign of -0.
    out.f = -static_cast<double>(significand);
  } else {
    out.kind = Number::Kind::i64;
    // Negation in unsigned arithmetic also covers 2^63, whose signed negation has no positive
    // counterpart to start from; it yields the smallest 64-bit integer.
    out.i = static_cast<std::int64_t>(~significand + 1);
  }
  return true;
}

bool Reader::parse_float_tail(const char* start, bool positive, bool nonzero, Number& out) {
  // `nonzero` records whether some digit before the exponent is not zero. It matters for huge
  // exponents, where 0e99999999999 is still zero but 1e99999999999 is out of range.
  auto is_digit = [](int c) { return c >= '0' && c <= '9'; };
  // Finds digits only when the integer part outgrew 64 bits.
  while (is_digit(peek())) {
    nonzero |= *p_ != '0';
    eat();
  }
  if (peek() == '.') {
    eat();
    const char* first = p_;
    while (is_digit(peek())) {
      nonzero |= *p_ != '0';
      eat();
    }
    // At least one digit must follow the point, so "1." and "1.e5" are refused.
    if (p_ == first) return peek_error(peek() < 0 ? msg::eof_value : msg::invalid_number);
  }
  if (peek() == 'e' || peek() == 'E') {
    eat();
    bool positive_exponent = true;
    if (peek() == '+' || peek() == '-') positive_exponent = next() == '+';
    const int c = next();
    if (c < 0) return error(msg::eof_value);
    if (!is_digit(c)) return error(msg::invalid_number);
    std::int64_t exponent = c - '0';
    while (is_digit(peek())) {
      const int digit = next() - '0';
      // The exponent was at most INT_MAX before this step, so the product fits easily in 64 bits.
      exponent = exponent * 10 + digit;
      if (exponent > INT_MAX) {
        // An exponent beyond 32 bits: infinite for a positive one, zero otherwise.
        if (nonzero && positive_exponent) return error(msg::number_out_of_range);
        while (is_digit(peek())) eat();
        out.kind = Number::Kind::f64;
        out.f = positive ? 0.0 : -0.0;
        return true;
      }
    }
  }
  double value = 0;
  // Converts the whole number from its sign onward, rather than from the significand gathered
  // earlier, so that no digits are lost to rounding on the way.
  const auto [ptr, ec] = std::from_chars(start, p_, value);
  if (ec == std::errc::result_out_of_range) {
    // Overflow or underflow; the C library tells them apart.
    const std::string copy(start, p_);
    // strtod needs a terminated string, hence the copy. 1e400 comes back infinite and is refused
    // below, while 1e-400 comes back as zero and is accepted.
    value = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc() || ptr != p_) {
    return error(msg::invalid_number);
  }
  if (std::isinf(value)) return error(msg::number_out_of_range);
  out.kind = Number::Kind::f64;
  out.f = value;
  return true;
}

bool Reader::invalid_type(std::string_view expected) {
  // A scalar is read in full so the message can quote it, which means a syntax error inside it is
  // reported instead of the type mismatch. Arrays and objects are named without being entered.
  const int c = peek();
  std::string found;
  switch (c) {
    case 'n':
      eat();
      if (!parse_ident("ull")) return false;
      found = "null";
      break;
    case 't':
      eat();
      if (!parse_ident("rue")) return false;
      found = "boolean `true`";
      break;
    case 'f':
      eat();
      if (!parse_ident("alse")) return false;
      found = "boolean `false`";
      break;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      Number n;
      if (c == '-') eat();
      if (!parse_number(c != '-', n)) return false;
      found = describe(n);
      break;
    }
    case '"': {
      eat();
      std::string_view text;
      if (!parse_string(text)) return false;
      found = "string " + quoted_for_message(text);
      break;
    }
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default: return peek_error(msg::expected_value);
  }
  std::string message = "invalid type: ";
  message += found;
  message += ", expected ";
  message += expected;
  return set_error(std::move(message), index());
}

int Reader::next_element(bool& first) {
  // Returns 1 when an element follows, 0 at the closing bracket, which is left for end_array, and
  // -1 after an error. `first` must start as true for each array. In "[1,]" the bracket after the
  // comma is reported as a trailing comma; in "[,1]" the comma is left for the element's own
  // reader to refuse.
  int c = skip_whitespace();
  if (c == ']') return 0;
  if (c == ',' && !first) {
    eat();
    c = skip_whitespace();
  } else if (c >= 0) {
    if (!first) return peek_error(msg::expected_list_comma), -1;
    first = false;
  } else {
    return peek_error(msg::eof_list), -1;
  }
  if (c == ']') return peek_error(msg::trailing_comma), -1;
  if (c < 0) return peek_error(msg::eof_value), -1;
  return 1;
}

int Reader::next_key(bool& first) {
  // Works as next_element does, and on 1 the cursor stands at the key's opening quote, not past
  // it.
  int c = skip_whitespace();
  if (c == '}') return 0;
  if (c == ',' && !first) {
    eat();
    c = skip_whitespace();
  } else if (c >= 0) {
    if (!first) return peek_error(msg::expected_object_comma), -1;
    first = false;
  } else {
    return peek_error(msg::eof_object), -1;
  }
  if (c == '"') return 1;
  if (c == '}') return peek_error(msg::trailing_comma), -1;
  if (c < 0) return peek_error(msg::eof_value), -1;
  return peek_error(msg::key_must_be_string), -1;
}

int Reader::next_member(bool& first, std::string_view& key) {
  const int k = next_key(first);
  if (k <= 0) return k;
  // Consumes the quote that next_key only looked at, as parse_string expects.
  eat();
  return parse_string(key) ? 1 : -1;
}

bool Reader::object_colon() {
  const int c = skip_whitespace();
  if (c == ':') {
    eat();
    return true;
  }
  return peek_error(c < 0 ? msg::eof_object : msg::expected_colon);
}

bool Reader::end_array() {
  const int c = skip_whitespace();
  if (c == ']') {
    eat();
    return true;
  }
  if (c == ',') {
    eat();
    // A comma here means the caller stopped before the array did. If an array of two is wanted,
    // [1,2,3] reports trailing characters and [1,2,] a trailing comma.
    return peek_error(skip_whitespace() == ']' ? msg::trailing_comma : msg::trailing_characters);
  }
  return peek_error(c < 0 ? msg::eof_list : msg::trailing_characters);
}

bool Reader::end_object() {
  const int c = skip_whitespace();
  if (c == '}') {
    eat();
    return true;
  }
  if (c == ',') return peek_error(msg::trailing_comma);
  return peek_error(c < 0 ? msg::eof_object : msg::trailing_characters);
}

bool Reader::end_document() {
  // Whitespace after the value is allowed; a negative result means the end was reached.
  if (skip_whitespace() >= 0) return peek_error(msg::trailing_characters);
  return true;
}

bool Reader::skip_value() {
  // Passes over one value of any shape while still checking its syntax. The open brackets are kept
  // in this vector instead of in recursive calls, so deep nesting does not use up the call stack.
  std::vector<bool> open;  // one entry per open bracket: true for an object
  auto key_and_colon = [&] {
    if (skip_whitespace() != '"') return peek_error(peek() < 0 ? msg::eof_object : msg::key_must_be_string);
    eat();
    std::string_view key;
    return parse_string(key) && object_colon();
  };
  for (;;) {
    const int c = skip_whitespace();
    // Stays true when a complete value has been read, which includes an empty array or object.
    bool scalar = true;
    std::string_view text;
    Number number;
    switch (c) {
      case '{':
      case '[': {
        eat();
        const bool object = c == '{';
        if (skip_whitespace() == (object ? '}' : ']')) {
          eat();
          break;
        }
        open.push_back(object);
        // An object's first key is read here, so the main loop finds a value next, just as it does
        // in an array.
        if (object && !key_and_colon()) return false;
        scalar = false;
        break;
      }
      case '"':
        eat();
        if (!parse_string(text)) return false;
        break;
      case '-':
        eat();
        if (!parse_number(false, number)) return false;
        break;
      case 't':
        eat();
        if (!parse_ident("rue")) return false;
        break;
      case 'f':
        eat();
        if (!parse_ident("alse")) return false;
        break;
      case 'n':
        eat();
        if (!parse_ident("ull")) return false;
        break;
      default:
        if (c >= '0' && c <= '9') {
          if (!parse_number(true, number)) return false;
          break;
        }
        return no_value(c);
    }
    if (!scalar) continue;
    // After a value: close what ends here, or go on to the next element or member.
    for (;;) {
      // No bracket is open, so the value that just ended was the one to skip.
      if (open.empty()) return true;
      const bool object = open.back();
      const int d = skip_whitespace();
      if (d == ',') {
        eat();
        if (object && !key_and_colon()) return false;
        break;
      }
      if (d == (object ? '}' : ']')) {
        eat();
        open.pop_back();
        // The closed container is itself a finished value of its parent, so the same check runs
        // again. In {"a":[1]} the 1 ends, ] closes the array, } closes the object, and the empty
        // stack ends the skip.
        continue;
      }
      if (d < 0) return peek_error(object ? msg::eof_object : msg::eof_list);
      return peek_error(object ? msg::expected_object_comma : msg::expected_list_comma);
    }
  }
}

namespace {

// "a,b,...]" after an opening bracket: exactly `n` plain integers in [min, max] and the closing
// bracket. The position past it, or nullptr when the text has any other shape.
const char* scan_plain_integers(const char* p, const char* end, std::int64_t* out, std::size_t n, std::int64_t min,
                                std::int64_t max) {
  // Whitespace, fractions and exponents do not match and give nullptr. That is no error: the text
  // may still be valid JSON for the general steps.
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0) {
      if (p == end || *p != ',') return nullptr;
      ++p;
    }
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    const char* digits = p;
    std::int64_t value = 0;
    // Eleven digits show a number too long; with that many bytes left, only the digits bound the
    // loop.
    const char* stop = end - p > 11 ? p + 11 : end;
    // A byte below '0' wraps to a large unsigned value, so one comparison tests both ends of the
    // digit range.
    while (p < stop && static_cast<unsigned char>(*p - '0') <= 9) {
      value = value * 10 + (*p - '0');
      ++p;
    }
    const std::ptrdiff_t count = p - digits;
    // Ten digits are enough for every 32-bit integer. An empty number or a leading zero as in 07
    // is left to the general steps.
    if (count == 0 || count > 10 || (count > 1 && *digits == '0')) return nullptr;
    // -0 is a float to the general steps.
    if (negative && value == 0) return nullptr;
    if (negative) value = -value;
    if (value < min || value > max) return nullptr;
    out[i] = value;
  }
  if (p == end || *p != ']') return nullptr;
  return p + 1;
}

}  // namespace

const char* Reader::plain_array_start() const {
  // Works on a copy of the cursor, so a mismatch moves nothing.
  const char* p = p_;
  while (p < end_ && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r')) ++p;
  if (p == end_ || *p != '[') return nullptr;
  return p + 1;
}

// False means only that the shortcut did not apply: no error is set and the cursor has not moved,
// so the caller can read the array in the general way. `out` may already hold some of the numbers
// by then.
bool Reader::read_plain_integers(std::int64_t* out, std::size_t n, std::int64_t min, std::int64_t max) {
  // The general steps would open an array here, which the nesting budget may refuse.
  if (depth_ <= 1) return false;
  const char* p = plain_array_start();
  if (p == nullptr) return false;
  p = scan_plain_integers(p, end_, out, n, min, max);
  if (p == nullptr) return false;
  p_ = p;
  return true;
}

bool Reader::read_plain_integer_rows(std::int64_t* out, std::size_t rows, std::size_t n, std::int64_t min,
                                     std::int64_t max) {
  // Two levels of arrays, as the general steps would open them.
  if (depth_ <= 2) return false;
  const char* p = plain_array_start();
  if (p == nullptr) return false;
  for (std::size_t row = 0; row < rows; ++row) {
    if (row != 0) {
      if (p == end_ || *p != ',') return false;
      ++p;
    }
    if (p == end_ || *p != '[') return false;
    // Rows lie one after another in `out`: with n = 3, row 1 starts at index 3.
    p = scan_plain_integers(p + 1, end_, out + row * n, n, min, max);
    if (p == nullptr) return false;
  }
  if (p == end_ || *p != ']') return false;
  // The cursor moves only once all rows and the outer bracket have matched.
  p_ = p + 1;
  return true;
}

// Ends an array or object after its body was read, with `ok` telling whether the body succeeded.
// An error that already has a position is left as it is.
bool Reader::finish(bool ok, bool is_array) {
  if (ok) return is_array ? end_array() : end_object();
  if (!positioned_) {
    // The closing step still runs so the error takes the position after it; its own error
    // does not replace the body's.
    std::string message = std::move(message_);
    (void)(is_array ? end_array() : end_object());
    message_ = std::move(message);
    failed_ = true;
    // The closing step may have set a position of its own; clearing the flag lets fix_position
    // assign the cursor as it now stands.
    positioned_ = false;
  }
  return false;
}

}  // namespace kq::json
