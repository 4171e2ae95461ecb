#include "kq/platform/exec_stop.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "kq/base/error_text.h"
#include "kq/platform/os_call.h"
#include "kq/platform/process_proc_file.h"

namespace kq::platform {
namespace {

// Stop at every successful exec; end the child if this process ends while tracing it.
constexpr long kOptions = PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;

// A status file is a few kilobytes; its supplementary groups make it grow, but not this far.
constexpr std::size_t kStatusBound = 64 * 1024;

// How a system refuses tracing: a ptrace policy or a seccomp filter (EPERM), a security module
// (EACCES), a sandbox without the call (ENOSYS).
bool refused_by_the_system(int error) {
  return error == EPERM || error == EACCES || error == ENOSYS;
}

// The process that traces the process or thread whose status file is `status` (0: none), as
// the kernel writes it in that file's TracerPid line.
Result<long> tracer_in(const std::string& status) {
  const auto text = read_proc_file(status, kStatusBound);
  if (!text) return fail(os_error(text.error()));
  constexpr std::string_view kField = "\nTracerPid:";
  const std::size_t at = text->find(kField);
  if (at == std::string::npos) return fail(os_error(EINVAL));
  const std::size_t digit = text->find_first_not_of(" \t", at + kField.size());
  long tracer = 0;
  const char* begin = text->data() + (digit == std::string::npos ? text->size() : digit);
  const auto [end, ec] = std::from_chars(begin, text->data() + text->size(), tracer);
  if (ec != std::errc() || end == begin || tracer < 0) return fail(os_error(EINVAL));
  return tracer;
}

// Whether the system lets this process trace a child of its own at all, asked of a child forked
// for the question alone and ended at once: a process made a moment ago, which nothing of this
// program has named to anyone, rather than the child whose attach was refused, which another
// process may have seized and let go again. The probe only waits, as a forked process of a
// program with threads may (async-signal-safe calls only), and dies with this process.
Result<bool> may_trace_a_child() {
  const pid_t parent = ::getpid();
  const pid_t probe = KQ_TRY(os_call(Op::fork, [] { return ::fork(); }));
  if (probe == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);
    for (;;) ::pause();
  }
  int error = 0;
  os_call_errno(Op::trace, [&] {
    return ::ptrace(PTRACE_SEIZE, probe, nullptr,
                    reinterpret_cast<void*>(static_cast<std::uintptr_t>(PTRACE_O_EXITKILL)));
  }, error);
  ::kill(probe, SIGKILL);
  int status = 0;
  while (::waitpid(probe, &status, __WALL) < 0 && errno == EINTR) {
  }
  if (error == 0) return true;
  if (refused_by_the_system(error)) return false;
  return fail(os_error(error));
}

// The ptrace event a stop reports, 0 for a signal-delivery stop.
int stop_event(int status) { return (status >> 16) & 0xff; }

bool stops_the_process(int signal) {
  return signal == SIGSTOP || signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU;
}

}  // namespace

Result<std::optional<ExecStop>> ExecStop::watch(std::uint32_t pid) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return fail(os_error(ESRCH));
  const auto target = static_cast<pid_t>(pid);
  int error = 0;
  os_call_errno(Op::trace, [&] {
    return ::ptrace(PTRACE_SEIZE, target, nullptr,
                    reinterpret_cast<void*>(static_cast<std::uintptr_t>(kOptions)));
  }, error);
  if (error == 0) return std::optional<ExecStop>(ExecStop(target));
  if (!refused_by_the_system(error)) return fail(os_error(error));
  // Another tracer that seized the child first is refused in the same words: told apart by who
  // traces it now, as the kernel says. The tracer of this very thread (a debugger or strace of
  // the whole tree) follows the child from its fork: tracing is then refused as elsewhere.
  const long tracer = KQ_TRY(tracer_in("/proc/" + std::to_string(pid) + "/status"));
  if (tracer != 0) {
    if (tracer == KQ_TRY(tracer_in("/proc/thread-self/status"))) return std::nullopt;
    return fail("child traced by another process");
  }
  // Nobody traces it now. Either the system refuses tracing, or a tracer seized it first and let
  // go since: only where the system lets this process trace a child of its own was the refusal
  // somebody else's doing.
  if (KQ_TRY(may_trace_a_child())) return fail("child traced by another process");
  return std::nullopt;
}

Result<ExecStop::Exec> ExecStop::wait_for_exec() {
  if (pid_ == 0) return Exec::ended;
  if (at_exec_) return Exec::stopped;
  for (;;) {
    int status = 0;
    int error = 0;
    os_call_errno(Op::wait, [&] { return ::waitpid(pid_, &status, __WALL); }, error);
    if (error == ECHILD) pid_ = 0;  // no longer traced here: nothing to hold or end
    if (error != 0) return fail(os_error(error));
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      // Waited for here, the ended child is handed on to its parent, which reaps it.
      pid_ = 0;
      return Exec::ended;
    }
    if (!WIFSTOPPED(status)) continue;
    const int event = stop_event(status);
    if (event == PTRACE_EVENT_EXEC) {
      at_exec_ = true;
      return Exec::stopped;
    }
    // Any other stop is passed on: a signal is delivered as it would have been untraced, and a
    // stop signal's stop stays until the child is continued.
    const int signal = WSTOPSIG(status);
    long rc = 0;
    if (event == PTRACE_EVENT_STOP && stops_the_process(signal)) {
      rc = ::ptrace(PTRACE_LISTEN, pid_, nullptr, nullptr);
    } else {
      const long delivered = event == 0 ? signal : 0;
      rc = ::ptrace(PTRACE_CONT, pid_, nullptr, reinterpret_cast<void*>(delivered));
    }
    // A child killed meanwhile is no longer stopped; its end is the next thing to wait for.
    if (rc != 0 && errno != ESRCH) return fail(os_error(errno));
  }
}

Status ExecStop::release() {
  if (pid_ == 0) return ok();
  int error = 0;
  os_call_errno(Op::trace, [&] { return ::ptrace(PTRACE_DETACH, pid_, nullptr, nullptr); },
                error);
  if (error == ESRCH) {
    // Not stopped any more: it was killed and is ending.
    end_held();
    return ok();
  }
  if (error != 0) return fail(os_error(error));
  pid_ = 0;
  at_exec_ = false;
  return ok();
}

ExecStop::~ExecStop() { end_held(); }

ExecStop::ExecStop(ExecStop&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), at_exec_(std::exchange(other.at_exec_, false)) {}

ExecStop& ExecStop::operator=(ExecStop&& other) noexcept {
  if (this != &other) {
    end_held();
    pid_ = std::exchange(other.pid_, 0);
    at_exec_ = std::exchange(other.at_exec_, false);
  }
  return *this;
}

void ExecStop::end_held() {
  if (pid_ == 0) return;
  const pid_t pid = std::exchange(pid_, 0);
  at_exec_ = false;
  // Not through the fault seam: a held child is ended whatever a test makes fail. Its id cannot
  // name another process meanwhile: only this process can reap a traced child.
  ::kill(pid, SIGKILL);
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, __WALL);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || WIFEXITED(status) || WIFSIGNALED(status)) return;
  }
}

}  // namespace kq::platform
