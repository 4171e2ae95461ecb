// Opening, locking, reading, writing and flushing files, one system call per operation.
//
// Every function asks the fault seam first, so tests can make any call fail. Failures are the
// operating system's display text ("message (os error N)"). Paths are never followed through a
// final symbolic link unless the caller asks for it, and an open never blocks on a FIFO or a
// device: the open is non-blocking and the kind of file is tested from the open handle. A path
// or name holding a NUL byte, which the system would read only up to the NUL, is refused with
// "Invalid argument (os error 22)" before any call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/platform/unique_fd.h"

struct stat;

namespace kq::platform {

enum class FileKind : std::uint8_t { regular, directory, symlink, other };

// What stat reports, in the terms the program asks about.
struct FileInfo {
  FileKind kind = FileKind::other;
  std::uint64_t size = 0;
  std::uint64_t links = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // Modification and status change times, in nanoseconds since the epoch
  // (nanoseconds_since_epoch).
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
};

// `seconds` and `nanos` since the epoch as nanoseconds, held at the ends of the 64-bit range for
// a time beyond them: a file's modification time can be set to any second, and a time past the
// year 2262 must neither wrap nor pass for a time before it.
std::int64_t nanoseconds_since_epoch(std::int64_t seconds, std::int64_t nanos);

// What a stat buffer says, in those terms.
FileInfo info_of_stat(const struct stat& st);

enum class Access : std::uint8_t { read, read_write };

enum class Disposition : std::uint8_t {
  open_existing,  // the file must exist
  open_always,    // open it, creating an empty file when absent
  create_new,     // create it; fails when the name exists (also as a dangling link)
};

struct OpenOptions {
  Access access = Access::read;
  Disposition disposition = Disposition::open_existing;
  // Follow a symbolic link at the final component. Off: a link there fails the open.
  bool follow_final_link = false;
};

// How a file is opened by its whole path: an existing file only. A file is created with
// open_file_at in the directory the program holds, never by its whole path, so that a directory
// on the way swapped for a link cannot send the new file elsewhere.
struct PathOpenOptions {
  Access access = Access::read;
  // Follow a symbolic link at the final component. Off: a link there fails the open.
  bool follow_final_link = false;
};

// Opens an existing file (or a directory, for reading) by its path.
Result<UniqueFd> open_file(const std::filesystem::path& path, PathOpenOptions options);

// The same relative to an open directory (an O_PATH descriptor will do), for a path that was
// resolved once (see HeldPath): `name` is one entry of that directory, never a path with a
// separator ("Invalid argument (os error 22)").
Result<UniqueFd> open_file_at(int directory, const std::string& name, OpenOptions options);

// Takes an exclusive lock over the whole file, failing at once when another open file
// description holds one (the would-block error). The lock belongs to this descriptor: a second
// descriptor of the same process conflicts with it, and it ends when the descriptor is closed.
// The descriptor must be open for writing.
Status lock_exclusive(int fd);

// open_file, then lock_exclusive; the descriptor is closed when the lock fails.
Result<UniqueFd> open_locked(const std::filesystem::path& path, PathOpenOptions options);

// open_file_at, then lock_exclusive.
Result<UniqueFd> open_locked_at(int directory, const std::string& name, OpenOptions options);

// fstat of an open descriptor.
Result<FileInfo> file_info(int fd);

// stat of a path: follows links when `follow_links`, else reports a link as itself (lstat).
Result<FileInfo> path_info(const std::filesystem::path& path, bool follow_links);

// stat of one entry of an open directory (fstatat), followed when `follow_links`.
Result<FileInfo> path_info_at(int directory, const std::string& name, bool follow_links);

// One read at the current offset (EINTR retried); 0 at the end of the file.
Result<std::size_t> read_some(int fd, std::span<std::uint8_t> buffer);

// Reads from `offset` until `buffer` is full or the file ends; returns the count read.
Result<std::size_t> read_at(int fd, std::uint64_t offset, std::span<std::uint8_t> buffer);

// Reads from offset 0 until the file ends or `limit` bytes are held, whichever comes first.
// Memory grows with what is read, not with the limit. To test a bound, read bound + 1 bytes
// (see read_limit_for) and compare the size.
Result<Bytes> read_up_to(int fd, std::uint64_t limit);

// bound + 1, saturating: the limit that shows whether a file holds more than `bound` bytes.
constexpr std::uint64_t read_limit_for(std::uint64_t bound) {
  return bound == UINT64_MAX ? bound : bound + 1;
}

// Writes all of `bytes` at the current offset (short writes and EINTR continued).
Status write_all(int fd, ByteView bytes);

// Flushes the file's data and metadata to the device (fsync).
Status sync_file(int fd);

// Flushes an open directory to the device, so that entries created, renamed or removed in it
// are durable; an O_PATH descriptor is reopened for reading first.
Status sync_directory_at(int directory);

// A single name of a directory entry: not empty, without a separator or a NUL byte; else
// "Invalid argument (os error 22)".
Status require_entry_name(const std::string& name);

// A path text without a NUL byte; else "Invalid argument (os error 22)".
Status require_path_text(const std::filesystem::path& path);

}  // namespace kq::platform
