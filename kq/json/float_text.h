// Shortest round-trip text of 64-bit and 32-bit floats in the notations this program writes.
#pragma once

#include <string>

namespace kq::json {

// Appends a 64-bit float of the compact JSON form: the shortest digits that read back to the
// same value; plain decimal with at least one digit after the point when the decimal exponent
// lies in -5..=15 (0.0, -0.0, 1.5, 100.0, 0.00001), otherwise "1e+16", "1.5e-7".
// A non-finite value is written as null.
void append_f64(std::string& out, double value);

// Appends a 32-bit float: the shortest digits that read back to the same 32-bit value; plain
// for a decimal exponent in -6..=12 (16777216.0, 0.000001), otherwise "1e+13", "3.4028235e+38".
// A non-finite value is written as null.
void append_f32(std::string& out, float value);

// The float as a reader's message shows it ("floating point `1e300`"): the same digits,
// plain for exponents -5..=15, otherwise an exponent without a plus sign.
std::string f64_message_text(double value);

}  // namespace kq::json
