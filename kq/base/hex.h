// Lower-case hexadecimal text of byte strings.
#pragma once

#include <string>

#include "kq/base/bytes.h"

namespace kq {

// Two lower-case digits per byte, most significant first; empty input gives empty text.
std::string hex_lower(ByteView bytes);

// Appends the hexadecimal text of `bytes` to `text`.
void append_hex_lower(ByteView bytes, std::string& text);

}  // namespace kq
