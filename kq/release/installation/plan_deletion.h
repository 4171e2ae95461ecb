// Deleting what has been proven deletable under the installation root.
//
// A deletion names its entry relative to a directory resolved once and held: the tree's root is
// resolved from "/" when it is held, every directory below it from the held root, one name at a
// time and never following a link. Each entry is tested as an ordinary file or directory in the
// held directory just before it is removed there, so a directory swapped for a link after the
// checks removes nothing outside the tree: the deletion goes on in the directory that was
// checked, and the link itself fails the test of its own entry.
#pragma once

#include <filesystem>
#include <string_view>

#include "kq/base/error.h"
#include "kq/platform/path_walk.h"
#include "kq/platform/unique_fd.h"
#include "kq/release/installation/cleanup_checks.h"
#include "kq/release/installation/installation.h"

namespace kq::release::installation {

// A directory tree held for deletions. Paths below it are relative, with "/" separators.
class HeldTree {
 public:
  // Resolves `root`, which must be an ordinary directory (require_ordinary_path's texts), and
  // holds it and its parent.
  static Result<HeldTree> hold(const std::filesystem::path& root);

  // The held directory at `relative` ("" for the root itself), opened from the held root one
  // name at a time, a link, a file or a missing entry on the way failing with the texts of
  // require_ordinary_path. The descriptor stays valid until the next call that asks for
  // another directory.
  Result<int> directory(const std::filesystem::path& relative);

  // Tests `relative` as an ordinary file, removes it and, with `sync`, flushes its directory.
  Status remove_file(const std::filesystem::path& relative, bool sync);

  // Tests `relative` ("" for the root itself) as an ordinary directory, removes it (it must be
  // empty) and, with `sync`, flushes its parent.
  Status remove_directory(const std::filesystem::path& relative, bool sync);

  // Flushes the root directory.
  Status sync_root() const;

 private:
  HeldTree() = default;

  platform::HeldPath root_;  // the root's parent, held, and the root's name in it
  platform::UniqueFd root_fd_;
  std::filesystem::path last_;  // the directory asked for last, and its descriptor
  platform::UniqueFd last_fd_;
};

// Deletes a proven plan: the files in plan order, then the directories from last to first
// (deepest first, the tree's root last); each deletion is flushed, then `file_cut` after each
// file and `directory_cut` after each directory.
Status delete_plan(const Installation& installation, const CleanupPlan& plan,
                   std::string_view file_cut, std::string_view directory_cut);

// Tests one ordinary file, deletes it and flushes its parent, all in its held directory.
Status delete_file_durably(const std::filesystem::path& path);

}  // namespace kq::release::installation
