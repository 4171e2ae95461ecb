// Ordinary paths and whole-file digests under the installation root and inside packages.
//
// An ordinary path has no symbolic link on the way to it and is either a directory or a
// regular file with exactly one hard link. FIFOs, sockets and devices are never ordinary and
// are refused before anything opens them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "kq/base/error.h"
#include "kq/base/sha256.h"
#include "kq/platform/path_walk.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform {

// The largest file length hash_ordinary_file accepts: 4 GiB.
inline constexpr std::uint64_t kOrdinaryFileMaxLength = 4294967296;

// In order: the publication path test ("trust publication: publication alias" for a link on
// the way); lstat of the entry (its system error text); "ordinary package path required" for a
// link, a directory when a file is asked for, or anything but a directory when one is asked
// for; then, for a file, "package hardlink" when it has more than one hard link.
Status require_ordinary_path(const std::filesystem::path& path, bool directory);

// The same tests for one entry of a directory the caller resolved and holds (see HeldPath),
// whose ancestors it tested then: the entry is named relative to that directory, so a
// directory on the way swapped for a link since is not followed. A missing entry fails with
// "No such file or directory (os error 2)".
Status require_ordinary_entry(int directory, const std::string& name, bool is_directory);

// The publication path test of `path` for a step that makes, creates or renames its last
// entry: the directory that holds the entry stays open, so the step acts in the very directory
// that was tested, named by the entry's own name (`name`). A link on the way fails with
// "trust publication: publication alias"; a directory on the way that is missing, or a file in
// its place, with the system's error ("No such file or directory (os error 2)", "Not a
// directory (os error 20)"), as the step itself would fail. The entry itself need not exist.
Result<HeldPath> hold_parent_of(const std::filesystem::path& path);

// Opens the directory `name` of a held directory as a place to act in (O_PATH), never following
// a link; an entry that is not a directory fails with the texts of require_ordinary_entry.
Result<UniqueFd> open_ordinary_directory_at(int directory, const std::string& name);

// The SHA-256 of an ordinary file whose length must be `expected_length` (at most 4 GiB, else
// "file length"), read in 64 KiB pieces; a large file is read on a thread of its own while the
// caller's thread hashes (read_pipelined). A file that changes length while it is read fails
// with "file grew" or "file truncated" instead of being hashed in part.
Result<Digest> hash_ordinary_file(const std::filesystem::path& path, std::uint64_t expected_length);

// An ordinary file that stays open: the very file whose tests passed, and the directory that
// holds it.
struct OrdinaryFile {
  UniqueFd directory;  // the directory the path test resolved (O_PATH, close-on-exec)
  UniqueFd file;       // the file itself, opened for reading (close-on-exec)
};

// require_ordinary_path for a file, with the same verdicts and texts, keeping the descriptors it
// opened: whatever is renamed over the name or the directory afterwards, the caller goes on
// with the file that was tested.
Result<OrdinaryFile> open_ordinary_path(const std::filesystem::path& path);

// hash_ordinary_file of a file the caller holds open (see open_ordinary_path), read from its
// start whatever its offset: the same verdicts and texts, and the same remembered digest, so a
// file unchanged since this process hashed it is not read again.
Result<Digest> hash_open_ordinary_file(int fd, std::uint64_t expected_length);

// hash_open_ordinary_file for a caller that uses the file's bytes as well as their digest: the
// file is always read, from its start, and every byte hashed is handed to `consume` in order,
// so what the caller keeps is exactly what the digest covers. The same verdicts and texts, and
// the digest is remembered as hash_open_ordinary_file remembers it.
Result<Digest> read_open_ordinary_file(int fd, std::uint64_t expected_length,
                                       const std::function<void(ByteView)>& consume);

// hash_open_ordinary_file that always reads the bytes, never taking a remembered digest: for a
// proof that must hold even where a change leaves no trace in the file's times (file_digests.h).
Result<Digest> hash_open_ordinary_file_bytes(int fd, std::uint64_t expected_length);

// The same for directory.path / relative, walked from the held directory (see
// hold_path_beneath): the same verdicts and texts, without walking the directory's own path
// again for each entry.
Status require_ordinary_path_beneath(const HeldDirectory& directory, std::string_view relative,
                                     bool is_directory);
Result<Digest> hash_ordinary_file_beneath(const HeldDirectory& directory,
                                          std::string_view relative,
                                          std::uint64_t expected_length);

}  // namespace kq::platform
