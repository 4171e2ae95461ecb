// Digests of ordinary files that one process remembers, so that a run which checks the same
// unchanged file again (a stage before and after its move, a release re-verified before its
// launch) reads its bytes once.
//
// A digest is reused only for the same file in the same state, as the descriptor being hashed
// reports it: device, inode, size, modification time and status change time. A write through a
// descriptor (write, pwrite and their kin), a truncation, a rename over the name (a new inode)
// and every change of the times themselves moves the status change time, which no caller can
// set, to the file system's clock as it reads then.
//
// A write through a shared writable mapping does not, on any file system: the kernel stamps the
// file only when a clean page is first written through the mapping, and a page that is already
// dirty takes every later write without a new time, until writeback has cleaned it (which a
// memory file system never does). A process that holds such a mapping can therefore change the
// bytes of a file whose state looks unchanged, and a remembered digest does not stand against
// it. A check that must hold against every writer reads the bytes (see
// hash_open_ordinary_file_bytes in ordinary_file.h), or makes the file unwritable first: an
// image that has been exec'd can be written neither through a descriptor nor a mapping.
//
// The change time's clock has a grain: the kernel takes the coarse real-time clock (one tick of the
// scheduler) and cuts it down to the grain of the file system's stamps, which is 1 ns on most local
// file systems, 10 ms on exFAT, whole seconds on ext4 and ext3 made with 128-byte inodes, two
// seconds on FAT, and whatever a server keeps on a network file system. Two changes within one
// grain leave the same time behind, so a state seen at one reading of the clock may still change
// without a trace until the clock has left the grain that the change time lies in.
//
// The grain is not asked of the file system; its stamps show it. Every grain of a file
// system's stamps below a second is a power of ten of nanoseconds and a stamp is a whole
// multiple of it, so the largest power of ten that divides the change time's sub-second part is
// at least the grain. A change time with no sub-second part shows nothing (it may come from a
// file system of whole or of two seconds) and never stands for its state: such a file is hashed
// again every time. Otherwise the state stands once the clock, read before the file was
// examined, has reached the change time plus that bound: a change after the reading is then
// stamped in a later grain, with a later time. A kernel that stamps a change from its fine clock
// (as recent ones do right after the change time was read) gives a time that can lie ahead of
// the coarse reading; such a state does not stand yet either, and a change after the reading is
// still stamped no earlier than the reading's own tick.
//
// All of this compares a file's times with this machine's clock, so it holds only where this
// kernel stamps them. On a network file system the server stamps them from its own clock, whose
// ticks and offset are unknown here, and on a file system in user space a daemon gives whatever
// times it likes: a change there may keep its time however long ago that time lies. The kind of
// file system the open file lies on (fstatf's type) decides: only the kinds this kernel stamps
// itself are judged by their times; on any other kind, or when the kind cannot be asked, no
// state stands and every check reads the file.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "kq/base/sha256.h"
#include "kq/platform/file_ops.h"

namespace kq::platform {

// The reading of the clock that file times come from, taken before a file is examined.
std::int64_t file_clock_now_ns();

// A reading against which no change time is settled.
inline constexpr std::int64_t kNoFileClock = std::numeric_limits<std::int64_t>::min();

// The reading to judge the times of the open file `fd` against, taken before it is examined:
// file_clock_now_ns() when its file system is of a kind this kernel stamps from this machine's
// clock (stamped_by_this_kernel), else kNoFileClock.
std::int64_t file_clock_now_ns(int fd);

// Whether this kernel stamps the times of files on a file system of kind `type` (statfs's
// f_type) from this machine's clock: the local disk and memory file systems, and overlays of
// them. Network file systems and file systems in user space are not.
bool stamped_by_this_kernel(std::int64_t type);

// Whether a file whose status change time was `changed_ns` when it was examined after the file
// clock read `examined_from_ns` cannot change again without another change time, so that what
// was read from it while it kept that time stands for that state (see above).
bool change_time_settled(std::int64_t changed_ns, std::int64_t examined_from_ns);

// The digest remembered for a file in exactly the state `info` describes, if any.
std::optional<Digest> remembered_digest(const FileInfo& info);

// Remembers `digest` for a file in the state `info` describes, when its change time is settled
// (change_time_settled) against `hash_began_ns` (a reading of file_clock_now_ns taken before
// `info` was). The memory is bounded; once full, further digests are not remembered.
void remember_digest(const FileInfo& info, const Digest& digest, std::int64_t hash_began_ns);

}  // namespace kq::platform
