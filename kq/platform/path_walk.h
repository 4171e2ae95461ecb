// The walk of a path and its ancestors that every path test of the program is built on.
//
// On this platform a symbolic link is an alias (it makes a name stand for another place); a
// mount point is not: it is where a file system is, not a redirection of a name.
//
// A path is resolved once, one component at a time, never following a link, and the directory
// that holds its last entry stays open (HeldPath). Every later step names the entry relative to
// that directory, so a directory on the way that is swapped for a link after the walk is not
// followed: what was tested is what is used.
//
// "." and ".." are taken by the text before the walk ("a/b/../c" is walked as "a/c"), as the
// ancestors of a path are its text with components removed. A text holding a NUL byte is never
// handed to the system: it is refused as unreadable with EINVAL.
//
// A directory walked once can be held (HeldDirectory), and the paths below it walked from it
// rather than from "/" again.
//
// The directories on the way are first reached by one resolution of the kernel that refuses
// every link (openat2 with RESOLVE_NO_SYMLINKS): a walk that meets no link costs one open for
// all of them. Only a walk that meets a link, a file where a directory is needed or a name too
// long is made again one component at a time, which says where and what it met (an entry that
// the kernel's resolution could not examine or open is unreadable at the directory it resolved).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq/base/error.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform {

// How a path text that ends in "/" is split: the separator dropped like any other ("a/b/" is
// "a", "b"), or kept as a final "." ("a", "b", "."), for a resolution in which a trailing "/"
// asks for a directory.
enum class TrailingSlash : unsigned char { dropped, as_dot };

// The components of a path text: separators collapsed, "." and ".." kept as they are, and a
// trailing "/" treated as `trailing` says. An absolute text gives no component for its root.
std::vector<std::string> path_components(std::string_view text,
                                         TrailingSlash trailing = TrailingSlash::dropped);

// The path itself, then each parent obtained by dropping the last component, ending with the
// first component (the root "/" of an absolute path). Trailing separators are ignored; an empty
// path gives no entries.
std::vector<std::filesystem::path> path_and_ancestors(const std::filesystem::path& path);

enum class WalkFinding : unsigned char {
  clean,       // no entry on the way is an alias
  alias,       // `at` is a symbolic link that leads somewhere
  unreadable,  // `at` could not be examined or opened: `error`
};

struct AliasWalk {
  WalkFinding finding = WalkFinding::clean;
  std::filesystem::path at;
  int error = 0;
};

// A path resolved without following links.
struct HeldPath {
  AliasWalk walk;
  // The directory that holds the last entry, open (O_PATH) when the walk is clean and that
  // directory exists; invalid when an ancestor is missing or is not a directory.
  UniqueFd parent;
  // The last component, to be named relative to `parent` ("." for the root itself). Set once
  // the walk reached the last entry, also when that entry is an alias or unreadable; empty
  // when the walk ended on the way to it.
  std::string name;
  // The last entry itself (a link reported as a link) when it exists.
  std::optional<FileInfo> entry;
  // Why there is no parent or no entry: ENOENT or ENOTDIR, as a lookup of the path would say.
  int missing_error = 0;
};

// Resolves `path` from "/" (or, for a relative path, from the current directory), component by
// component. A link on the way ends the walk as an alias, unless it is dangling: then nothing
// below it exists and the walk is clean with the rest missing (a dangling link as the last
// entry is reported in `entry` as a link). A missing component, one whose name is too long for
// the system (ENAMETOOLONG), or a file where a directory is needed ends a clean walk with the
// rest missing. An entry that cannot be examined or opened (other than for being missing) is
// unreadable. An empty path is clean with nothing held.
//
// A directory on the way that is renamed over between being opened and being examined (the
// open meets a link or a file, the look that follows a directory again) is opened again, each
// time counted as a link followed, at most 40 in one walk: the walk says what the entry finally
// is (past that many it is unreadable with the open's error).
HeldPath hold_path(const std::filesystem::path& path);

struct HeldBelow;

// A directory that a clean walk reached, held open, with the path it was reached by. The
// directories below it that walks from it reach are held as well (a bounded number), so each is
// walked to once; walks from one HeldDirectory may run on several threads at once.
struct HeldDirectory {
  UniqueFd fd;  // O_PATH
  std::filesystem::path path;
  std::shared_ptr<HeldBelow> below;
};

// Walks `path` and holds the directory it names. Fails ("directory not held") unless the walk
// is clean and ends in a directory; a caller then uses the whole-path forms, which say why.
Result<HeldDirectory> hold_directory(const std::filesystem::path& path);

// What hold_path(directory.path / relative) says, walking only the components of `relative`,
// from the held directory. A text that climbs out of the directory with "..", is absolute or
// names the directory itself is walked as the whole path.
HeldPath hold_path_beneath(const HeldDirectory& directory, std::string_view relative);

// The alias test of hold_path alone: the first link met from the root, or the entry that could
// not be examined.
AliasWalk find_alias_on_path(const std::filesystem::path& path);

// One entry of a held directory, examined without following it: what the walk would say of a
// path that ends in it.
struct EntryLook {
  WalkFinding finding = WalkFinding::clean;
  std::optional<FileInfo> entry;  // when it exists
  int error = 0;                  // the failure of an unreadable entry, or ENOENT when missing
};
EntryLook look_at_entry(int directory, std::string_view name);

// The kernel's resolution of `text` from `directory` (openat2) with the RESOLVE_* flags
// `resolve`: the descriptor, or -1 and `error`. ENOSYS when the system does not offer openat2
// (an old kernel, or a filter that refuses it), which is remembered: the callers then resolve
// the text themselves.
int open_resolving(int directory, const std::string& text, int flags, std::uint64_t resolve,
                   int& error);

namespace testing {
// Makes open_resolving answer ENOSYS, as on a system without openat2 (test code only).
void resolve_without_openat2(bool without);
}  // namespace testing

}  // namespace kq::platform
