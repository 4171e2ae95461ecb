// Lower-case hexadecimal text of byte strings.
#pragma once

#include <string>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/base/sha256.h"

namespace kq {

// Two lower-case digits per byte, most significant first; empty input gives empty text.
std::string hex_lower(ByteView bytes);

// Appends the hexadecimal text of `bytes` to `text`.
void append_hex_lower(ByteView bytes, std::string& text);

// The 32 bytes of a digest text: exactly 64 characters, each 0-9 or a-f (upper case is
// refused), first character of each pair the high half. Anything else fails with
// "public digest grammar".
Result<Digest> parse_public_digest(std::string_view text);

// The same parse under the name the package and installation code use.
inline Result<Digest> parse_sha256_hex(std::string_view text) { return parse_public_digest(text); }

}  // namespace kq
