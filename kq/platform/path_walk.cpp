#include "kq/platform/path_walk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

#include "kq/platform/os_call.h"

namespace kq::platform {
namespace {

// The components of a path text: separators collapsed, "." and ".." kept as they are.
std::vector<std::string> components_of(std::string_view text) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    const std::size_t slash = text.find('/');
    const std::string_view part = text.substr(0, slash);
    if (!part.empty()) parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    text.remove_prefix(slash + 1);
  }
  return parts;
}

// Opens the directory `name` of `directory` as a place to walk from, never following a link.
int open_step(int directory, const char* name, int& error) {
  return os_call_errno(Op::open, [&] {
    return ::openat(directory, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }, error);
}

}  // namespace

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
  if (error == ENOENT || error == ENOTDIR) return {WalkFinding::clean, std::nullopt, error};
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

HeldPath hold_path(const std::filesystem::path& path) {
  HeldPath held;
  const std::string& text = path.native();
  if (text.empty()) return held;
  const bool absolute = text.front() == '/';
  std::vector<std::string> parts = components_of(text);
  if (parts.empty()) parts.emplace_back(".");  // the root itself

  std::filesystem::path at = absolute ? "/" : "";
  int error = 0;
  UniqueFd current(open_step(AT_FDCWD, absolute ? "/" : ".", error));
  if (error != 0) {
    held.walk = {WalkFinding::unreadable, absolute ? at : std::filesystem::path("."), error};
    return held;
  }
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    at /= parts[i];
    const int next = open_step(current.get(), parts[i].c_str(), error);
    if (error == 0) {
      current.reset(next);
      continue;
    }
    if (error == ENOENT) {
      held.missing_error = ENOENT;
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

AliasWalk find_alias_on_path(const std::filesystem::path& path) { return hold_path(path).walk; }

}  // namespace kq::platform
