// A test's way to act on the file system between any two system calls of the code under test:
// through the fault seam, an action runs just before every call that the platform layer's
// wrappers make. Test code only.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <utility>

#include "kq/platform/fault.h"

namespace kq::platform::testing {

// Exchanges the entries at `a` and `b` in one step (renameat2 RENAME_EXCHANGE), as another
// process might while the code under test works; whether it did.
inline bool exchange_entries(const std::filesystem::path& a, const std::filesystem::path& b) {
  return ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// Runs `before` with the kind of the call, just before every system call of this process that
// goes through the fault seam, on whichever thread makes it, one at a time, until the object is
// destroyed (which disarms every plan of the seam). `before` must not call the platform layer's
// wrappers itself; errno is kept for the call it runs before. A child forked meanwhile runs
// nothing.
class BeforeEveryCall {
 public:
  explicit BeforeEveryCall(std::function<void(Op)> before)
      : before_(std::move(before)), pid_(::getpid()) {
    for (std::size_t op = 0; op < static_cast<std::size_t>(Op::count_); ++op) {
      arm(static_cast<Op>(op));
    }
  }
  ~BeforeEveryCall() {
    stopped_.store(true);
    disarm_all();
  }
  BeforeEveryCall(const BeforeEveryCall&) = delete;
  BeforeEveryCall& operator=(const BeforeEveryCall&) = delete;

 private:
  // Runs before the next call of `op`, and arms itself again for the one after.
  void arm(Op op) {
    arm_action(op, 1, [this, op] {
      if (stopped_.load() || ::getpid() != pid_) return;
      // The call this runs before may read errno afterwards (the end of a listing does).
      const int saved = errno;
      {
        const std::lock_guard lock(mutex_);
        before_(op);
      }
      errno = saved;
      arm(op);
    });
  }

  const std::function<void(Op)> before_;
  const pid_t pid_;
  std::mutex mutex_;
  std::atomic<bool> stopped_{false};
};

}  // namespace kq::platform::testing
