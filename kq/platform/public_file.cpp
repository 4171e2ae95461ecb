#include "kq/platform/public_file.h"

#include "kq/platform/file_ops.h"
#include "kq/platform/path_walk.h"

namespace kq::platform {
namespace {

constexpr std::string_view kUnavailable = "public file unavailable";

template <class T>
Result<T> or_unavailable(Result<T> r) {
  if (!r) return fail(std::string(kUnavailable));
  return r;
}

Status walk_status(const AliasWalk& walk) {
  switch (walk.finding) {
    case WalkFinding::clean: return ok();
    case WalkFinding::alias: return fail("public path alias");
    case WalkFinding::unreadable: return fail("public path unavailable");
  }
  return ok();
}

// The reads after the path test, of the entry the walk held.
Result<Bytes> read_held_file(const HeldPath& held, std::uint64_t bound) {
  KQ_TRY(walk_status(held.walk));
  if (!held.entry) return fail(std::string(kUnavailable));
  // Only a regular file is opened: a FIFO, socket or device is refused by what the entry says
  // of itself, and the open handle is tested again in case the entry was swapped meanwhile.
  // The file is opened in the directory the walk holds, never by the path again.
  if (held.entry->kind != FileKind::regular) return fail("public file kind");
  const UniqueFd fd = KQ_TRY(or_unavailable(
      open_file_at(held.parent.get(), held.name, {Access::read, Disposition::open_existing})));
  return read_open_public_file(fd.get(), bound);
}

}  // namespace

Result<Bytes> read_open_public_file(int fd, std::uint64_t bound) {
  const FileInfo info = KQ_TRY(or_unavailable(file_info(fd)));
  if (info.kind != FileKind::regular) return fail("public file kind");
  Bytes bytes = KQ_TRY(or_unavailable(read_up_to(fd, read_limit_for(bound))));
  if (bytes.size() > bound) return fail("public file bound");
  return bytes;
}

Status check_public_path(const std::filesystem::path& path) {
  return walk_status(find_alias_on_path(path));
}

Result<Bytes> read_public_file(const std::filesystem::path& path, std::uint64_t bound) {
  return read_held_file(hold_path(path), bound);
}

Status check_public_path_beneath(const HeldDirectory& directory, std::string_view relative) {
  return walk_status(hold_path_beneath(directory, relative).walk);
}

Result<Bytes> read_public_file_beneath(const HeldDirectory& directory, std::string_view relative,
                                       std::uint64_t bound) {
  return read_held_file(hold_path_beneath(directory, relative), bound);
}

}  // namespace kq::platform
