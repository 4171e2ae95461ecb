/*
 * Turns floating-point numbers into their shortest round-trip text. The two append functions and
 * the message function pass a value and a notation to append_float, which has std::to_chars
 * produce scientific text; lay_out then takes that text apart into sign, digits and exponent and
 * arranges them again. The output is appended, so what the string already holds stays.
 */
#include "kq/json/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace kq::json {
namespace {

struct Notation {
  int min_plain;  // smallest decimal exponent written in plain notation
  int max_plain;  // largest
  bool plus;      // "e+16" rather than "e16"
};

// `text` is the scientific form std::to_chars gives ("-1.2345e+07"): shortest round-trip
// digits. Lays them out in the notation asked for.
void lay_out(std::string& out, std::string_view text, Notation notation) {
  std::size_t i = 0;
  if (text[0] == '-') {
    out += '-';
    i = 1;
  }
  std::string digits;
  int exponent = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == 'e') {
      // std::from_chars accepts a minus but not a plus, so a plus is stepped over: "e+07" gives 7
      // and "e-07" gives -7.
      std::from_chars(text.data() + i + 1 + (text[i + 1] == '+'), text.data() + text.size(),
                      exponent);
      break;
    }
  }
  // The sign is already written, so negative zero comes out as "-0.0".
  if (digits == "0") {
    out += "0.0";
    return;
  }
  const int length = static_cast<int>(digits.size());
  if (exponent >= notation.min_plain && exponent <= notation.max_plain) {
    if (exponent >= length - 1) {  // integral: digits, zeros, ".0"
      out += digits;
      // Digits "15" with exponent 3 need 3 - 1 = 2 zeros: "1500.0".
      out.append(static_cast<std::size_t>(exponent - (length - 1)), '0');
      out += ".0";
    } else if (exponent >= 0) {  // 12.34
      out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
      out += '.';
      out.append(digits, static_cast<std::size_t>(exponent + 1));
    } else {  // 0.001234
      out += "0.";
      // Exponent -3 puts two zeros between the point and the digits.
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return;
  }
  out += digits[0];
  if (length > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += 'e';
  if (exponent < 0) {
    out += '-';
  } else if (notation.plus) {
    out += '+';
  }
  char buffer[8];
  // Writing the number afresh drops the padding zero of "e-07", giving "e-7".
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::abs(exponent)).ptr;
  out.append(buffer, end);
}

template <class F>
void append_float(std::string& out, F value, Notation notation) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[64];
  // F stays the caller's type: 0.1f widened to double would need many more digits.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  lay_out(out, std::string_view(buffer, static_cast<std::size_t>(end - buffer)), notation);
}

}  // namespace

void append_f64(std::string& out, double value) { append_float(out, value, {-5, 15, true}); }

void append_f32(std::string& out, float value) { append_float(out, value, {-6, 12, true}); }

std::string f64_message_text(double value) {
  std::string out;
  // These cases come first because append_float would write null for them.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  append_float(out, value, {-5, 15, false});
  return out;
}

}  // namespace kq::json
