#include "kq/platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "kq/base/error_text.h"
#include "kq/platform/child_pipe.h"
#include "kq/platform/fault.h"

namespace kq::platform {
namespace {

// What the child needs after the fork, prepared before it, so that the child allocates nothing.
struct ChildPlan {
  const char* executable = nullptr;
  std::vector<char*> argv;
  std::vector<char*> envp;
  const char* working_directory = nullptr;
  int keep_fd = -1;
  int gate_fd = -1;
  int null_fd = -1;
  int max_fd = 0;
};

std::vector<char*> c_strings(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

bool spec_has_nul(const ChildSpec& spec) {
  if (has_nul(spec.executable) || has_nul(spec.working_directory)) return true;
  for (const std::string& text : spec.arguments) {
    if (has_nul(text)) return true;
  }
  for (const std::string& text : spec.environment) {
    if (has_nul(text)) return true;
  }
  return false;
}

// ---- In the child, between fork and execve: async-signal-safe calls only. ----

[[noreturn]] void child_fail(int gate_fd, int err) {
  const std::int32_t value = err;
  ::send(gate_fd, &value, sizeof value, MSG_NOSIGNAL);
  ::_exit(kChildStartFailedExit);
}

template <class Call>
void child_step(const ChildPlan& plan, Call call) {
  int err = injected_errno(Op::exec);
  if (err == 0 && call() != 0) err = errno;
  if (err != 0) child_fail(plan.gate_fd, err);
}

void close_range_or_loop(int first, int last, int max_fd) {
  if (first > last) return;
  if (::syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0u) ==
      0) {
    return;
  }
  for (int fd = first; fd <= last && fd < max_fd; ++fd) ::close(fd);
}

// Closes every descriptor above 2 except the inherited one and the gate.
void close_other_descriptors(const ChildPlan& plan) {
  const int low = std::min(plan.keep_fd, plan.gate_fd);
  const int high = std::max(plan.keep_fd, plan.gate_fd);
  close_range_or_loop(3, low - 1, plan.max_fd);
  close_range_or_loop(low + 1, high - 1, plan.max_fd);
  close_range_or_loop(high + 1, ~0u >> 1, plan.max_fd);
}

[[noreturn]] void run_child(const ChildPlan& plan) {
  // Signal state comes from whichever thread forked; the child starts from the defaults.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &fallback, nullptr);

  child_step(plan, [] { return ::setpgid(0, 0); });
  child_step(plan, [&] {
    for (int fd = 0; fd <= 2; ++fd) {
      if (::dup2(plan.null_fd, fd) < 0) return -1;
    }
    return 0;
  });
  child_step(plan, [&] { return ::fcntl(plan.keep_fd, F_SETFD, 0) == -1 ? -1 : 0; });
  close_other_descriptors(plan);
  child_step(plan, [&] { return ::chdir(plan.working_directory); });

  // At the gate: say so, then wait for the word to go. End of file means nobody will say it.
  const std::int32_t waiting = 0;
  if (::send(plan.gate_fd, &waiting, sizeof waiting, MSG_NOSIGNAL) != sizeof waiting) {
    ::_exit(kGateClosedExit);
  }
  char go = 0;
  ssize_t n = 0;
  do {
    n = ::read(plan.gate_fd, &go, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 1) ::_exit(kGateClosedExit);

  child_step(plan, [&] { return ::execve(plan.executable, plan.argv.data(), plan.envp.data()); });
  ::_exit(kChildStartFailedExit);
}

// ---- In this process. ----

// Reads the child's 4-byte status word: the number of bytes read (4, or fewer at end of file).
std::expected<std::size_t, int> read_status(int fd, std::int32_t& value) {
  if (const int err = injected_errno(Op::read)) return std::unexpected(err);
  auto* bytes = reinterpret_cast<char*>(&value);
  std::size_t got = 0;
  while (got < sizeof value) {
    const ssize_t n = ::read(fd, bytes + got, sizeof value - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

void reap(pid_t pid, int options) {
  if (injected_errno(Op::wait) != 0) return;
  int status = 0;
  while (::waitpid(pid, &status, options) < 0 && errno == EINTR) {
  }
}

}  // namespace

ChildJob::~ChildJob() { close(); }

ChildJob::ChildJob(ChildJob&& other) noexcept
    : leader_(std::exchange(other.leader_, 0)), kill_on_close_(other.kill_on_close_) {}

ChildJob& ChildJob::operator=(ChildJob&& other) noexcept {
  if (this != &other) {
    close();
    leader_ = std::exchange(other.leader_, 0);
    kill_on_close_ = other.kill_on_close_;
  }
  return *this;
}

void ChildJob::close() {
  if (leader_ <= 0) return;
  const pid_t leader = std::exchange(leader_, 0);
  if (!kill_on_close_) {
    reap(leader, WNOHANG);
    return;
  }
  int err = injected_errno(Op::signal);
  if (err == 0 && ::killpg(leader, SIGKILL) != 0) err = errno;
  // A child that has not made its group yet, or a failed group kill, still ends the leader.
  if (err != 0) ::kill(leader, SIGKILL);
  reap(leader, 0);
}

Status ChildGate::open() {
  if (!fd_) return fail(os_error(EBADF));
  if (const int err = injected_errno(Op::write)) return fail(os_error(err));
  const char go = 1;
  for (;;) {
    if (::send(fd_.get(), &go, 1, MSG_NOSIGNAL) == 1) break;
    if (errno != EINTR) return fail(os_error(errno));
  }
  // The child's end closes on execve; a status word instead carries the reason it failed.
  std::int32_t status = 0;
  const auto got = read_status(fd_.get(), status);
  fd_.reset();
  if (!got) return fail(os_error(got.error()));
  if (*got == sizeof status) return fail(os_error(status));
  return ok();
}

Result<SuspendedChild> start_suspended_child(const ChildSpec& spec) {
  if (spec_has_nul(spec) || spec.arguments.empty()) return fail(os_error(EINVAL));
  if (spec.inherited_fd <= 2) return fail(os_error(EBADF));

  if (const int err = injected_errno(Op::open)) return fail(os_error(err));
  UniqueFd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_fd) return fail(os_error(errno));
  KQ_TRY(move_above_standard_descriptors(null_fd));

  if (const int err = injected_errno(Op::pipe)) return fail(os_error(err));
  int gate[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gate) != 0) {
    return fail(os_error(errno));
  }
  UniqueFd ours(gate[0]);
  UniqueFd theirs(gate[1]);
  KQ_TRY(move_above_standard_descriptors(ours));
  KQ_TRY(move_above_standard_descriptors(theirs));

  ChildPlan plan;
  plan.executable = spec.executable.c_str();
  plan.argv = c_strings(spec.arguments);
  plan.envp = c_strings(spec.environment);
  plan.working_directory = spec.working_directory.c_str();
  plan.keep_fd = spec.inherited_fd;
  plan.gate_fd = theirs.get();
  plan.null_fd = null_fd.get();
  const long open_max = ::sysconf(_SC_OPEN_MAX);
  plan.max_fd = open_max > 0 && open_max < (1 << 20) ? static_cast<int>(open_max) : (1 << 20);

  if (const int err = injected_errno(Op::fork)) return fail(os_error(err));
  const pid_t pid = ::fork();
  if (pid < 0) return fail(os_error(errno));
  if (pid == 0) run_child(plan);

  // From here on, every failure ends and reaps the child through its job.
  ChildJob job(pid);
  theirs.reset();
  null_fd.reset();
  auto handle = KQ_TRY(ProcessHandle::open(static_cast<std::uint32_t>(pid)));
  if (!handle) return fail(os_error(ECHILD));

  std::int32_t status = 0;
  const auto got = read_status(ours.get(), status);
  if (!got) return fail(os_error(got.error()));
  if (*got != sizeof status) return fail("child ended before its gate");
  if (status != 0) return fail(os_error(status));
  return SuspendedChild{static_cast<std::uint32_t>(pid), std::move(job), std::move(*handle),
                        ChildGate(std::move(ours))};
}

}  // namespace kq::platform
