#include "kq/platform/file_ops.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "kq/base/error_text.h"
#include "kq/platform/fault.h"
#include "kq/platform/file_time_grain.h"
#include "kq/platform/os_call.h"

namespace kq::platform {
namespace {

std::int64_t nanoseconds_of(const struct timespec& time) {
  const struct timespec reported = reported_file_time(time);
  return nanoseconds_since_epoch(reported.tv_sec, reported.tv_nsec);
}

}  // namespace

std::int64_t nanoseconds_since_epoch(std::int64_t seconds, std::int64_t nanos) {
  std::int64_t whole = 0;
  std::int64_t total = 0;
  if (__builtin_mul_overflow(seconds, std::int64_t{1'000'000'000}, &whole) ||
      __builtin_add_overflow(whole, nanos, &total)) {
    return seconds < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  return total;
}

FileInfo info_of_stat(const struct stat& st) {
  FileInfo info;
  if (S_ISREG(st.st_mode)) info.kind = FileKind::regular;
  else if (S_ISDIR(st.st_mode)) info.kind = FileKind::directory;
  else if (S_ISLNK(st.st_mode)) info.kind = FileKind::symlink;
  else info.kind = FileKind::other;
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.links = static_cast<std::uint64_t>(st.st_nlink);
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  info.modified_ns = nanoseconds_of(st.st_mtim);
  info.changed_ns = nanoseconds_of(st.st_ctim);
  return info;
}

namespace {

constexpr std::size_t kReadPiece = 65536;
// The most read_up_to sets aside ahead of reading, whatever length a file claims.
constexpr std::uint64_t kReserveBound = 256 << 20;

// A buffer of several megabytes is filled faster from huge pages, when the system offers them
// on request: a few faults instead of one for every 4 KiB page. Only the whole huge pages
// inside the buffer are asked for; the advice may be ignored.
void advise_huge_pages(void* data, std::size_t size) {
  constexpr std::uintptr_t kHuge = 2 << 20;
  if (size < 2 * kHuge) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Non-blocking, so that opening a FIFO or a device never waits; callers test the kind of
// what they opened through the handle.
int open_flags(OpenOptions options) {
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  flags |= options.access == Access::read ? O_RDONLY : O_RDWR;
  if (!options.follow_final_link) flags |= O_NOFOLLOW;
  switch (options.disposition) {
    case Disposition::open_existing: break;
    case Disposition::open_always: flags |= O_CREAT; break;
    case Disposition::create_new: flags |= O_CREAT | O_EXCL; break;
  }
  return flags;
}

}  // namespace

Status require_path_text(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos) return fail(os_error(EINVAL));
  return ok();
}

Result<UniqueFd> open_file(const std::filesystem::path& path, PathOpenOptions options) {
  KQ_TRY(require_path_text(path));
  const int flags = open_flags({options.access, Disposition::open_existing, options.follow_final_link});
  const int fd = KQ_TRY(os_call(Op::open, [&] { return ::open(path.c_str(), flags); }));
  return UniqueFd(fd);
}

Status require_entry_name(const std::string& name) {
  if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    return fail(os_error(EINVAL));
  }
  return ok();
}

Result<UniqueFd> open_file_at(int directory, const std::string& name, OpenOptions options) {
  KQ_TRY(require_entry_name(name));
  const int flags = open_flags(options);
  const int fd = KQ_TRY(os_call(Op::open, [&] {
    return ::openat(directory, name.c_str(), flags, 0644);
  }));
  return UniqueFd(fd);
}

Result<UniqueFd> open_locked_at(int directory, const std::string& name, OpenOptions options) {
  UniqueFd fd = KQ_TRY(open_file_at(directory, name, options));
  KQ_TRY(lock_exclusive(fd.get()));
  return fd;
}

Result<FileInfo> path_info_at(int directory, const std::string& name, bool follow_links) {
  KQ_TRY(require_entry_name(name));
  struct stat st {};
  KQ_TRY(os_call(Op::stat, [&] {
    return ::fstatat(directory, name.c_str(), &st, follow_links ? 0 : AT_SYMLINK_NOFOLLOW);
  }));
  return info_of_stat(st);
}

Status lock_exclusive(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end of the file, however long it grows
  KQ_TRY(os_call(Op::lock, [&] { return ::fcntl(fd, F_OFD_SETLK, &lock); }));
  return ok();
}

Result<UniqueFd> open_locked(const std::filesystem::path& path, PathOpenOptions options) {
  UniqueFd fd = KQ_TRY(open_file(path, options));
  KQ_TRY(lock_exclusive(fd.get()));
  return fd;
}

Result<FileInfo> file_info(int fd) {
  struct stat st {};
  KQ_TRY(os_call(Op::stat, [&] { return ::fstat(fd, &st); }));
  return info_of_stat(st);
}

Result<FileInfo> path_info(const std::filesystem::path& path, bool follow_links) {
  KQ_TRY(require_path_text(path));
  struct stat st {};
  KQ_TRY(os_call(Op::stat, [&] {
    return follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  }));
  return info_of_stat(st);
}

Result<std::size_t> read_some(int fd, std::span<std::uint8_t> buffer) {
  const ssize_t n =
      KQ_TRY(os_call(Op::read, [&] { return ::read(fd, buffer.data(), buffer.size()); }));
  return static_cast<std::size_t>(n);
}

Result<std::size_t> read_at(int fd, std::uint64_t offset, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = KQ_TRY(os_call(Op::read, [&] {
      return ::pread(fd, buffer.data() + done, buffer.size() - done,
                     static_cast<off_t>(offset + done));
    }));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

Result<Bytes> read_up_to(int fd, std::uint64_t limit) {
  Bytes bytes;
  // A regular file's length, and one byte more to see it end, sizes the buffer once instead of
  // growing it piece by piece. It is only a hint: the reads decide what the file holds.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const std::uint64_t hint = std::min({limit, static_cast<std::uint64_t>(st.st_size) + 1, kReserveBound});
    bytes.reserve(static_cast<std::size_t>(hint));
    advise_huge_pages(bytes.data(), bytes.capacity());
  }
  while (bytes.size() < limit) {
    // What is set aside is read in one call; beyond it, a piece at a time.
    const std::size_t piece = std::max(kReadPiece, bytes.capacity() - bytes.size());
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece, limit - bytes.size()));
    const std::size_t old_size = bytes.size();
    bytes.resize(old_size + want);
    const std::size_t got =
        KQ_TRY(read_at(fd, old_size, std::span<std::uint8_t>(bytes).subspan(old_size, want)));
    bytes.resize(old_size + got);
    if (got < want) break;
  }
  return bytes;
}

Status write_all(int fd, ByteView bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = KQ_TRY(os_call(Op::write, [&] {
      return ::write(fd, bytes.data() + done, bytes.size() - done);
    }));
    // A write that makes no progress would loop for ever; report it as the device being full.
    if (n == 0) return fail(io_error_text(ENOSPC));
    done += static_cast<std::size_t>(n);
  }
  return ok();
}

Status sync_file(int fd) {
  KQ_TRY(os_call(Op::sync, [&] { return ::fsync(fd); }));
  return ok();
}

Status sync_directory_at(int directory) {
  const int fd = KQ_TRY(os_call(Op::open, [&] {
    return ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  }));
  const UniqueFd owned(fd);
  return sync_file(owned.get());
}

}  // namespace kq::platform
