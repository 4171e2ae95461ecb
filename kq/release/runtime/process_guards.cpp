#include "kq/release/runtime/process_guards.h"

#include <unistd.h>

#include <algorithm>
#include <set>

#include "kq/platform/process_handle.h"
#include "kq/platform/process_list.h"
#include "kq/platform/process_path.h"
#include "kq/release/runtime/unicode_text.h"

namespace kq::release::runtime {
namespace {

// Whether a listed process runs one of `names` (lower case). A process whose executable path
// could not be read is known only by the first bytes of its name, so those are compared.
template <class Names>
bool runs_one_of(const platform::ProcessEntry& entry, const Names& names) {
  const std::string name = ascii_lower(entry.name);
  for (std::string_view watched : names) {
    if (entry.name_complete ? watched == name
                            : watched.substr(0, platform::kShortNameBytes) == name) {
      return true;
    }
  }
  return false;
}

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

bool lies_under(std::string_view directory, std::string_view image) {
  const auto dir = components(directory);
  const auto file = components(image);
  return dir.size() <= file.size() && std::equal(dir.begin(), dir.end(), file.begin());
}

// The canonical form of the retiring directory `path`; when it can no longer be read (it is
// partly deleted already), its canonical parent joined with its final component.
Result<std::string> canonical_or_through_parent(std::string_view path) {
  if (platform::metadata_readable(path)) return platform::canonical_path(path);
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty() || path == "/") return fail("retire parent");
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return fail("retire directory");
  std::string_view parent = ".";
  if (slash != std::string_view::npos) parent = slash == 0 ? "/" : path.substr(0, slash);
  const auto canonical_parent = platform::canonical_path(parent);
  if (!canonical_parent) return fail(canonical_parent.error());
  const std::string& base = *canonical_parent;
  return (base == "/" ? base : base + '/') + std::string(last);
}

// Whether the running process `pid` has its image under `directory`.
Result<bool> image_lies_under(const platform::ProcessHandle& process,
                              const std::string& directory) {
  auto image = platform::process_image_path(process.pid());
  if (!image) {
    auto exited = process.has_exited();
    if (exited && *exited) return false;
    return fail("retiring process path unknown");
  }
  if (!valid_utf8(*image)) return fail("process path encoding");
  // The kernel gives the image's path already resolved. It is canonicalised again only while
  // the file exists: an image deleted with its directories (as retirement does) keeps the path
  // it was loaded from.
  std::string canonical = *image;
  if (platform::metadata_readable(*image)) canonical = KQ_TRY(platform::canonical_path(*image));
  return lies_under(directory, canonical);
}

}  // namespace

Status guard_uninstall_processes() {
  platform::ProcessSnapshot snapshot = KQ_TRY(platform::ProcessSnapshot::open());
  const auto self = static_cast<std::uint32_t>(::getpid());
  for (;;) {
    auto entry = snapshot.next();
    if (!entry) return fail("process enumeration incomplete");
    if (!entry->has_value()) return ok();
    const platform::ProcessEntry& process = **entry;
    if (process.pid == self || !runs_one_of(process, kProductExecutables)) continue;

    auto handle = platform::ProcessHandle::open(process.pid);
    if (!handle) return fail("native process custody unknown; uninstall refused");
    if (!handle->has_value()) continue;
    auto exited = (*handle)->has_exited();
    if (!exited) return fail("native process custody unknown; uninstall refused");
    if (!*exited) return fail("close all Velquor clients before uninstall");
  }
}

std::vector<std::string> lowercase_utf8_names(std::span<const std::string> declared_paths) {
  std::vector<std::string> names;
  for (const std::string& path : declared_paths) {
    std::string_view rest(path);
    while (!rest.empty() && (rest.back() == '/' || rest.back() == '\\')) rest.remove_suffix(1);
    const std::size_t cut = rest.find_last_of("/\\");
    const std::string_view last = cut == std::string_view::npos ? rest : rest.substr(cut + 1);
    // No final name: empty, a parent reference, or a drive alone ("C:").
    const bool drive = cut == std::string_view::npos && last.size() == 2 && last[1] == ':';
    if (last.empty() || last == "." || last == ".." || drive) continue;
    if (!valid_utf8(last)) continue;
    names.push_back(ascii_lower(last));
  }
  return names;
}

Status scan_retiring_processes(const std::string& retiring_directory,
                               std::span<const std::string> declared_paths) {
  const std::string directory = KQ_TRY(canonical_or_through_parent(retiring_directory));
  const std::vector<std::string> listed = lowercase_utf8_names(declared_paths);
  const std::set<std::string> names(listed.begin(), listed.end());

  platform::ProcessSnapshot snapshot = KQ_TRY(platform::ProcessSnapshot::open());
  for (;;) {
    auto entry = snapshot.next();
    if (!entry) return fail("retiring process enumeration incomplete");
    if (!entry->has_value()) return ok();
    const platform::ProcessEntry& process = **entry;
    if (!runs_one_of(process, names)) continue;

    auto handle = platform::ProcessHandle::open(process.pid);
    if (!handle) return fail("retiring process identity unknown");
    if (!handle->has_value()) continue;
    auto exited = (*handle)->has_exited();
    if (!exited) return fail("retiring process liveness unknown");
    if (*exited) continue;
    if (KQ_TRY(image_lies_under(**handle, directory))) {
      return fail("retiring executable remains live");
    }
  }
}

}  // namespace kq::release::runtime
