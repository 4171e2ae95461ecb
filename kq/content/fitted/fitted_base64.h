// The base64 of fitted history entries: standard padded base64 (RFC 4648), accepted only in the
// one text the encoder writes for the bytes, so a history has one valid text for its content.
#pragma once

#include <cstddef>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"

namespace kq::content::fitted {

// The bytes of `text`, at most `max` of them (`max` at most the 1 MiB of json::kBase64MaxBytes):
// "fitted base64 bound/width" when the text is no whole number of groups of four or longer than
// 4 * ceil(max / 3); "fitted base64 alphabet" for a character outside the alphabet and "=";
// "noncanonical fitted base64" when more than `max` bytes decode or the text is not the one
// `encode_base64` writes for its bytes.
Result<Bytes> decode_fitted_base64(std::string_view text, std::size_t max);

}  // namespace kq::content::fitted
