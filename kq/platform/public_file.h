// Bounded reads of files that only need to be free of links on the way, not of extra hard
// links: seed metadata, launch records and certificates, fault-control and marker files.
//
// Every failure is one fixed phrase; system errors are never passed on.
#pragma once

#include <cstdint>
#include <filesystem>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/platform/path_walk.h"

namespace kq::platform {

// The path and each ancestor that exists must not be a symbolic link ("public path alias");
// an existing entry that cannot be examined fails with "public path unavailable".
Status check_public_path(const std::filesystem::path& path);

// All bytes of a regular file of at most `bound` bytes. After check_public_path: "public file
// unavailable" when it is missing or cannot be examined, opened or read; "public file kind" for
// a directory or anything else that is not a regular file (refused before it is opened);
// "public file bound" when it holds more than `bound` bytes (at most bound + 1 are ever read).
Result<Bytes> read_public_file(const std::filesystem::path& path, std::uint64_t bound);

// The reads of read_public_file through a descriptor the caller opened and tested (see
// open_ordinary_path), from the file's start: "public file kind" for anything but a regular
// file, "public file unavailable" when it cannot be examined or read, "public file bound" when
// it holds more than `bound` bytes. The caller's descriptor, not the path, is read.
Result<Bytes> read_open_public_file(int fd, std::uint64_t bound);

// The same for directory.path / relative, walked from the held directory (see
// hold_path_beneath): the same phrases, without walking the directory's own path again.
Status check_public_path_beneath(const HeldDirectory& directory, std::string_view relative);
Result<Bytes> read_public_file_beneath(const HeldDirectory& directory, std::string_view relative,
                                       std::uint64_t bound);

}  // namespace kq::platform
