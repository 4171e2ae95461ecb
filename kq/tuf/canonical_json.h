// TUF's canonical JSON, the form signatures are made over: object keys sorted by their bytes, no
// whitespace, strings with only `"` and `\` escaped (every other byte as it is), integers in
// decimal, true, false and null. A number with a fraction or exponent has no canonical form.
#pragma once

#include <string>

#include "kq/json/value.h"
#include "kq/tuf/error.h"

namespace kq::tuf {

// The canonical text of `value`; json when it holds a non-integer number.
Result<std::string> canonical_json(const json::Value& value);

}  // namespace kq::tuf
