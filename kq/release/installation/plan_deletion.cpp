/*
 * Deletes through held directory descriptors instead of full paths. hold() pins the root and its
 * parent, directory() walks from there to the directory containing an entry, and the remove
 * functions test the entry, remove it and optionally flush, in that order and through one
 * descriptor. delete_plan drives them over a whole plan; delete_file_durably takes the same steps
 * for one file without a tree.
 */
#include "kq/release/installation/plan_deletion.h"

#include <cerrno>
#include <utility>

#include "kq/base/error_text.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/ordinary_file.h"
#include "kq/release/installation/installation_tree.h"
#include "kq/release/installation/work.h"

namespace kq::release::installation {

Result<HeldTree> HeldTree::hold(const fs::path& root) {
  HeldTree tree;
  tree.root_ = KQ_TRY(platform::hold_parent_of(root));
  const int parent = tree.root_.parent.get();
  KQ_TRY(platform::require_ordinary_entry(parent, tree.root_.name, /*is_directory=*/true));
  tree.root_fd_ = KQ_TRY(platform::open_directory_at(parent, tree.root_.name));
  return tree;
}

Result<int> HeldTree::directory(const fs::path& relative) {
  if (relative.empty()) return root_fd_.get();
  if (last_fd_ && relative == last_) return last_fd_.get();
  // Dropped before the walk: if the walk fails, last_ still names the old directory, but without a
  // descriptor it cannot match on the next call.
  last_fd_.reset();
  // One name at a time from the held root, never following a link.
  platform::UniqueFd held = KQ_TRY(platform::open_directory_at(root_fd_.get(), "."));
  for (const fs::path& part : relative) {
    const std::string& name = part.native();
    // A plan path outside the root yields "..": "/a/c/x" relative to "/a/b" is "../c/x". Refusing
    // it keeps the walk below the held root.
    if (name == "." || name == "..") return fail(os_error(EINVAL));
    held = KQ_TRY(platform::open_ordinary_directory_at(held.get(), name));
  }
  last_ = relative;
  last_fd_ = std::move(held);
  return last_fd_.get();
}

Status HeldTree::remove_file(const fs::path& relative, bool sync) {
  const int dir = KQ_TRY(directory(relative.parent_path()));
  const std::string name = relative.filename().native();
  KQ_TRY(platform::require_ordinary_entry(dir, name, /*is_directory=*/false));
  KQ_TRY(platform::remove_file_at(dir, name));
  if (sync) KQ_TRY(platform::sync_directory_at(dir));
  return ok();
}

Status HeldTree::remove_directory(const fs::path& relative, bool sync) {
  // The root's own entry lies in its parent, so an empty path is removed through the parent's
  // descriptor.
  int dir = root_.parent.get();
  std::string name = root_.name;
  if (!relative.empty()) {
    dir = KQ_TRY(directory(relative.parent_path()));
    name = relative.filename().native();
  }
  KQ_TRY(platform::require_ordinary_entry(dir, name, /*is_directory=*/true));
  KQ_TRY(platform::remove_directory_at(dir, name));
  if (sync) KQ_TRY(platform::sync_directory_at(dir));
  return ok();
}

Status HeldTree::sync_root() const { return platform::sync_directory_at(root_fd_.get()); }

Status delete_plan(const Installation& installation, const CleanupPlan& plan,
                   std::string_view file_cut, std::string_view directory_cut) {
  if (plan.directories.empty()) return ok();  // nothing was found: the tree is absent
  // The plan must list the root first; the other paths are made relative to it.
  const fs::path& root = plan.directories.front();
  HeldTree tree = KQ_TRY(HeldTree::hold(root));
  for (const fs::path& file : plan.files) {
    KQ_TRY(tree.remove_file(file.lexically_relative(root), /*sync=*/true));
    KQ_TRY(mutation_cut(installation, file_cut));
  }
  for (auto dir = plan.directories.rbegin(); dir != plan.directories.rend(); ++dir) {
    // The root relative to itself would be ".", but remove_directory recognises the root only by
    // an empty path.
    const fs::path relative = *dir == root ? fs::path() : dir->lexically_relative(root);
    KQ_TRY(tree.remove_directory(relative, /*sync=*/true));
    KQ_TRY(mutation_cut(installation, directory_cut));
  }
  return ok();
}

Status delete_file_durably(const fs::path& path) {
  const platform::HeldPath held = KQ_TRY(platform::hold_parent_of(path));
  const int dir = held.parent.get();
  KQ_TRY(platform::require_ordinary_entry(dir, held.name, /*is_directory=*/false));
  KQ_TRY(platform::remove_file_at(dir, held.name));
  return platform::sync_directory_at(dir);
}

}  // namespace kq::release::installation
