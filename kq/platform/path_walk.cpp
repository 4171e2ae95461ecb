#include "kq/platform/path_walk.h"

#include <sys/stat.h>

#include <string>

#include "kq/platform/os_call.h"

namespace kq::platform {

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

AliasWalk find_alias_on_path(const std::filesystem::path& path) {
  for (const std::filesystem::path& entry : path_and_ancestors(path)) {
    struct stat st {};
    int error = 0;
    os_call_errno(Op::stat, [&] { return ::stat(entry.c_str(), &st); }, error);
    if (error != 0) continue;
    os_call_errno(Op::stat, [&] { return ::lstat(entry.c_str(), &st); }, error);
    if (error != 0) return {WalkFinding::unreadable, entry, error};
    if (S_ISLNK(st.st_mode)) return {WalkFinding::alias, entry, 0};
  }
  return {};
}

}  // namespace kq::platform
