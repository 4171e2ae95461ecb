// Well-formed UTF-8: the check and the encoder that the JSON reader and the process texts share.
#pragma once

#include <string>
#include <string_view>

namespace kq {

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no cut-off sequence.
bool valid_utf8(std::string_view text);

// Appends the UTF-8 form of the scalar value `c` (at most U+10FFFF, not a surrogate).
void append_utf8(std::string& out, char32_t c);

}  // namespace kq
