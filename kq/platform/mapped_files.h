// The files that the kernel has mapped into a process, as /proc/PID/maps shows them, and the
// judgement of a child stopped right after its exec by them: at that moment its mappings are
// those the exec made, its image and the interpreter the kernel mapped for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kq/base/error.h"

namespace kq::platform {

// How much of a maps file is read at most. A process stopped at its exec has a few dozen lines;
// even at the longest path each takes some 16 KiB.
inline constexpr std::size_t kMapsBound = 4 << 20;

// One mapping of a file, as a maps line shows it.
struct FileMapping {
  std::uint64_t start = 0;  // its first address
  // The file's device as the kernel shows it here, which is not always the one stat gives for
  // it (a file system of several volumes gives each its own there), and its inode.
  std::string device;
  std::uint64_t inode = 0;
  // The path as shown: a newline in it written "\012" (a backslash is not escaped, so the text
  // may stand for another path that holds one), and " (deleted)" after the path of a file
  // removed since it was mapped.
  std::string path;

  friend bool operator==(const FileMapping&, const FileMapping&) = default;
};

// The file mappings among the lines of `maps`, the text of a maps file, in its order: every
// mapping with an inode or a path that begins with '/'. Anonymous mappings and the kernel's own
// ("[stack]", "[vdso]" ...) are left out. Nothing for a line that is not a mapping's
// ("mapping line" then).
Result<std::vector<FileMapping>> parse_file_mappings(std::string_view maps);

// Success when every file that the kernel has mapped into process `pid` (each file mapping of
// /proc/PID/maps) is either the open file `image` (the same device and inode as the kernel shows
// for a mapping of it made here) or a file whose path lies outside `root` (compared component by
// component with root's canonical path, written as the kernel writes a mapping's path). Fails
// with kInterpreterInside (program_interpreter.h) for any other mapping, a file below the root
// or one whose path does not tell where it lies (removed since, not absolute); with "mapping
// line" when a line cannot be read; and with the OS error text when a read fails or the root
// cannot be resolved. Meant for a process that runs nothing meanwhile, one stopped at its exec.
Status check_mapped_files(std::uint32_t pid, int image, const std::filesystem::path& root);

}  // namespace kq::platform
