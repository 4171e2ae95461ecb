// The helper's own changes of an installation: every record it publishes is one the
// installation opens with again, every step that changes the tree is recorded before it is
// made, and a command that fails undoes the work it recorded, so that nothing it began is left
// for a later run or the uninstaller to stumble on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kq/base/error.h"
#include "kq/base/sha256.h"
#include "kq/release/installation/installation.h"

namespace kq::update_helper {

// Publishes `next` once the installation's state rules pass it as a stored record, so that a
// record the next open would refuse is never written.
Status publish_checked(release::installation::Installation& installation,
                       release::Selection next);

// Undoes the work `work_id` after a command failed with `first`: the installation is opened
// again when a failed publication left the handle unusable (`open` is empty when that fails),
// and a work of that id still recorded is cleaned up as any run cleans up a pending work. Gives
// `first`, followed by why the work is left to the next run when it could not be undone.
Error undo_work(std::optional<release::installation::Installation>& open,
                std::string_view work_id, Error first);

// Creates the download cache file of `artifact` (a SHA-256 text) new in the installation's
// state/cache, held once and named in it: never through a link, never over an existing entry
// ("File exists (os error 17)"). Writes the first `length` bytes of the open file `source`,
// flushes the file and the directory, and returns the SHA-256 of what it wrote.
Result<Digest> write_cache_file(const std::filesystem::path& root, std::string_view artifact,
                                int source, std::uint64_t length);

}  // namespace kq::update_helper
