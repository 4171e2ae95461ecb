/*
 * Finds or makes a directory to be filled, holds it through open descriptors, and takes it away
 * again unless keep is called. make and make_fresh record their steps in the object they build, so
 * an early return destroys that object and discard undoes what was recorded. Entries below are
 * reached from the held descriptor; the path serves messages. A second record, undo_, covers an
 * ending by signal, and steps are paired with their registrations under UndoOnSignal::Held.
 */
#include "tools/files/output_directory.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <optional>

#include "kq/base/error_text.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/path_walk.h"
#include "tools/files/fresh_name.h"

namespace kq::tools {
namespace {

namespace fs = std::filesystem;
using platform::FileKind;

// The names in an open directory (an O_PATH descriptor will do), "." and ".." left out; with
// `first_only`, at most one. Nothing when it cannot be listed.
std::optional<std::vector<std::string>> names_in(int directory, bool first_only = false) {
  // Opening "." gives a descriptor that can be read even where `directory` is O_PATH; closedir
  // closes this one and leaves the caller's open.
  const int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(name);
    if (first_only) break;
  }
  ::closedir(listing);
  return names;
}

// Whether an open directory holds anything; a directory that cannot be listed counts as one
// that does.
bool holds_anything(int directory) {
  const auto names = names_in(directory, /*first_only=*/true);
  return !names || !names->empty();
}

void remove_below(int directory) {
  // All names are gathered before the first removal, so removing entries cannot disturb the
  // listing.
  const auto names = names_in(directory);
  if (!names) return;
  for (const std::string& name : *names) remove_tree_at(directory, name);
}

// Errors are told apart by their text, so this matches only when the text is exactly what
// io_error_text gives for `os`, with nothing put before it.
bool is_error(const Error& error, int os) { return error.text() == io_error_text(os); }

}  // namespace

void remove_tree_at(int directory, const std::string& name) {
  const auto info = platform::path_info_at(directory, name, /*follow_links=*/false);
  if (!info) return;
  if (info->kind != FileKind::directory) {
    (void)platform::remove_file_at(directory, name);
    return;
  }
  if (auto below = platform::open_directory_at(directory, name)) remove_below(below->get());
  (void)platform::remove_directory_at(directory, name);
}

Result<OutputDirectory> OutputDirectory::make(const fs::path& out) {
  OutputDirectory made;
  made.path_ = out;
  fs::path path = out.lexically_normal();
  // For "a/b/" the normal form keeps an empty last name, so the parent path "a/b" is taken and the
  // name becomes "b". The root has no relative part and stays as it is, with an empty name.
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  const std::string name = path.filename().string();
  const auto cannot_make = [](const fs::path& at, const Error& error) {
    return fail("cannot make " + at.string() + ": " + error.text());
  };

  if (name.empty() || name == "." || name == "..") {
    // The current directory, one above it or the root: a directory there is, never made.
    platform::UniqueFd there = KQ_TRY(platform::open_file(path, {.follow_final_link = true}));
    if (KQ_TRY(platform::file_info(there.get())).kind != FileKind::directory) {
      return fail(out.string() + ": exists and is not a directory");
    }
    if (holds_anything(there.get())) return fail(out.string() + ": exists and is not empty");
    // Set only after the check for emptiness, since discard removes everything below fd_. name_
    // stays empty, so discard leaves the directory itself in place.
    made.fd_ = std::move(there);
    const UndoOnSignal::Held held;
    KQ_TRY(made.undo_on_signal(UndoOnSignal::remove_contents(made.fd_.get()), out));
    return made;
  }

  // The parents it lacks, from the nearest one that is there (its path's links followed).
  fs::path base = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // For "a/b/c/out" with only "a" there, the walk tries "a/b/c", then "a/b", and stops at "a" with
  // `missing` holding "b", "c". Inserting at the front puts them in the order they must be made.
  std::vector<std::string> missing;
  for (;;) {
    auto info = platform::path_info(base, /*follow_links=*/true);
    if (info) {
      if (info->kind != FileKind::directory) return cannot_make(base, os_error(ENOTDIR));
      break;
    }
    if (!is_error(info.error(), ENOENT)) return cannot_make(base, info.error());
    missing.insert(missing.begin(), base.filename().string());
    base = base.has_parent_path() ? base.parent_path() : fs::path(".");
  }
  platform::UniqueFd at = KQ_TRY(platform::open_file(base, {.follow_final_link = true}));
  fs::path reached = base;
  // Each directory made and the undo of making it come together.
  const UndoOnSignal::Held held;
  for (const std::string& parent : missing) {
    reached /= parent;
    if (auto mkdir = platform::make_directory_at(at.get(), parent); !mkdir) return cannot_make(reached, mkdir.error());
    KQ_TRY(made.undo_on_signal(UndoOnSignal::remove_empty_directory(at.get(), parent), reached));
    auto below = platform::open_directory_at(at.get(), parent);
    // Recorded before `below` is checked, so that a directory made but not opened is still removed
    // by discard. The signal's undo holds its own duplicate of `at`, so the move does not affect
    // it.
    made.parents_.push_back({std::move(at), parent});
    if (!below) return cannot_make(reached, below.error());
    at = std::move(*below);
  }

  auto entry = platform::path_info_at(at.get(), name, /*follow_links=*/false);
  if (entry) {
    if (entry->kind == FileKind::symlink) return fail(out.string() + ": exists and is a link");
    if (entry->kind != FileKind::directory) return fail(out.string() + ": exists and is not a directory");
    platform::UniqueFd there = KQ_TRY(platform::open_directory_at(at.get(), name));
    if (holds_anything(there.get())) return fail(out.string() + ": exists and is not empty");
    made.fd_ = std::move(there);
    KQ_TRY(made.undo_on_signal(UndoOnSignal::remove_contents(made.fd_.get()), out));
  } else if (is_error(entry.error(), ENOENT)) {
    if (auto mkdir = platform::make_directory_at(at.get(), name); !mkdir) return cannot_make(out, mkdir.error());
    made.name_ = name;
    KQ_TRY(made.undo_on_signal(UndoOnSignal::remove_tree(at.get(), name), out));
    auto opened = platform::open_directory_at(at.get(), name);
    // parent_ is set before the result is checked, because discard needs both name_ and parent_ to
    // remove the directory when opening it failed.
    made.parent_ = std::move(at);
    if (!opened) return cannot_make(out, opened.error());
    made.fd_ = std::move(*opened);
  } else {
    return fail("cannot read " + out.string() + ": " + entry.error().text());
  }
  if (!made.parent_) made.parent_ = std::move(at);
  return made;
}

Result<OutputDirectory> OutputDirectory::make_fresh(int parent, const std::string& name,
                                                    const fs::path& parent_path) {
  OutputDirectory made;
  const UndoOnSignal::Held held;
  auto fresh = make_fresh_entry(name, [&](const std::string& candidate) {
    return platform::make_directory_at(parent, candidate);
  });
  if (!fresh) return fail("cannot make " + (parent_path / name).string() + ": " + fresh.error().text());
  made.path_ = parent_path / *fresh;
  made.name_ = *fresh;
  KQ_TRY(made.undo_on_signal(UndoOnSignal::remove_tree(parent, made.name_), made.path_));
  // The caller keeps `parent`, so the object opens its own descriptor, and does so first: discard
  // needs it if opening the new directory fails.
  made.parent_ = KQ_TRY(platform::open_directory_at(parent, "."));
  made.fd_ = KQ_TRY(platform::open_directory_at(made.parent_.get(), made.name_));
  return made;
}

Result<platform::UniqueFd> OutputDirectory::directory(std::string_view relative) {
  const std::vector<std::string> parts = platform::path_components(relative);
  if (relative.starts_with("/")) return fail(std::string(relative) + ": not a path below " + path_.string());
  // The walk moves `at` from level to level, so it starts from a second descriptor and fd_ stays
  // held. With no parts, this one is the result.
  platform::UniqueFd at = KQ_TRY(platform::open_directory_at(fd_.get(), "."));
  for (const std::string& part : parts) {
    if (part == "." || part == "..") return fail(std::string(relative) + ": not a path below " + path_.string());
    auto below = platform::open_directory_at(at.get(), part);
    // Only ENOENT leads to making; any other error falls through to the check after this block.
    // Nothing is registered for the new directory, as the undo of the whole output directory
    // covers it.
    if (!below && is_error(below.error(), ENOENT)) {
      if (auto mkdir = platform::make_directory_at(at.get(), part); !mkdir) {
        return fail("cannot make " + (path_ / relative).string() + ": " + mkdir.error().text());
      }
      below = platform::open_directory_at(at.get(), part);
    }
    if (!below) return fail("cannot make " + (path_ / relative).string() + ": " + below.error().text());
    at = std::move(*below);
  }
  return at;
}

Result<OutputFile> OutputDirectory::file(std::string_view relative) {
  const fs::path path(relative);
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") {
    return fail(std::string(relative) + ": not a path below " + path_.string());
  }
  platform::UniqueFd at = KQ_TRY(directory(path.parent_path().string()));
  return OutputFile::create_at(std::move(at), name, path_ / relative);
}

Status OutputDirectory::write_file(std::string_view relative, std::string_view bytes) {
  OutputFile written = KQ_TRY(file(relative));
  KQ_TRY(written.write(bytes));
  return written.commit();
}

Status OutputDirectory::rename_to(const std::string& name) {
  const UndoOnSignal::Held held;
  if (auto renamed = platform::rename_no_replace_at(parent_.get(), name_, parent_.get(), name); !renamed) {
    return fail("cannot write " + (path_.parent_path() / name).string() + ": " + renamed.error().text());
  }
  // Registered after the tree's removal, which knows only the old name: the handler works newest
  // first, so it renames "out" back to "out.partial" and then removes "out.partial".
  auto back = UndoOnSignal::rename_back(parent_.get(), name, name_);
  // Changed before `back` is checked: the rename has happened, so discard must look for the
  // directory under its new name.
  name_ = name;
  path_ = path_.parent_path() / name;
  if (!back) return fail("cannot write " + path_.string() + ": " + back.error().text());
  undo_.push_back(std::move(*back));
  return ok();
}

Status OutputDirectory::undo_on_signal(Result<UndoOnSignal> undo, const fs::path& at) {
  if (!undo) return fail("cannot make " + at.string() + ": " + undo.error().text());
  undo_.push_back(std::move(*undo));
  return ok();
}

void OutputDirectory::keep() {
  const UndoOnSignal::Held held;
  kept_ = true;
  // Newest first, so that no undo is left whose step's own undo went before it.
  while (!undo_.empty()) undo_.pop_back();
}

void OutputDirectory::discard() {
  if (kept_) return;
  const UndoOnSignal::Held held;
  kept_ = true;
  // Held only once it was found empty or made: what lies below it now was made here.
  if (fd_) remove_below(fd_.get());
  // Its contents go first, since only an empty directory can be removed; an empty name_ means it
  // was there before and stays.
  if (!name_.empty() && parent_) (void)platform::remove_directory_at(parent_.get(), name_);
  // Nearest parent first, as each holds the one made after it.
  for (auto made = parents_.rbegin(); made != parents_.rend(); ++made) {
    (void)platform::remove_directory_at(made->parent.get(), made->name);
  }
  while (!undo_.empty()) undo_.pop_back();
}

}  // namespace kq::tools
