// The `schema` of a document, without building the document.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kq/base/error.h"

namespace kq::json {

// Reads the whole of `text` with the generic value reader's rules and errors (any JSON value, at
// most 127 arrays and objects nested, only whitespace after it, a repeated key keeping its last
// value) and gives the text of the top-level member `schema`: absent when the document is no
// object, has no such member, or its last `schema` is no text. Nothing else is kept.
Result<std::optional<std::string>> peek_schema(std::string_view text);

}  // namespace kq::json
