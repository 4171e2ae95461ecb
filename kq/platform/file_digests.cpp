#include "kq/platform/file_digests.h"

#include <time.h>

#include <map>
#include <mutex>
#include <utility>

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
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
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
  // Times from a clock ahead of ours fail this too.
  return changed_ns <= examined_from_ns - grain_bound;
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
