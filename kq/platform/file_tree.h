// Where the checks of a release's files read them: a directory on disk, or another source seen
// as a tree of files (the declared files of a package, kq/release/package/package_view.h).
//
// The checks (a release tree's inventory, its public package and public closure, the content
// chain's walk) are written once against this seam. The directory on disk is the platform's own
// path tests, resolutions and reads, called as before; another tree answers every call as a
// directory holding the same files, free of links, would, without a file of the system behind
// each of its entries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/base/sha256.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/held_root.h"
#include "kq/platform/path_walk.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform {

class FileTree;

// An entry of a tree, open for reading: a file of the system through its descriptor, or an
// entry that a tree answers for itself (it holds no descriptor of its own). Move-only.
class TreeFile {
 public:
  TreeFile() = default;
  explicit TreeFile(UniqueFd fd) : fd_(std::move(fd)) {}
  TreeFile(const FileTree& tree, std::uint64_t entry) : tree_(&tree), entry_(entry) {}

  // The descriptor of a file of the system; -1 for a tree's own entry.
  int fd() const { return fd_.get(); }
  // The tree that answers for its own entry; null for a file of the system.
  const FileTree* tree() const { return tree_; }
  std::uint64_t entry() const { return entry_; }
  // The descriptor, handed over (an invalid one for a tree's own entry).
  UniqueFd take_descriptor() && { return std::move(fd_); }

  explicit operator bool() const { return fd_.valid() || tree_ != nullptr; }
  void reset() {
    fd_.reset();
    tree_ = nullptr;
  }

 private:
  UniqueFd fd_;
  const FileTree* tree_ = nullptr;
  std::uint64_t entry_ = 0;
};

// What FileTree::open_beneath found: BeneathEntry with the entry opened as a TreeFile.
struct TreeEntry {
  int error = 0;
  bool outside = false;
  std::filesystem::path canonical;
  TreeFile file;

  bool opened() const { return error == 0 && !outside; }
};

// A directory of a tree, named by its path, and on disk held when a clean walk reached it, so
// that the paths below it are walked from it rather than from "/" (see HeldDirectory).
struct TreeDirectory {
  std::filesystem::path path;
  std::optional<HeldDirectory> walked;
};

class FileTree {
 public:
  virtual ~FileTree() = default;

  // The resolution that follows every link, as canonicalising a path does (held_root.h).
  virtual Result<HeldRoot> hold_root(const std::filesystem::path& path) const = 0;
  virtual TreeEntry open_beneath(const HeldRoot& root, std::string_view text, BeneathAccess access) const = 0;
  virtual Result<HeldRoot> hold_beneath(const HeldRoot& root, std::string_view text) const = 0;
  // An existing entry opened for reading by its path, a final link followed.
  virtual Result<TreeFile> open_file(const std::filesystem::path& path) const = 0;

  // The tests that refuse links, with their texts (public_file.h, ordinary_file.h). A
  // directory is held for them once (hold_directory never fails: a directory that no clean walk
  // reaches is named by its path alone, and its paths are tested from "/").
  virtual TreeDirectory hold_directory(const std::filesystem::path& path) const = 0;
  virtual Status check_public_path(const TreeDirectory& root, std::string_view relative) const = 0;
  // read_public_file of `path`, which lies below `root` or is read by its whole path.
  virtual Result<Bytes> read_public_file(const TreeDirectory& root, const std::filesystem::path& path,
                                         std::uint64_t bound) const = 0;
  virtual Result<Bytes> read_public_file(const std::filesystem::path& path, std::uint64_t bound) const = 0;
  virtual Status require_ordinary_path(const std::filesystem::path& path, bool directory) const = 0;
  // The entry at `path` below `root`, which the walk from `root` names `relative`.
  virtual Status require_ordinary(const TreeDirectory& root, const std::filesystem::path& path,
                                  std::string_view relative, bool directory) const = 0;
  virtual Result<Digest> hash_ordinary_file(const TreeDirectory& root, const std::filesystem::path& path,
                                            std::string_view relative, std::uint64_t expected_length) const = 0;
  virtual Result<std::vector<DirectoryEntry>> list_directory(const std::filesystem::path& path,
                                                             std::size_t max_entries) const = 0;

  // A tree's own entry (TreeFile::tree() is this tree): what it is, as fstat would say, and all
  // of its bytes with their SHA-256: appended to `into` when it is given, else only hashed as they
  // are read, a bounded piece at a time.
  virtual Result<FileInfo> entry_info(std::uint64_t entry) const = 0;
  virtual Result<Digest> read_entry(std::uint64_t entry, Bytes* into) const = 0;
};

// The directory on disk: the platform's functions of the same names.
const FileTree& disk_tree();

// file_info of the file, from its descriptor or its tree.
Result<FileInfo> tree_file_info(const TreeFile& file);

// read_up_to(fd, limit) of a file of the system; a tree's own entry is read whole, and one of
// `limit` bytes or more is refused with "file grew" before anything is read (every caller has
// measured it against its bound first).
Result<Bytes> read_tree_file(const TreeFile& file, std::uint64_t limit);

}  // namespace kq::platform
