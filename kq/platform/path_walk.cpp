#include "kq/platform/path_walk.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "kq/platform/held_root.h"
#include "kq/platform/os_call.h"

namespace kq::platform {
namespace {

// The most links one walk follows (or entries it opens again), as the kernel's own path lookup.
constexpr int kMaxLinks = 40;

// Set once openat2 proves absent.
std::atomic<bool> g_openat2_missing{false};

// Opens the directory `name` of `directory` as a place to walk from, never following a link.
int open_step(int directory, const char* name, int& error) {
  return os_call_errno(Op::open, [&] {
    return ::openat(directory, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }, error);
}

}  // namespace

int open_resolving(int directory, const std::string& text, int flags, std::uint64_t resolve,
                   int& error) {
  if (g_openat2_missing.load(std::memory_order_relaxed)) {
    error = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = resolve;
  const long fd = os_call_errno(Op::open, [&] {
    return ::syscall(SYS_openat2, directory, text.c_str(), &how, sizeof how);
  }, error);
  if (error == ENOSYS || error == EPERM) {
    g_openat2_missing.store(true);
    error = ENOSYS;
    return -1;
  }
  return static_cast<int>(fd);
}

namespace testing {
void resolve_without_openat2(bool without) { g_openat2_missing.store(without); }
}  // namespace testing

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

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) text += '/';
    text += parts[i];
  }
  return text;
}

// The end of a walk whose last entry's directory `parent` was reached: the entry examined there.
HeldPath held_in(UniqueFd parent, std::filesystem::path at, std::string name) {
  HeldPath held;
  held.name = std::move(name);
  at /= held.name;
  const EntryLook look = look_at_entry(parent.get(), held.name);
  if (look.finding != WalkFinding::clean) {
    held.walk = {look.finding, std::move(at), look.error};
    return held;
  }
  held.parent = std::move(parent);
  held.entry = look.entry;
  if (!held.entry) held.missing_error = look.error;
  return held;
}

// The walk of `parts` (at least one) by the kernel's resolution from `start` (`prefix`, "/" or
// nothing, put before the text), every link refused: the answer when the directory of the last
// entry was reached, a directory on the way is missing, or the resolution failed (unreadable at
// the directory it resolved); nothing when the walk must be made one component at a time to
// say what it met (a link, a file where a directory is needed, a name or a text too long) or
// when openat2 is not offered.
std::optional<HeldPath> walk_without_links(int start, std::string_view prefix,
                                           const std::filesystem::path& at,
                                           const std::vector<std::string>& parts,
                                           const ReachedDirectory& reached) {
  std::string text = joined(parts, parts.size() - 1);
  if (!prefix.empty()) {
    text.insert(0, prefix);
  } else if (text.empty()) {
    text.push_back('.');
  }
  if (text.size() >= PATH_MAX) return std::nullopt;
  int error = 0;
  const int fd = open_resolving(start, text, O_PATH | O_DIRECTORY | O_CLOEXEC,
                                RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS, error);
  if (error == ENOENT) {
    // No link came before the missing directory: the kernel met the first one it resolved.
    HeldPath held;
    held.missing_error = ENOENT;
    return held;
  }
  std::filesystem::path parent_at = at;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent_at /= parts[i];
  switch (error) {
    case 0: break;
    case ELOOP:         // a link on the way
    case ENOTDIR:       // a file on the way, or an entry renamed over
    case ENAMETOOLONG:  // a name, or the text, too long
    case ENOSYS:        // no openat2
    case EINVAL:        // flags this kernel does not know
    case E2BIG:
    case EAGAIN:
    case EXDEV:
      return std::nullopt;
    default: {
      HeldPath held;
      held.walk = {WalkFinding::unreadable, std::move(parent_at), error};
      return held;
    }
  }
  if (reached && parts.size() > 1) reached(parts.size() - 2, fd);
  return held_in(UniqueFd(fd), std::move(parent_at), parts.back());
}

// The walk of `parts` (at least one) one component at a time from the open directory
// `current`, whose path is `at`.
HeldPath walk_from(UniqueFd current, std::filesystem::path at,
                   const std::vector<std::string>& parts, const ReachedDirectory& reached = {}) {
  HeldPath held;
  int error = 0;
  int looks = 0;  // entries opened again
  for (std::size_t i = 0; i + 1 < parts.size();) {
    const int next = open_step(current.get(), parts[i].c_str(), error);
    if (error == 0) {
      current.reset(next);
      if (reached) reached(i, next);
      at /= parts[i++];
      continue;
    }
    if (unreachable(error)) {
      held.missing_error = error;
      return held;
    }
    if (error != ENOTDIR && error != ELOOP) {
      held.walk = {WalkFinding::unreadable, at / parts[i], error};
      return held;
    }
    // Not a directory: a link, a file, or something that changed under the walk.
    const EntryLook look = look_at_entry(current.get(), parts[i]);
    if (look.finding != WalkFinding::clean) {
      held.walk = {look.finding, at / parts[i], look.error};
      return held;
    }
    if (look.entry && look.entry->kind == FileKind::directory) {
      // A directory again, renamed over since the open: opened again, counted as a link.
      if (++looks <= kMaxLinks) continue;
      held.walk = {WalkFinding::unreadable, at / parts[i], error};
      return held;
    }
    // Nothing exists below a dangling link, a file or a missing entry.
    held.missing_error = look.entry && look.entry->kind != FileKind::symlink ? ENOTDIR : ENOENT;
    return held;
  }
  return held_in(std::move(current), std::move(at), parts.back());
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
  std::vector<std::string> parts = resolved_components(text, absolute);
  if (parts.empty()) parts.emplace_back(".");  // the starting directory itself
  if (auto quick = walk_without_links(AT_FDCWD, absolute ? "/" : "", at, parts, {})) {
    return std::move(*quick);
  }
  int error = 0;
  UniqueFd start(open_step(AT_FDCWD, absolute ? "/" : ".", error));
  if (error != 0) {
    HeldPath held;
    held.walk = {WalkFinding::unreadable, absolute ? at : std::filesystem::path("."), error};
    return held;
  }
  return walk_from(std::move(start), at, parts);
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

}  // namespace

HeldPath hold_path_beneath(const HeldDirectory& directory, std::string_view relative) {
  const std::filesystem::path whole = directory.path / std::filesystem::path(relative);
  if (holds_nul(relative)) return refused_text(whole);
  std::vector<std::string> parts = resolved_components(relative, /*absolute=*/false);
  // A text that leaves the directory, or names it, is walked as the whole path is.
  if (relative.empty() || relative.front() == '/' || parts.empty() || parts.front() == "..") {
    return hold_path(whole);
  }
  // Start from the deepest directory on the way that an earlier walk reached. The directories
  // held below are kept as long as the held directory, so theirs can be walked from as it is.
  std::size_t skipped = 0;
  int start = directory.fd.get();
  if (directory.below) {
    const std::lock_guard lock(directory.below->mutex);
    for (std::size_t count = parts.size() - 1; count > 0; --count) {
      const auto found = directory.below->directories.find(joined(parts, count));
      if (found == directory.below->directories.end()) continue;
      start = found->second.get();
      skipped = count;
      break;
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
  // The directory of the last entry is the start itself when only its name is left: a copy of
  // it is held, with nothing to resolve.
  if (parts.size() > 1) {
    if (auto quick = walk_without_links(start, "", at, parts, keep)) return std::move(*quick);
  }
  int error = 0;
  UniqueFd current(duplicate(start, error));
  if (error != 0) {
    HeldPath held;
    held.walk = {WalkFinding::unreadable, at, error};
    return held;
  }
  return walk_from(std::move(current), std::move(at), parts, keep);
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
