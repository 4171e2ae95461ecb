// The depot additions: a pack's copy must be the compiled-in document, compared by its compact
// encoding.
#pragma once

#include <string>
#include <string_view>

#include "kq/base/error.h"
#include "kq/content/depot/depot_records.h"

namespace kq::content::depot {

// The compiled-in additions document.
std::string_view compiled_depot_additions_text();

// The compact encoding: keys in declaration order, placements as the scene writes them, floats
// in their shortest form. Equal encodings are equal records.
Result<std::string> encode_depot_additions_json(const Additions& additions);

// Accepts `additions` when its encoding is the compiled-in document's
// ("depot receiving geometry differs").
Status load_depot_additions(const Additions& additions);

}  // namespace kq::content::depot
