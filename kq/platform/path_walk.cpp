#include "kq/platform/path_walk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "kq/platform/held_root.h"
#include "kq/platform/os_call.h"

namespace kq::platform {
namespace {

// Opens the directory `name` of `directory` as a place to walk from, never following a link.
int open_step(int directory, const char* name, int& error) {
  return os_call_errno(Op::open, [&] {
    return ::openat(directory, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }, error);
}

}  // namespace

std::vector<std::string> path_components(std::string_view text, TrailingSlash trailing) {
  std::vector<std::string> parts;
  const bool dot = trailing == TrailingSlash::as_dot && text.ends_with('/');
  while (!text.empty()) {
    const std::size_t slash = text.find('/');
    const std::string_view part = text.substr(0, slash);
    if (!part.empty()) parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    text.remove_prefix(slash + 1);
  }
  if (dot) parts.emplace_back(".");
  return parts;
}

std::vector<std::filesystem::path> path_and_ancestors(const std::filesystem::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  std::vector<std::filesystem::path> out;
  std::filesystem::path current(text);
  while (!current.empty()) {
    out.push_back(current);
    std::filesystem::path parent = current.parent_path();
    if (parent == current) break;
    current = std::move(parent);
  }
  return out;
}

EntryLook look_at_entry(int directory, std::string_view name) {
  const std::string text(name);
  struct stat st {};
  int error = 0;
  os_call_errno(Op::stat, [&] {
    return ::fstatat(directory, text.c_str(), &st, AT_SYMLINK_NOFOLLOW);
  }, error);
  if (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG) {
    return {WalkFinding::clean, std::nullopt, error};
  }
  if (error != 0) return {WalkFinding::unreadable, std::nullopt, error};
  const FileInfo info = info_of_stat(st);
  if (info.kind == FileKind::symlink) {
    // A link that leads somewhere is an alias; a dangling one leads nowhere and is left to the
    // caller, who sees it as a link.
    struct stat target {};
    os_call_errno(Op::stat, [&] { return ::fstatat(directory, text.c_str(), &target, 0); },
                  error);
    if (error == 0) return {WalkFinding::alias, info, 0};
  }
  return {WalkFinding::clean, info, 0};
}

namespace {

// The components of a path text with "." dropped and each ".." taking away the component
// before it, as the text says, before anything is looked up: a directory moved away between two
// steps cannot redirect a later "..". A ".." above the root of an absolute text stays at the
// root; one at the start of a relative text is kept (it names the current directory's parent).
std::vector<std::string> resolved_components(std::string_view text, bool absolute) {
  std::vector<std::string> parts;
  for (std::string& part : path_components(text)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (absolute) continue;
    }
    parts.push_back(std::move(part));
  }
  return parts;
}

// An entry whose lookup fails because its name or its path is too long for the system is one
// that the walk cannot reach: like a missing one, it is left to the open that comes later.
bool unreachable(int error) { return error == ENOENT || error == ENAMETOOLONG; }

// Told of each directory a walk reached: the index of its component, and its descriptor.
using ReachedDirectory = std::function<void(std::size_t, int)>;

// The walk of `parts` from the open directory `current`, whose path is `at`.
HeldPath walk_from(UniqueFd current, std::filesystem::path at, std::vector<std::string> parts,
                   const ReachedDirectory& reached = {}) {
  HeldPath held;
  if (parts.empty()) parts.emplace_back(".");  // the starting directory itself
  int error = 0;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    at /= parts[i];
    const int next = open_step(current.get(), parts[i].c_str(), error);
    if (error == 0) {
      current.reset(next);
      if (reached) reached(i, next);
      continue;
    }
    if (unreachable(error)) {
      held.missing_error = error;
      return held;
    }
    if (error != ENOTDIR && error != ELOOP) {
      held.walk = {WalkFinding::unreadable, at, error};
      return held;
    }
    // Not a directory: a link, a file, or something that changed under the walk.
    const EntryLook look = look_at_entry(current.get(), parts[i]);
    if (look.finding != WalkFinding::clean) {
      held.walk = {look.finding, at, look.error};
      return held;
    }
    if (look.entry && look.entry->kind == FileKind::directory) {
      held.walk = {WalkFinding::unreadable, at, error};
      return held;
    }
    // Nothing exists below a dangling link, a file or a missing entry.
    held.missing_error = look.entry && look.entry->kind != FileKind::symlink ? ENOTDIR : ENOENT;
    return held;
  }

  held.name = parts.back();
  at /= held.name;
  EntryLook look = look_at_entry(current.get(), held.name);
  if (look.finding != WalkFinding::clean) {
    held.walk = {look.finding, at, look.error};
    return held;
  }
  held.parent = std::move(current);
  held.entry = look.entry;
  if (!held.entry) held.missing_error = look.error;
  return held;
}

// A path text with a NUL byte would be read by the system only up to it: it names nothing.
HeldPath refused_text(const std::filesystem::path& path) {
  HeldPath held;
  held.walk = {WalkFinding::unreadable, path, EINVAL};
  return held;
}

}  // namespace

HeldPath hold_path(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.empty()) return HeldPath{};
  if (holds_nul(text)) return refused_text(path);
  const bool absolute = text.front() == '/';
  const std::filesystem::path at = absolute ? "/" : "";
  int error = 0;
  UniqueFd start(open_step(AT_FDCWD, absolute ? "/" : ".", error));
  if (error != 0) {
    HeldPath held;
    held.walk = {WalkFinding::unreadable, absolute ? at : std::filesystem::path("."), error};
    return held;
  }
  return walk_from(std::move(start), at, resolved_components(text, absolute));
}

// The directories below a held directory that walks have reached, each named by its relative
// text and held, so that a later walk starts from the deepest one its path passes through.
// Opened without following a link, each was a directory, not a link, when it was reached: a walk
// from it is the walk from the top. At most kMaxHeld are kept, so a tree of many directories
// never holds many descriptors.
struct HeldBelow {
  static constexpr std::size_t kMaxHeld = 128;
  std::mutex mutex;
  std::map<std::string, UniqueFd, std::less<>> directories;
};

namespace {

int duplicate(int fd, int& error) {
  return os_call_errno(Op::open, [&] { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }, error);
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) text += '/';
    text += parts[i];
  }
  return text;
}

}  // namespace

HeldPath hold_path_beneath(const HeldDirectory& directory, std::string_view relative) {
  const std::filesystem::path whole = directory.path / std::filesystem::path(relative);
  if (holds_nul(relative)) return refused_text(whole);
  std::vector<std::string> parts = resolved_components(relative, /*absolute=*/false);
  // A text that leaves the directory, or names it, is walked as the whole path is.
  if (relative.empty() || relative.front() == '/' || parts.empty() || parts.front() == "..") {
    return hold_path(whole);
  }
  // Start from the deepest directory on the way that an earlier walk reached.
  std::size_t skipped = 0;
  int error = 0;
  UniqueFd start;
  if (directory.below) {
    const std::lock_guard lock(directory.below->mutex);
    for (std::size_t count = parts.size() - 1; count > 0 && !start; --count) {
      const auto found = directory.below->directories.find(joined(parts, count));
      if (found == directory.below->directories.end()) continue;
      start.reset(duplicate(found->second.get(), error));
      if (error != 0) start.reset();
      skipped = count;
    }
  }
  if (!start) {
    skipped = 0;
    start.reset(duplicate(directory.fd.get(), error));
    if (error != 0) {
      HeldPath held;
      held.walk = {WalkFinding::unreadable, directory.path, error};
      return held;
    }
  }
  std::filesystem::path at = directory.path;
  for (std::size_t i = 0; i < skipped; ++i) at /= parts[i];
  const std::vector<std::string> all = parts;
  parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(skipped));
  ReachedDirectory keep;
  if (directory.below) {
    keep = [&](std::size_t index, int fd) {
      const std::lock_guard lock(directory.below->mutex);
      auto& held = directory.below->directories;
      if (held.size() >= HeldBelow::kMaxHeld) return;
      std::string key = joined(all, skipped + index + 1);
      if (held.contains(key)) return;
      int dup_error = 0;
      const int copy = duplicate(fd, dup_error);
      if (dup_error == 0) held.emplace(std::move(key), UniqueFd(copy));
    };
  }
  return walk_from(std::move(start), std::move(at), std::move(parts), keep);
}

Result<HeldDirectory> hold_directory(const std::filesystem::path& path) {
  HeldPath held = hold_path(path);
  if (held.walk.finding != WalkFinding::clean || !held.entry ||
      held.entry->kind != FileKind::directory) {
    return fail("directory not held");
  }
  int error = 0;
  UniqueFd fd(open_step(held.parent.get(), held.name.c_str(), error));
  if (error != 0) return fail(os_error(error));
  return HeldDirectory{std::move(fd), path, std::make_shared<HeldBelow>()};
}

AliasWalk find_alias_on_path(const std::filesystem::path& path) { return hold_path(path).walk; }

}  // namespace kq::platform
