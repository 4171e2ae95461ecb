// Random identifiers of an installation, its attempts, works and stages: 32 lower-case
// hexadecimal characters, not all "0".
#pragma once

#include <string>
#include <string_view>

#include "kq/base/error.h"

namespace kq::release::installation {

// Exactly 32 characters of 0-9 and a-f, not 32 "0" characters.
bool is_identifier(std::string_view text);

// An identifier of 16 bytes from the system's random source: "system randomness unavailable"
// when the source fails, "zero random identifier" for 16 zero bytes.
Result<std::string> new_random_identifier();

}  // namespace kq::release::installation
