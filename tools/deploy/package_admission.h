// The bootstrap's own admission of a package, run by the kit before it signs one: the package
// the kit has read is extracted, as a bootstrap extracts an authorized package, into a scratch
// directory of the kit's own, where its release tree is checked whole (the declared files, the
// launch record and the public content walk). The scratch directory goes again, whatever the
// outcome.
#pragma once

#include <filesystem>

#include "kq/base/error.h"
#include "kq/release/channel/channel.h"
#include "kq/release/package/package_frame.h"

namespace kq::deploy {

// Admits the package `read` from `package` (with read_package_file, for `channel`), as a
// bootstrap of the deployment admits it, with the texts the bootstrap gives: "extracted file
// identity", "non-public package payload", "public content closure refused", "package public
// tuple mismatch", ... The body is read through the descriptor that was hashed, which must
// still give the bytes that were ("package changed before extraction"). The scratch directory
// lies below $TMPDIR (or /tmp).
Status admit_package(const std::filesystem::path& package, release::package::PackageFile read,
                     const release::Channel& channel);

}  // namespace kq::deploy
