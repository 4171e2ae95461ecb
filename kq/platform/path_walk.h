// The walk of a path and its ancestors that every path test of the program is built on.
//
// On this platform a symbolic link is an alias (it makes a name stand for another place); a
// mount point is not: it is where a file system is, not a redirection of a name.
#pragma once

#include <filesystem>
#include <vector>

namespace kq::platform {

// The path itself, then each parent obtained by dropping the last component, ending with the
// first component (the root "/" of an absolute path). Trailing separators are ignored; an empty
// path gives no entries. A relative path is walked only as far as its own components go, so
// callers that must vouch for the whole way pass absolute paths.
std::vector<std::filesystem::path> path_and_ancestors(const std::filesystem::path& path);

enum class WalkFinding : unsigned char {
  clean,       // no entry on the way is an alias
  alias,       // `at` is a symbolic link
  unreadable,  // `at` exists (stat succeeded) but lstat of it failed with `error`
};

struct AliasWalk {
  WalkFinding finding = WalkFinding::clean;
  std::filesystem::path at;
  int error = 0;
};

// Visits path_and_ancestors(path) in order. An entry whose stat (links followed) fails does not
// exist yet, or is a dangling link whose own ancestors are still visited, and is skipped; the
// others are examined with lstat, and the first link or failing lstat ends the walk.
AliasWalk find_alias_on_path(const std::filesystem::path& path);

}  // namespace kq::platform
