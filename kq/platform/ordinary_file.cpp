#include "kq/platform/ordinary_file.h"

#include <unistd.h>

#include <cerrno>

#include "kq/base/error_text.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/durable_publication.h"
#include "kq/platform/file_digests.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/os_call.h"
#include "kq/platform/pipelined_read.h"

namespace kq::platform {
namespace {

constexpr std::string_view kNotOrdinary = "ordinary package path required";

// The path tests without the final open; the entry's directory stays held for it.
Result<HeldPath> check_ordinary_entry(Result<HeldPath> held, bool directory) {
  if (!held) return fail(trust_publication_error(std::move(held).error()));
  if (!held->entry) return fail(os_error(held->missing_error));
  const FileKind wanted = directory ? FileKind::directory : FileKind::regular;
  if (held->entry->kind != wanted) return fail(std::string(kNotOrdinary));
  return std::move(*held);
}

// Opens an ordinary file for reading after all the tests of require_ordinary_path, in the
// directory the path test resolved; the open handle is tested again, so an entry swapped after
// the test is refused as well.
Result<UniqueFd> open_ordinary_file(int directory, const std::string& name) {
  UniqueFd fd =
      KQ_TRY(open_file_at(directory, name, {Access::read, Disposition::open_existing}));
  const FileInfo info = KQ_TRY(file_info(fd.get()));
  if (info.kind != FileKind::regular) return fail(std::string(kNotOrdinary));
  if (info.links != 1) return fail("package hardlink");
  return fd;
}

Status require_ordinary_held(Result<HeldPath> walked, bool directory) {
  const HeldPath held = KQ_TRY(check_ordinary_entry(std::move(walked), directory));
  if (directory) return ok();
  KQ_TRY(open_ordinary_file(held.parent.get(), held.name));
  return ok();
}

// The digest of the open file `fd`, read from its offset (the start, for a file just opened).
// With `consume`, the file is read even when its digest is remembered, and every byte hashed
// goes to it as well.
Result<Digest> hash_open_file(int fd, std::uint64_t expected_length,
                              const std::function<void(ByteView)>* consume = nullptr) {
  const std::int64_t began = file_clock_now_ns(fd);
  const FileInfo info = KQ_TRY(file_info(fd));
  if (expected_length > kOrdinaryFileMaxLength || expected_length != info.size) {
    return fail("file length");
  }
  // The same file, unchanged since this process hashed it, has the same digest.
  if (consume == nullptr) {
    if (const auto remembered = remembered_digest(info)) return *remembered;
  }
  Sha256 hasher;
  const std::uint64_t total =
      KQ_TRY(read_pipelined(fd, expected_length, [&hasher, consume](ByteView piece) {
        hasher.update(piece);
        if (consume != nullptr) (*consume)(piece);
      }));
  if (total > expected_length) return fail("file grew");
  if (total < expected_length) return fail("file truncated");
  const Digest digest = hasher.finish();
  remember_digest(info, digest, began);
  return digest;
}

Result<Digest> hash_ordinary_held(Result<HeldPath> walked, std::uint64_t expected_length) {
  const HeldPath held = KQ_TRY(check_ordinary_entry(std::move(walked), /*directory=*/false));
  const UniqueFd fd = KQ_TRY(open_ordinary_file(held.parent.get(), held.name));
  return hash_open_file(fd.get(), expected_length);
}

}  // namespace

Status require_ordinary_entry(int directory, const std::string& name, bool is_directory) {
  auto entry = check_publication_entry(directory, name);
  if (!entry) return fail(trust_publication_error(std::move(entry).error()));
  if (!*entry) return fail(os_error(ENOENT));
  const FileKind wanted = is_directory ? FileKind::directory : FileKind::regular;
  if ((*entry)->kind != wanted) return fail(std::string(kNotOrdinary));
  if (is_directory) return ok();
  KQ_TRY(open_ordinary_file(directory, name));
  return ok();
}

Result<HeldPath> hold_parent_of(const std::filesystem::path& path) {
  auto held = hold_publication_path(path);
  if (!held) return fail(trust_publication_error(std::move(held).error()));
  if (!held->parent) return fail(os_error(held->missing_error));
  return std::move(*held);
}

Result<UniqueFd> open_ordinary_directory_at(int directory, const std::string& name) {
  auto opened = open_directory_at(directory, name);
  if (opened) return std::move(*opened);
  // What the test of the entry says of it: a link, a file or a missing entry.
  KQ_TRY(require_ordinary_entry(directory, name, /*is_directory=*/true));
  return fail(std::move(opened).error());
}

Status require_ordinary_path(const std::filesystem::path& path, bool directory) {
  return require_ordinary_held(hold_publication_path(path), directory);
}

Result<Digest> hash_ordinary_file(const std::filesystem::path& path,
                                  std::uint64_t expected_length) {
  return hash_ordinary_held(hold_publication_path(path), expected_length);
}

Result<OrdinaryFile> open_ordinary_path(const std::filesystem::path& path) {
  HeldPath held = KQ_TRY(check_ordinary_entry(hold_publication_path(path), /*directory=*/false));
  UniqueFd file = KQ_TRY(open_ordinary_file(held.parent.get(), held.name));
  return OrdinaryFile{std::move(held.parent), std::move(file)};
}

Result<Digest> hash_open_ordinary_file(int fd, std::uint64_t expected_length) {
  KQ_TRY(os_call(Op::read, [&] { return ::lseek(fd, 0, SEEK_SET); }));
  return hash_open_file(fd, expected_length);
}

Result<Digest> read_open_ordinary_file(int fd, std::uint64_t expected_length,
                                       const std::function<void(ByteView)>& consume) {
  KQ_TRY(os_call(Op::read, [&] { return ::lseek(fd, 0, SEEK_SET); }));
  return hash_open_file(fd, expected_length, &consume);
}

Result<Digest> hash_open_ordinary_file_bytes(int fd, std::uint64_t expected_length) {
  return read_open_ordinary_file(fd, expected_length, [](ByteView) {});
}

Status require_ordinary_path_beneath(const HeldDirectory& directory, std::string_view relative,
                                     bool is_directory) {
  return require_ordinary_held(hold_publication_path_beneath(directory, relative), is_directory);
}

Result<Digest> hash_ordinary_file_beneath(const HeldDirectory& directory,
                                          std::string_view relative,
                                          std::uint64_t expected_length) {
  return hash_ordinary_held(hold_publication_path_beneath(directory, relative), expected_length);
}

}  // namespace kq::platform
