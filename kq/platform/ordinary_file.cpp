#include "kq/platform/ordinary_file.h"

#include <vector>

#include "kq/platform/durable_publication.h"
#include "kq/platform/file_ops.h"

namespace kq::platform {
namespace {

constexpr std::string_view kNotOrdinary = "ordinary package path required";
constexpr std::size_t kHashPiece = 65536;

// The path tests without the final open; true when the entry is a directory.
Result<bool> check_ordinary_entry(const std::filesystem::path& path, bool directory) {
  if (Status walk = check_publication_path(path); !walk) {
    return fail(trust_publication_error(std::move(walk).error()));
  }
  const FileInfo info = KQ_TRY(path_info(path, /*follow_links=*/false));
  const FileKind wanted = directory ? FileKind::directory : FileKind::regular;
  if (info.kind != wanted) return fail(std::string(kNotOrdinary));
  return directory;
}

// Opens an ordinary file for reading after all the tests of require_ordinary_path; the open
// handle is tested again, so an entry swapped after the lstat is refused as well.
Result<UniqueFd> open_ordinary_file(const std::filesystem::path& path) {
  KQ_TRY(check_ordinary_entry(path, /*directory=*/false));
  UniqueFd fd = KQ_TRY(open_file(path, {Access::read, Disposition::open_existing}));
  const FileInfo info = KQ_TRY(file_info(fd.get()));
  if (info.kind != FileKind::regular) return fail(std::string(kNotOrdinary));
  if (info.links != 1) return fail("package hardlink");
  return fd;
}

}  // namespace

Status require_ordinary_path(const std::filesystem::path& path, bool directory) {
  if (KQ_TRY(check_ordinary_entry(path, directory))) return ok();
  KQ_TRY(open_ordinary_file(path));
  return ok();
}

Result<Digest> hash_ordinary_file(const std::filesystem::path& path,
                                  std::uint64_t expected_length) {
  const UniqueFd fd = KQ_TRY(open_ordinary_file(path));
  const FileInfo info = KQ_TRY(file_info(fd.get()));
  if (expected_length > kOrdinaryFileMaxLength || expected_length != info.size) {
    return fail("file length");
  }
  std::vector<std::uint8_t> buffer(kHashPiece);
  Sha256 hasher;
  std::uint64_t total = 0;
  for (;;) {
    const std::size_t n = KQ_TRY(read_some(fd.get(), buffer));
    if (n == 0) break;
    total += n;
    if (total > expected_length) return fail("file grew");
    hasher.update(ByteView(buffer).first(n));
  }
  if (total < expected_length) return fail("file truncated");
  return hasher.finish();
}

}  // namespace kq::platform
