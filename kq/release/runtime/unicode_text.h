// The text rules of process custody: ASCII and full Unicode lower-casing (UTF-8 validity is
// kq::valid_utf8).
#pragma once

#include <string>
#include <string_view>

#include "kq/base/utf8.h"

namespace kq::release::runtime {

// `text` with the ASCII letters A to Z lower-cased and every other byte unchanged.
std::string ascii_lower(std::string_view text);

// `text` lower-cased with the full Unicode mapping and written as UTF-8. Ill-formed input is
// decoded first, each maximal ill-formed piece becoming U+FFFD. Beyond the one-to-one mappings,
// U+0130 becomes "i" with a combining dot above, and a capital sigma that ends a word becomes
// the final sigma.
std::string lowercase_full(std::string_view text);

}  // namespace kq::release::runtime
