// Standard base64 (RFC 4648 alphabet, padded) and the canonical check of stored base64 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"

namespace kq::json {

// Decoded documents are at most this many bytes; their padded text at most this many chars.
inline constexpr std::size_t kBase64MaxBytes = 1048576;
inline constexpr std::size_t kBase64MaxChars = 1398104;

// The padded standard-alphabet text of `bytes`.
std::string encode_base64(ByteView bytes);

// The bytes of canonical base64 text: "base64 bound" when the text is longer than 1,398,104
// characters; "metadata base64" when it is not padded standard base64 whose last character
// carries no extra bits; "canonical base64" when the bytes exceed 1 MiB or do not encode back
// to exactly the text.
Result<Bytes> check_canonical_base64(std::string_view text);

}  // namespace kq::json
