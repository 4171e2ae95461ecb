// Going between identities held as 32 raw bytes and their 64-character texts.
#pragma once

#include <string>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/base/sha256.h"

namespace kq::content {

using kq::sha256_digest;

// Lower-case hexadecimal of every byte in order; empty input gives an empty text.
std::string hex_text(ByteView bytes);
// The same over the range [begin, end).
std::string lower_hex(const std::uint8_t* begin, const std::uint8_t* end);
// Appends the lower-case hexadecimal of every byte of the range to `text`.
void append_digest_hex(ByteView bytes, std::string& text);

// The digest a 64-character text names, either case. Any other length or character fails
// with "identity length".
Result<Digest> parse_identity_digest(std::string_view text);

}  // namespace kq::content
