#include "kq/platform/file_digests.h"

#include <sys/vfs.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "kq/platform/fault.h"
#include "kq/platform/os_call.h"

namespace kq::platform {
namespace {

// Far more files than one release and its content chain hold.
constexpr std::size_t kRememberedBound = 1 << 17;

struct Remembered {
  std::uint64_t size;
  std::int64_t modified_ns;
  std::int64_t changed_ns;
  Digest digest;
};

struct Memory {
  std::mutex mutex;
  std::map<std::pair<std::uint64_t, std::uint64_t>, Remembered> files;  // by device and inode
};

Memory& memory() {
  static Memory* const instance = new Memory;  // never destroyed: workers may hash at exit
  return *instance;
}

}  // namespace

std::int64_t file_clock_now_ns() {
  // File times are stamped from the coarse real-time clock; a fine reading could lie inside
  // the tick that a change made just now was stamped with.
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return nanoseconds_since_epoch(now.tv_sec, now.tv_nsec);
}

bool stamped_by_this_kernel(std::int64_t type) {
  // statfs's f_type of each kind (the kernel's magic numbers).
  constexpr std::int64_t kLocal[] = {
      0xEF53,      // ext2, ext3, ext4
      0x58465342,  // XFS
      0x9123683E,  // Btrfs
      0x01021994,  // tmpfs
      0x858458F6,  // ramfs
      0xF2F52010,  // F2FS
      0x794C7630,  // overlayfs (times of its upper or lower layer)
      0xCA451A4E,  // bcachefs
      0x2FC12FC1,  // ZFS
      0x3153464A,  // JFS
      0x52654973,  // ReiserFS
      0x3434,      // NILFS
      0x2011BAB0,  // exFAT
      0x4D44,      // FAT
      0x5346544E,  // NTFS
      0x482B,      // HFS+
      0x15013346,  // UDF
      0xE0F5E1E2,  // EROFS
      0x73717368,  // SquashFS
      0x9660,      // ISO 9660
  };
  return std::ranges::find(kLocal, type) != std::end(kLocal);
}

std::int64_t file_clock_now_ns(int fd) {
  const std::int64_t now = file_clock_now_ns();
  struct statfs fs {};
  if (os_call(Op::statfs, [&] { return ::fstatfs(fd, &fs); }).has_value() &&
      stamped_by_this_kernel(static_cast<std::int64_t>(fs.f_type))) {
    return now;
  }
  return kNoFileClock;
}

std::optional<Digest> remembered_digest(const FileInfo& info) {
  Memory& m = memory();
  const std::lock_guard lock(m.mutex);
  const auto found = m.files.find({info.device, info.inode});
  if (found == m.files.end()) return std::nullopt;
  const Remembered& r = found->second;
  if (r.size != info.size || r.modified_ns != info.modified_ns || r.changed_ns != info.changed_ns) {
    return std::nullopt;
  }
  return r.digest;
}

bool change_time_settled(std::int64_t changed_ns, std::int64_t examined_from_ns) {
  constexpr std::int64_t kSecond = 1'000'000'000;
  if (changed_ns % kSecond == 0) return false;
  // The largest power of ten that divides the time, below a second: at least the grain.
  std::int64_t grain_bound = 1;
  while (changed_ns % (grain_bound * 10) == 0) grain_bound *= 10;
  // Times from a clock ahead of ours fail this too, and so does every time against
  // kNoFileClock.
  std::int64_t latest = 0;
  if (__builtin_sub_overflow(examined_from_ns, grain_bound, &latest)) return false;
  return changed_ns <= latest;
}

void remember_digest(const FileInfo& info, const Digest& digest, std::int64_t hash_began_ns) {
  if (!change_time_settled(info.changed_ns, hash_began_ns)) return;
  Memory& m = memory();
  const std::lock_guard lock(m.mutex);
  const auto key = std::pair{info.device, info.inode};
  const Remembered entry{info.size, info.modified_ns, info.changed_ns, digest};
  if (auto found = m.files.find(key); found != m.files.end()) {
    found->second = entry;
    return;
  }
  if (m.files.size() >= kRememberedBound) return;
  m.files.emplace(key, entry);
}

}  // namespace kq::platform
