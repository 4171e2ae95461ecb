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

}  // namespace

Status check_public_path(const std::filesystem::path& path) {
  const AliasWalk walk = find_alias_on_path(path);
  switch (walk.finding) {
    case WalkFinding::clean: return ok();
    case WalkFinding::alias: return fail("public path alias");
    case WalkFinding::unreadable: return fail("public path unavailable");
  }
  return ok();
}

Result<Bytes> read_public_file(const std::filesystem::path& path, std::uint64_t bound) {
  KQ_TRY(check_public_path(path));
  // Only a regular file is opened: a FIFO, socket or device is refused by what the entry says
  // of itself, and the open handle is tested again in case the entry was swapped meanwhile.
  const FileInfo entry = KQ_TRY(or_unavailable(path_info(path, /*follow_links=*/false)));
  if (entry.kind != FileKind::regular) return fail("public file kind");
  const UniqueFd fd =
      KQ_TRY(or_unavailable(open_file(path, {Access::read, Disposition::open_existing})));
  const FileInfo info = KQ_TRY(or_unavailable(file_info(fd.get())));
  if (info.kind != FileKind::regular) return fail("public file kind");
  Bytes bytes = KQ_TRY(or_unavailable(read_up_to(fd.get(), read_limit_for(bound))));
  if (bytes.size() > bound) return fail("public file bound");
  return bytes;
}

}  // namespace kq::platform
