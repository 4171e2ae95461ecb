// The checks that tie what the installation record names to what is on disk, before anything
// is started or deleted. Every check only reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kq/base/error.h"
#include "kq/release/installation/installation.h"
#include "kq/release/records/installation_records.h"

namespace kq::release::installation {

// state/cache, state/staging and releases hold only what the record accounts for: the cache
// files and directories of the recorded releases, the work's cache file, stage and destination.
Status check_installation_entries(const Installation& installation);

// A package file held open (read_cleanup_package's descriptor, which stays the caller's) and
// the offset its body begins at: the reference a stage is compared with.
struct PackageReference {
  int file = -1;
  std::uint64_t body_offset = 0;
};

// What may be deleted of a tree: its files in the order the walk met them, then its
// directories in ascending path order, the tree's root first. Deleting the files and then the
// directories from last to first removes children before parents and the root last.
struct CleanupPlan {
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> directories;
};

// Proves that every entry of `tree` is declared by `manifest` and unchanged: with `package` a
// stage whose files must each be a prefix of their bytes in the package, without it a release
// tree whose files must match their declared digests and, unless `absence_allowed`, all be
// there. A missing tree gives an empty plan when absence is allowed.
Result<CleanupPlan> collect_cleanup_tree(const std::filesystem::path& tree,
                                         const Manifest& manifest, bool absence_allowed,
                                         const std::optional<PackageReference>& package);

// A download cache file is at most `length` bytes and, with `sha256`, exactly the artifact of
// that length and digest; a missing file passes when absence is allowed.
Status check_cache_file(const std::filesystem::path& path, std::uint64_t length,
                        const std::optional<std::string>& sha256, bool absence_allowed);

// Re-verifies a selected release before it is started or removed: it must be one of the
// record's slots field for field, its receipt must still verify, and its directory must hold
// exactly its declared files and an admitted public package. Returns the directory.
Result<std::filesystem::path> verify_selected_release(const Installation& installation,
                                                      const Release& release);

}  // namespace kq::release::installation
