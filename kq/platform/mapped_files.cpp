#include "kq/platform/mapped_files.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>

#include "kq/base/error_text.h"
#include "kq/platform/fault.h"
#include "kq/platform/process_path.h"
#include "kq/platform/process_proc_file.h"
#include "kq/platform/program_interpreter.h"

namespace kq::platform {
namespace {

// The next field of a maps line, up to the space that ends it or the line's end; nothing when
// the line has no more.
std::optional<std::string_view> next_field(std::string_view& line) {
  const std::size_t end = std::min(line.find(' '), line.size());
  if (end == 0) return std::nullopt;
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(std::min(end + 1, line.size()));
  return field;
}

template <class Number>
bool parse_number(std::string_view text, Number& value, int base) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// "START-END PERMS OFFSET MAJOR:MINOR INODE", then spaces and the path (none for an anonymous
// mapping).
std::optional<FileMapping> parse_line(std::string_view line) {
  std::string_view fields[5];
  for (std::string_view& field : fields) {
    const std::optional<std::string_view> next = next_field(line);
    if (!next) return std::nullopt;
    field = *next;
  }
  const auto [range, perms, offset, device, inode] = fields;
  FileMapping mapping;
  if (!parse_number(range.substr(0, range.find('-')), mapping.start, 16) ||
      device.find(':') == std::string_view::npos || !parse_number(inode, mapping.inode, 10)) {
    return std::nullopt;
  }
  mapping.device = std::string(device);
  const std::size_t path = line.find_first_not_of(' ');
  if (path != std::string_view::npos) mapping.path = std::string(line.substr(path));
  return mapping;
}

Result<std::vector<FileMapping>> mappings_of(const std::string& maps_file) {
  auto text = read_proc_file(maps_file, kMapsBound);
  if (!text) return fail(os_error(text.error()));
  return parse_file_mappings(*text);
}

// The device and inode the kernel shows for a mapping of the open file `image`: those of a
// mapping of it made here for the moment, one page to read, private, which keeps no writer out.
Result<FileMapping> mapped_identity(int image) {
  const long page = ::sysconf(_SC_PAGESIZE);
  if (const int err = injected_errno(Op::read)) return fail(os_error(err));
  const auto bytes = static_cast<std::size_t>(page);
  void* const at = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, image, 0);
  if (at == MAP_FAILED) return fail(os_error(errno));
  const auto own = mappings_of("/proc/self/maps");
  ::munmap(at, bytes);
  for (const FileMapping& mapping : KQ_TRY(own)) {
    if (mapping.start == reinterpret_cast<std::uintptr_t>(at)) return mapping;
  }
  return fail(os_error(ENOENT));
}

// The path `path` as a maps line writes it: each newline as "\012".
std::string as_shown(const std::string& path) {
  std::string shown;
  for (const char c : path) {
    if (c == '\n') {
      shown += "\\012";
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

Result<std::vector<FileMapping>> parse_file_mappings(std::string_view maps) {
  std::vector<FileMapping> files;
  while (!maps.empty()) {
    const std::size_t end = maps.find('\n');
    const std::string_view line = maps.substr(0, end);
    maps.remove_prefix(end == std::string_view::npos ? maps.size() : end + 1);
    std::optional<FileMapping> mapping = parse_line(line);
    if (!mapping) return fail("mapping line");
    if (mapping->inode != 0 || mapping->path.starts_with('/')) files.push_back(std::move(*mapping));
  }
  return files;
}

Status check_mapped_files(std::uint32_t pid, int image, const std::filesystem::path& root) {
  // Compared as text in the form the kernel writes: a path below the root is written as the
  // root's written form followed by more components, whatever its names hold. So a path whose
  // written form lies outside the root's is outside it; the converse may fail for a name
  // holding "\012" itself, which is then refused.
  const std::filesystem::path shown_root = as_shown(KQ_TRY(canonical_path(root.native())));
  const FileMapping proven = KQ_TRY(mapped_identity(image));
  const std::vector<FileMapping> mapped =
      KQ_TRY(mappings_of("/proc/" + std::to_string(pid) + "/maps"));
  for (const FileMapping& mapping : mapped) {
    if (mapping.device == proven.device && mapping.inode == proven.inode) continue;
    if (!names_place_outside(mapping.path, shown_root)) {
      return fail(std::string(kInterpreterInside));
    }
  }
  return ok();
}

}  // namespace kq::platform
