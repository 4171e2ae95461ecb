// The rule for the display texts of content documents: 1 to 1024 bytes, no white space at either
// end, and no control character (below U+0020, or U+007F to U+009F).
#pragma once

#include <string_view>

namespace kq::content {

// Whether `text` (UTF-8) breaks the display-text rule.
bool has_bad_display_text(std::string_view text);

}  // namespace kq::content
