// Making, removing, renaming and listing directory entries.
//
// Failures are the operating system's display text. None of these follows a symbolic link at
// the final component: unlink and rename act on the link itself.
//
// Every change names its entry relative to an open directory that the caller resolved once and
// holds (see HeldPath), never by a whole path, so a directory on the way that is swapped for a
// link after it was tested cannot redirect the change to another place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kq/base/error.h"
#include "kq/platform/file_ops.h"

namespace kq::platform {

// The steps on entries of open directories (O_PATH descriptors will do). Each name is one
// entry, never a path with a separator ("Invalid argument (os error 22)"). mkdirat makes mode
// 0755, and an existing entry fails with "File exists (os error 17)". The renames flush the
// directories they changed; renaming without replacing fails with "File exists (os error 17)"
// when the target exists.
Status make_directory_at(int directory, const std::string& name);
// Opens the directory `name` of an open directory as a place to name entries from (O_PATH),
// never following a link: a link or a file there fails with "Not a directory (os error 20)".
Result<UniqueFd> open_directory_at(int directory, const std::string& name);
Status remove_file_at(int directory, const std::string& name);
Status remove_directory_at(int directory, const std::string& name);
Status rename_replace_at(int from_directory, const std::string& from, int to_directory,
                         const std::string& to);
Status rename_no_replace_at(int from_directory, const std::string& from, int to_directory,
                            const std::string& to);

struct DirectoryEntry {
  std::string name;  // never "." or ".."
  FileKind kind;     // of the entry itself; a link is reported as a link
};

// The entries of a directory, sorted by name; a symbolic link in place of the directory itself
// is refused ("Not a directory (os error 20)"). More than `max_entries` entries fail with
// "directory listing bound", so a hostile tree cannot exhaust memory.
Result<std::vector<DirectoryEntry>> list_directory(const std::filesystem::path& path,
                                                   std::size_t max_entries);

// The same listing without a failure of its own: at most `limit` entries are read, and a
// directory that holds more gives `limit` of them (which ones is up to the file system), sorted.
// A walk with a bound asks for one past what it may still accept, so that it meets its own
// refusal (an unknown entry, or the entry past its bound) in its own order.
Result<std::vector<DirectoryEntry>> list_directory_up_to(const std::filesystem::path& path,
                                                         std::size_t limit);

}  // namespace kq::platform
