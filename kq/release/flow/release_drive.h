// The drive path of the qualification hooks: where a test tells the started launcher what to do.
#pragma once

#include <optional>
#include <string>

#include "kq/base/bytes.h"

namespace kq::release::flow {

// Evaluates the hook gate with the compiled-in channel document; while the hooks are on, the
// value of VELQUOR_RELEASE_DRIVE as it is set (an empty value counts), else nothing.
std::optional<std::string> read_release_drive(ByteView channel_json);

}  // namespace kq::release::flow
