// The whole check of a release tree on disk: its inventory, then its public part.
//
// One run checks the same tree several times: the stage after extraction, before and after
// its move under releases/, and the release again before it is launched. The inventory runs
// every time: it proves that the tree holds exactly the manifest's files, each with its
// declared length and digest, and no link, no second hard link and no other entry. Given that
// proof, what the public part reads is fixed by the manifest, so its verdict is too. Once the
// public part of a manifest has been admitted in this process, a tree that passes the inventory
// against the same manifest is admitted without walking its content chain again.
#pragma once

#include <filesystem>

#include "kq/base/error.h"
#include "kq/platform/file_tree.h"
#include "kq/release/records/package_manifest.h"

namespace kq::release::package {

// verify_stage_inventory, then verify_public_package, each with its own texts; the second is
// skipped when the same manifest's public part was admitted earlier in this process.
Status verify_release_tree(const std::filesystem::path& root, const Manifest& manifest);
// The same checks of the tree `root` names in `tree` (platform/file_tree.h): a package's own
// bytes seen as the tree its extraction would write meet exactly these.
Status verify_release_tree(const platform::FileTree& tree, const std::filesystem::path& root,
                           const Manifest& manifest);

}  // namespace kq::release::package
