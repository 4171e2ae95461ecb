// The comparison of a directory tree on disk with a package manifest: every file and
// directory under the root must be declared, every declared file present with its declared
// length and digest, and nothing may be a link, a second hard link or anything but a file or
// a directory.
#pragma once

#include <cstddef>
#include <filesystem>

#include "kq/base/error.h"
#include "kq/platform/file_tree.h"
#include "kq/release/records/package_manifest.h"

namespace kq::release::package {

// The most entries, files and directories together, the walk under a root looks at.
inline constexpr std::size_t kInventoryEntryBound = 32768;

// Walks `root` and compares it with `manifest`. The first broken rule in walk order decides:
// the path tests' texts, "inventory entry bound", "inventory ASCII", the path grammar's texts,
// "undeclared directory", "undeclared file", the file digest's texts, "inventory file
// identity"; after the walk "inventory missing file". Files are hashed on every core; the
// error reported is still the first one the walk order gives.
Status verify_stage_inventory(const std::filesystem::path& root, const Manifest& manifest);
// The same walk of the tree `root` names in `tree` (platform/file_tree.h).
Status verify_stage_inventory(const platform::FileTree& tree, const std::filesystem::path& root,
                              const Manifest& manifest);

}  // namespace kq::release::package
