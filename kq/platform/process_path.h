// Canonical paths, as process custody compares directories and executable images.
#pragma once

#include <string>
#include <string_view>

#include "kq/base/error.h"

namespace kq::platform {

// The absolute path of an existing entry with every symbolic link, "." and ".." resolved and
// no trailing separator. A failure gives the OS error text.
Result<std::string> canonical_path(std::string_view path);

// The absolute path of this process's executable image. A failure gives the OS error text.
Result<std::string> current_executable_path();

// Whether the metadata of the entry at `path` can be read, following links.
bool metadata_readable(std::string_view path);

}  // namespace kq::platform
