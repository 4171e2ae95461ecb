#include "kq/platform/directory_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "kq/platform/os_call.h"

namespace kq::platform {
namespace {

// Flushes the directories whose entries a rename changed: the one directory when both are the
// same one.
Status sync_rename_parents_at(int from_directory, int to_directory) {
  KQ_TRY(sync_directory_at(to_directory));
  if (from_directory == to_directory) return ok();
  const FileInfo from = KQ_TRY(file_info(from_directory));
  const FileInfo to = KQ_TRY(file_info(to_directory));
  if (from.device != to.device || from.inode != to.inode) KQ_TRY(sync_directory_at(from_directory));
  return ok();
}

Status rename_at(int from_directory, const std::string& from, int to_directory,
                 const std::string& to, unsigned flags) {
  KQ_TRY(require_entry_name(from));
  KQ_TRY(require_entry_name(to));
  KQ_TRY(os_call(Op::rename, [&] {
    return ::renameat2(from_directory, from.c_str(), to_directory, to.c_str(), flags);
  }));
  return sync_rename_parents_at(from_directory, to_directory);
}

Result<FileKind> kind_of_entry(int dir_fd, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG: return FileKind::regular;
    case DT_DIR: return FileKind::directory;
    case DT_LNK: return FileKind::symlink;
    case DT_UNKNOWN: break;
    default: return FileKind::other;
  }
  // Some file systems do not fill in d_type; ask the entry itself.
  struct stat st {};
  KQ_TRY(os_call(Op::stat, [&] {
    return ::fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW);
  }));
  if (S_ISREG(st.st_mode)) return FileKind::regular;
  if (S_ISDIR(st.st_mode)) return FileKind::directory;
  if (S_ISLNK(st.st_mode)) return FileKind::symlink;
  return FileKind::other;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

Status make_directory_at(int directory, const std::string& name) {
  KQ_TRY(require_entry_name(name));
  KQ_TRY(os_call(Op::mkdir, [&] { return ::mkdirat(directory, name.c_str(), 0755); }));
  return ok();
}

Result<UniqueFd> open_directory_at(int directory, const std::string& name) {
  KQ_TRY(require_entry_name(name));
  const int fd = KQ_TRY(os_call(Op::open, [&] {
    return ::openat(directory, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }));
  return UniqueFd(fd);
}

Status remove_file_at(int directory, const std::string& name) {
  KQ_TRY(require_entry_name(name));
  KQ_TRY(os_call(Op::unlink, [&] { return ::unlinkat(directory, name.c_str(), 0); }));
  return ok();
}

Status remove_directory_at(int directory, const std::string& name) {
  KQ_TRY(require_entry_name(name));
  KQ_TRY(os_call(Op::rmdir, [&] { return ::unlinkat(directory, name.c_str(), AT_REMOVEDIR); }));
  return ok();
}

Status rename_replace_at(int from_directory, const std::string& from, int to_directory,
                         const std::string& to) {
  return rename_at(from_directory, from, to_directory, to, 0);
}

Status rename_no_replace_at(int from_directory, const std::string& from, int to_directory,
                            const std::string& to) {
  return rename_at(from_directory, from, to_directory, to, RENAME_NOREPLACE);
}

Result<std::vector<DirectoryEntry>> list_directory(const std::filesystem::path& path,
                                                   std::size_t max_entries) {
  auto entries = KQ_TRY(list_directory_up_to(path, max_entries == SIZE_MAX ? max_entries
                                                                           : max_entries + 1));
  if (entries.size() > max_entries) return fail("directory listing bound");
  return entries;
}

Result<std::vector<DirectoryEntry>> list_directory_up_to(const std::filesystem::path& path,
                                                         std::size_t limit) {
  const int fd = KQ_TRY(os_call(Op::open, [&] {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  }));
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
  if (!dir) {
    const int error = errno;
    ::close(fd);
    return fail(os_error(error));
  }
  std::vector<DirectoryEntry> entries;
  while (entries.size() < limit) {
    int error = 0;
    errno = 0;
    dirent* entry = nullptr;
    // readdir returns null both at the end and on failure; errno tells them apart.
    os_call_errno(Op::list, [&]() -> long {
      entry = ::readdir(dir.get());
      return entry == nullptr && errno != 0 ? -1 : 0;
    }, error);
    if (error != 0) return fail(os_error(error));
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const FileKind kind = KQ_TRY(kind_of_entry(::dirfd(dir.get()), *entry));
    entries.push_back({std::string(name), kind});
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace kq::platform
