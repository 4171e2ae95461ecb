/*
 * Sixteen random bytes are written as two lower-case digits each, which gives the 32 characters
 * the test here accepts; the all-zero value is refused both when testing and when generating.
 */
#include "kq/release/installation/identifier.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "kq/base/hex.h"
#include "kq/platform/random.h"

namespace kq::release::installation {

bool is_identifier(std::string_view text) {
  if (text.size() != 32) return false;
  const bool hex = std::all_of(text.begin(), text.end(), [](char c) {
    // Upper-case digits are refused, so one value has one spelling.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
  return hex && text != std::string(32, '0');
}

Result<std::string> new_random_identifier() {
  std::array<std::uint8_t, 16> bytes{};
  if (!platform::fill_random(bytes)) return fail("system randomness unavailable");
  if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) {
    return fail("zero random identifier");
  }
  return hex_lower(bytes);
}

}  // namespace kq::release::installation
