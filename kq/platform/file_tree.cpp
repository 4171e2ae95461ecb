/*
 * Answers the FileTree calls from the directory on disk, and reads a TreeFile whichever kind of
 * tree opened it. The disk tree keeps no state and hands its work to the platform's free
 * functions. A caller first gets a TreeDirectory from hold_directory; the checks given it start
 * from the held directory when there is one, and otherwise go by whole path. The two functions at
 * the end choose by TreeFile::tree(): null means a descriptor, otherwise the tree answers for its
 * entry.
 */
#include "kq/platform/file_tree.h"

#include <cerrno>

#include "kq/base/error_text.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/public_file.h"

namespace kq::platform {
namespace {

namespace fs = std::filesystem;

class DiskTree final : public FileTree {
 public:
  // The platform:: is needed here: unqualified, the name would find this member, which hides the
  // free function, and call itself without end.
  Result<HeldRoot> hold_root(const fs::path& path) const override { return platform::hold_root(path); }

  TreeEntry open_beneath(const HeldRoot& root, std::string_view text, BeneathAccess access) const override {
    BeneathEntry found = platform::open_beneath(root, text, access);
    // A text that leads outside the root comes back with error 0 and no descriptor, so callers
    // must test opened(), not error alone.
    return TreeEntry{found.error, found.outside, std::move(found.canonical), TreeFile(std::move(found.fd))};
  }

  Result<HeldRoot> hold_beneath(const HeldRoot& root, std::string_view text) const override {
    return platform::hold_beneath(root, text);
  }

  Result<TreeFile> open_file(const fs::path& path) const override {
    return TreeFile(KQ_TRY(platform::open_file(path, {.follow_final_link = true})));
  }

  TreeDirectory hold_directory(const fs::path& path) const override {
    TreeDirectory held{path, std::nullopt};
    // A failed walk's error is dropped, not returned: `walked` stays empty, and that is what sends
    // the later checks to their whole-path form.
    if (auto walked = platform::hold_directory(path)) held.walked = std::move(*walked);
    return held;
  }

  Status check_public_path(const TreeDirectory& root, std::string_view relative) const override {
    if (root.walked) return check_public_path_beneath(*root.walked, relative);
    return platform::check_public_path(root.path / relative);
  }

  Result<Bytes> read_public_file(const TreeDirectory& root, const fs::path& path,
                                 std::uint64_t bound) const override {
    // Whole components are compared, so /a/bc is not within /a/b. For root /a/b, the path /a/b/c/d
    // is read as c/d.
    if (root.walked && lies_within(path, root.path)) {
      return read_public_file_beneath(*root.walked, path.lexically_relative(root.path).native(), bound);
    }
    return platform::read_public_file(path, bound);
  }

  Result<Bytes> read_public_file(const fs::path& path, std::uint64_t bound) const override {
    return platform::read_public_file(path, bound);
  }

  Status require_ordinary_path(const fs::path& path, bool directory) const override {
    return platform::require_ordinary_path(path, directory);
  }

  Status require_ordinary(const TreeDirectory& root, const fs::path& path, std::string_view relative,
                          bool directory) const override {
    if (root.walked) return require_ordinary_path_beneath(*root.walked, relative, directory);
    return platform::require_ordinary_path(path, directory);
  }

  Result<Digest> hash_ordinary_file(const TreeDirectory& root, const fs::path& path, std::string_view relative,
                                    std::uint64_t expected_length) const override {
    if (root.walked) return hash_ordinary_file_beneath(*root.walked, relative, expected_length);
    return platform::hash_ordinary_file(path, expected_length);
  }

  Result<std::vector<DirectoryEntry>> list_directory(const fs::path& path, std::size_t max_entries) const override {
    return platform::list_directory(path, max_entries);
  }

  // Every file of this tree is a file of the system.
  Result<FileInfo> entry_info(std::uint64_t) const override { return fail(os_error(EBADF)); }
  // Files opened by this tree have a null tree(), so tree_file_info and read_tree_file never bring
  // them here.
  Result<Digest> read_entry(std::uint64_t, Bytes*) const override { return fail(os_error(EBADF)); }
};

}  // namespace

const FileTree& disk_tree() {
  // Never destroyed: threads of the process may still read through it while it exits.
  static const DiskTree* const tree = new DiskTree;
  return *tree;
}

Result<FileInfo> tree_file_info(const TreeFile& file) {
  if (file.tree() != nullptr) return file.tree()->entry_info(file.entry());
  return file_info(file.fd());
}

Result<Bytes> read_tree_file(const TreeFile& file, std::uint64_t limit) {
  if (file.tree() == nullptr) return read_up_to(file.fd(), limit);
  const FileInfo info = KQ_TRY(file.tree()->entry_info(file.entry()));
  // With a limit of 100, an entry of 99 bytes is read and one of 100 is refused.
  if (info.size >= limit) return fail("file grew");
  Bytes bytes;
  KQ_TRY(file.tree()->read_entry(file.entry(), &bytes));
  return bytes;
}

}  // namespace kq::platform
