// The grammar of a relative file path inside a package, a stage or a release directory.
#pragma once

#include <string_view>

#include "kq/base/error.h"

namespace kq::release::package {

inline constexpr std::size_t kPackagePathMaxBytes = 512;
inline constexpr std::size_t kPackagePathMaxComponents = 32;
inline constexpr std::size_t kPackagePathComponentMaxBytes = 128;

// Succeeds when `path` is 1 to 512 bytes in at most 32 "/"-separated components (else
// "package path bound"), each 1 to 128 bytes of ASCII letters, digits, "-", "." and "_",
// neither starting nor ending with ".", whose stem (the part before the first ".") is not a
// reserved device name such as con, nul, com1 or lpt9 in any letter case (else "package path
// grammar"). Empty components, so a leading, trailing or doubled "/", break the grammar.
Status check_package_path(std::string_view path);

}  // namespace kq::release::package
