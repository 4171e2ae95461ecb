// A package's declared files seen as the tree its extraction would write, without writing or
// copying anything: each file is the byte range of the package where it lies (from the body's
// start, in manifest order), each directory a prefix of the declared paths. Every check of a
// release tree runs over it as over a directory on disk (platform/file_tree.h).
//
// Every read of a file is a read of its range through the package's descriptor, never past the
// range's end, and its bytes are proven against the digest that was proven for them when the view
// was made: bytes that are no longer those fail with "extracted file identity", so whatever a
// check reads is what the package's digest covers, even when the package file is written to
// meanwhile. A file is read whole, or not at all: a read that the file's length would take past
// its caller's bound is refused by its length first.
//
// A view has no links. A path is taken lexically: its components in turn, "." dropped, ".."
// stepping back along the path resolved so far; a missing entry is ENOENT, anything after a file
// ENOTDIR. The root of the tree is the absolute path the view is given, which names nothing on
// disk: "/" and the directories above the root lead only to it, and any other position there, a
// climb above the root with ".." among them, lies outside the tree, where the view knows nothing.
// A resolution that reaches one ends outside: open_beneath reports it outside (the checks refuse
// it as leading out of the pack), and what is held, opened or read by its path there is missing
// (ENOENT).
//
// A file of the view is a tree's own entry (platform::TreeFile): no digest is remembered or looked
// up for it under the package file's identity. A directory reads as nothing (EISDIR) and has a
// length of 0. The view is read from several threads at once; it must outlive every TreeFile it
// opens and the descriptor it reads through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kq/base/error.h"
#include "kq/base/sha256.h"
#include "kq/platform/file_tree.h"

namespace kq::release::package {

class PackageView final : public platform::FileTree {
 public:
  // An empty tree at `root` (absolute, without "." or ".."), over the open package file
  // `package`, which the caller keeps open for as long as the view is used.
  PackageView(std::filesystem::path root, int package);

  const std::filesystem::path& root() const { return root_; }

  // Adds the declared file `path` ("/"-separated below the root), the `length` bytes at
  // `offset` of the package whose SHA-256 is `sha256`, and the directories on its way. Refused as
  // the extraction that writes it would be: "ordinary package path required" for a file where a
  // directory is needed, "File exists (os error 17)" for a name that is there already.
  Status add_file(std::string_view path, std::uint64_t offset, std::uint64_t length, const Digest& sha256);

  Result<platform::HeldRoot> hold_root(const std::filesystem::path& path) const override;
  platform::TreeEntry open_beneath(const platform::HeldRoot& root, std::string_view text,
                                   platform::BeneathAccess access) const override;
  Result<platform::HeldRoot> hold_beneath(const platform::HeldRoot& root, std::string_view text) const override;
  Result<platform::TreeFile> open_file(const std::filesystem::path& path) const override;

  platform::TreeDirectory hold_directory(const std::filesystem::path& path) const override;
  Status check_public_path(const platform::TreeDirectory& root, std::string_view relative) const override;
  Result<Bytes> read_public_file(const platform::TreeDirectory& root, const std::filesystem::path& path,
                                 std::uint64_t bound) const override;
  Result<Bytes> read_public_file(const std::filesystem::path& path, std::uint64_t bound) const override;
  Status require_ordinary_path(const std::filesystem::path& path, bool directory) const override;
  Status require_ordinary(const platform::TreeDirectory& root, const std::filesystem::path& path,
                          std::string_view relative, bool directory) const override;
  Result<Digest> hash_ordinary_file(const platform::TreeDirectory& root, const std::filesystem::path& path,
                                    std::string_view relative, std::uint64_t expected_length) const override;
  Result<std::vector<platform::DirectoryEntry>> list_directory(const std::filesystem::path& path,
                                                               std::size_t max_entries) const override;

  Result<platform::FileInfo> entry_info(std::uint64_t entry) const override;
  Result<Digest> read_entry(std::uint64_t entry, Bytes* into) const override;

 private:
  struct Node {
    bool directory = false;
    std::size_t parent = 0;
    // A file's range of the package and the digest proven for it.
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    Digest sha256{};
    // A directory's entries by name, in the byte order a listing gives.
    std::map<std::string, std::size_t, std::less<>> children{};
  };

  // Where a resolution ended: an error, outside the tree, or a node with its canonical path.
  struct Found {
    int error = 0;
    bool outside = false;
    std::vector<std::string> names{};  // the canonical path's components
    std::size_t node = 0;
  };

  // `text` resolved from the position `from` (an absolute canonical path), or from "/" when it
  // is absolute.
  Found resolve(const std::filesystem::path& from, std::string_view text) const;
  // A path by its whole text, made absolute, as the calls that take a path resolve it; a path
  // that ends outside the tree is missing (ENOENT). With `walked`, "." and ".." are taken by the
  // text first, as the path tests that refuse links walk it.
  Found resolve_path(const std::filesystem::path& path, bool walked = false) const;

  // The node at `path` when it is an ordinary entry of the kind asked for (require_ordinary_path).
  Result<std::size_t> ordinary_node(const std::filesystem::path& path, bool directory) const;
  // The bytes of a file's range, read through the package's descriptor and hashed; appended to
  // `into` when it is given.
  Result<Digest> read_bytes(const Node& node, Bytes* into) const;

  std::filesystem::path root_;
  std::vector<std::string> root_names_;
  int package_;
  std::vector<Node> nodes_;  // nodes_[0] is the root
};

}  // namespace kq::release::package
