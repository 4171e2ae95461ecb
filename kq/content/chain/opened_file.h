// The state of an open file, as its descriptor reports it: what tells one state of a file from
// another without reading it.
#pragma once

#include <cstdint>

#include "kq/base/error.h"
#include "kq/platform/file_tree.h"

namespace kq::content {

// The same file, of the same length, neither written nor changed since.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_s = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_s = 0;
  std::int64_t changed_ns = 0;
  // An entry that its tree answers for itself (a declared file of a package seen as a tree),
  // not a file of the system: its other fields are the tree's, and no digest is ever remembered
  // or looked up for it under the identity of the file it lies in.
  bool tree_entry = false;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// An open file: its identity, and whether it is a regular file (only those are hashed once and
// hashed later: a FIFO or a device gives other bytes on every read).
struct OpenedFile {
  FileIdentity identity;
  bool regular = false;
  // A reading of the file clock taken before the identity was.
  std::int64_t examined_from_ns = 0;

  // Whether bytes read from the file while it kept this identity stand for this state: a
  // regular file whose change time is settled against the reading taken before it was examined
  // (platform::change_time_settled), so that any later change gives it another identity, but a
  // write through a shared writable mapping, which leaves the times as they were
  // (platform/file_digests.h). A tree's own regular entry always does: its tree proves every
  // read of it against the digest of its one state.
  bool stands_for_state() const;
};

// The open file as its descriptor reports it, with a reading of the file clock taken before
// (platform::file_clock_now_ns for that descriptor).
Result<OpenedFile> describe_open_file(int fd);
// The same of a file of a tree: its descriptor's, or what its tree says of its own entry.
Result<OpenedFile> describe_open_file(const platform::TreeFile& file);

// Only the identity of the open file: what tells whether it kept the state it was described in.
Result<FileIdentity> identity_of_open_file(int fd);
Result<FileIdentity> identity_of_open_file(const platform::TreeFile& file);

}  // namespace kq::content
