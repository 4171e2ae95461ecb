// A process's own seccomp filter, made for real: one that refuses tracing, tracing of some
// targets only, or another call while it lets tracing through; and whether this system lets a
// process trace its child at all. Test code only.
#pragma once

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace kq::platform::testing {

// One call that a test's filter refuses, and the errno it answers with.
struct CallRefusal {
  long call = SYS_ptrace;
  int err = 0;
  // Refused only where the call's second argument (the target's id, for ptrace), as a 32-bit
  // number, lies in [first_target, last_target]; by default whatever it is.
  std::uint32_t first_target = 0;
  std::uint32_t last_target = UINT32_MAX;
};

// The largest number of ids a kernel can give (PID_MAX_LIMIT on a 64-bit system): every process
// has an id below it.
constexpr std::uint32_t kPidMaxLimit = 4 * 1024 * 1024;

// Makes every later call of this thread, and of whatever it forks or execs, that one of `rules`
// matches fail with that rule's errno (the first that matches), for good: a seccomp filter
// cannot be taken back, so a test installs it in a process of its own. Every other call is let
// through. Whether the filter is in place.
inline bool refuse_calls(const std::vector<CallRefusal>& rules) {
  // The low half of the second argument, where the kernel reads a pid_t from it.
  constexpr std::uint32_t kTarget =
      offsetof(seccomp_data, args[1]) + (std::endian::native == std::endian::big ? 4 : 0);
  std::vector<sock_filter> program;
  for (const CallRefusal& rule : rules) {
    // Each rule is six instructions; a jump counts the instructions it skips.
    const sock_filter block[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(rule.call), 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kTarget),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, rule.first_target, 0, 2),
        BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, rule.last_target, 1, 0),
        BPF_STMT(BPF_RET | BPF_K,
                 SECCOMP_RET_ERRNO | (static_cast<unsigned>(rule.err) & SECCOMP_RET_DATA)),
    };
    program.insert(program.end(), std::begin(block), std::end(block));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter = {.len = static_cast<unsigned short>(program.size()),
                             .filter = program.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Whether this system lets a process trace its child, as the launcher start asks to.
inline bool tracing_allowed() {
  static const bool allowed = [] {
    const pid_t child = ::fork();
    if (child == 0) {
      ::pause();
      ::_exit(0);
    }
    if (child < 0) return false;
    const bool seized = ::ptrace(PTRACE_SEIZE, child, nullptr, nullptr) == 0;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, __WALL);
    return seized;
  }();
  return allowed;
}

}  // namespace kq::platform::testing
