// Digests of ordinary files that one process remembers, so that a run which checks the same
// unchanged file again (a stage before and after its move, a release re-verified before its
// launch) reads its bytes once.
//
// A digest is reused only for the same file in the same state, as the descriptor being hashed
// reports it: device, inode, size, modification time and status change time. Every write, a
// truncation, a rename over the name (a new inode) and every change of the times themselves
// moves the status change time, which no caller can set. The one gap is the clock's tick: two
// changes within one tick of the file system's clock leave the same time behind. So a digest is
// remembered only when the file's change time lies before the tick at which hashing began;
// a later change then always gives a later change time.
#pragma once

#include <cstdint>
#include <optional>

#include "kq/base/sha256.h"
#include "kq/platform/file_ops.h"

namespace kq::platform {

// The reading of the clock that file times come from, taken before a file is examined.
std::int64_t file_clock_now_ns();

// The digest remembered for a file in exactly the state `info` describes, if any.
std::optional<Digest> remembered_digest(const FileInfo& info);

// Remembers `digest` for a file in the state `info` describes, when its change time lies before
// `hash_began_ns` (a reading of file_clock_now_ns taken before `info` was). The memory is
// bounded; once full, further digests are not remembered.
void remember_digest(const FileInfo& info, const Digest& digest, std::int64_t hash_began_ns);

}  // namespace kq::platform
