// The bootstrap's own admission of a package, run by the kit before it signs one: the package
// the kit has read goes through every check a bootstrap's extraction of an authorized package
// makes (the declared files, the release tree's shape, the launch record and the public content
// walk), over the package's own bytes: nothing is unpacked or written anywhere.
#pragma once

#include <filesystem>

#include "kq/base/error.h"
#include "kq/release/channel/channel.h"
#include "kq/release/package/package_frame.h"

namespace kq::deploy {

// Admits the package `read` from `package` (with read_package_file, for `channel`), as a
// bootstrap of the deployment admits it, with the texts the bootstrap gives: "extracted file
// identity", "non-public package payload", "public content closure refused", "package public
// tuple mismatch", ... (release::package::check_package_extraction). The package is read through
// the descriptor that was hashed, which must still give the bytes that were ("package changed
// before extraction", and "extracted file identity" for a declared file read again later).
Status admit_package(const std::filesystem::path& package, release::package::PackageFile read,
                     const release::Channel& channel);

}  // namespace kq::deploy
