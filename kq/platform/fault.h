// The one seam through which tests make a system call fail.
//
// Every wrapper in this folder asks `injected_errno(op)` before it calls the system; a non-zero
// answer is the errno the wrapper reports instead of calling. Nothing in the program's inputs,
// environment or settings reaches this: only code that includes fault.h and arms a plan (test
// code) can make a call fail.
#pragma once

#include <cstdint>
#include <functional>

namespace kq::platform {

// The kinds of system call a plan can target.
enum class Op : std::uint8_t {
  open,      // open, openat, pidfd_open, opendir
  read,      // read, pread
  write,     // write, pwrite
  sync,      // fsync, fdatasync of files and directories
  stat,      // stat, lstat, fstat, fstatat
  lock,      // flock, OFD locks
  rename,    // rename, renameat, renameat2
  mkdir,     // mkdir, mkdirat
  unlink,    // unlink, unlinkat of files
  rmdir,     // rmdir, unlinkat of directories
  list,      // readdir
  random,    // getrandom
  clock,     // clock_gettime
  pipe,      // pipe2
  fork,      // fork, clone
  exec,      // execve
  signal,    // kill, killpg
  wait,      // waitpid, waitid, poll on a process
  proc,      // reads of /proc
  truncate,  // ftruncate
  statfs,    // fstatfs
  trace,     // ptrace
  thread,    // the start of a thread (start_thread)
  count_,
};

// The errno to simulate for this call of `op`, or 0 to let the call go through.
int injected_errno(Op op) noexcept;

namespace testing {

// Makes the `nth` call (1-based, counted from now) of `op` fail with `err`, once.
// A plan with nth == 0 makes every call of `op` fail.
void arm(Op op, unsigned nth, int err) noexcept;

// Runs `action` just before the `nth` call (1-based, counted from now) of `op`, once, and lets
// the call go through: a test's way to change the file system between two steps of one
// operation. The action must not call the wrappers of this folder itself.
void arm_action(Op op, unsigned nth, std::function<void()> action);

// Removes every plan and resets the counters.
void disarm_all() noexcept;

// How many calls of `op` were asked since the last arm/disarm of that kind.
unsigned calls(Op op) noexcept;

// Arms a plan for the lifetime of the object.
class ScopedFault {
 public:
  ScopedFault(Op op, unsigned nth, int err) noexcept { arm(op, nth, err); }
  ~ScopedFault() { disarm_all(); }
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;
};

}  // namespace testing
}  // namespace kq::platform
