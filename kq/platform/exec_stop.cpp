#include "kq/platform/exec_stop.h"

#include <linux/capability.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <optional>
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

// An id that no process holds: above the largest a kernel gives (PID_MAX_LIMIT, at most 2^22).
// Not 0, which lies below every id, so a filter that refuses the ids below a bound refuses it.
constexpr pid_t kNobody = INT_MAX;

// A status file is a few kilobytes; its supplementary groups make it grow, but not this far.
constexpr std::size_t kStatusBound = 64 * 1024;

// Yama's setting: who may trace whom. One small number and its line's end.
constexpr const char* kYamaScope = "/proc/sys/kernel/yama/ptrace_scope";
constexpr std::size_t kYamaBound = 64;
constexpr long kYamaAdminOnly = 2;  // only a holder of CAP_SYS_PTRACE may trace
constexpr long kYamaNoAttach = 3;   // nobody may

// The errors with which an attach may be refused by the system: a ptrace policy or a seccomp
// filter (EPERM), a security module (EACCES), a sandbox without the call (ENOSYS). Of these
// only EPERM is also what a child that another process traces already is refused with.
bool may_be_refused_by_the_system(int error) {
  return error == EPERM || error == EACCES || error == ENOSYS;
}

// Asks to trace `target` as watch does; 0, or the errno of the refusal.
int seize(pid_t target) {
  int error = 0;
  os_call_errno(Op::trace, [&] {
    return ::ptrace(PTRACE_SEIZE, target, nullptr,
                    reinterpret_cast<void*>(static_cast<std::uintptr_t>(kOptions)));
  }, error);
  return error;
}

// Whether this thread's seccomp filter refuses the attach itself, whatever its target, with
// `error`: asked with the same request, options and all, of an id that no process holds. A
// filter judges the call before the kernel looks its target up, and where nothing refuses it
// the kernel answers ESRCH; a ptrace policy (Yama, a security module) judges a target, and
// there is none. A filter that lets tracing through, as most do, or refuses it for some
// targets only is answered with ESRCH here, and leaves the refusal of the child unexplained.
bool filter_refuses_attach(int error) { return seize(kNobody) == error; }

// The text after field `name` of a status file (with its blanks skipped, up to its line's end),
// or nothing when the file has no such field.
std::optional<std::string_view> status_field(std::string_view text, std::string_view name) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t line_end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, line_end - at);
    if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ':') {
      const std::string_view value = line.substr(name.size() + 1);
      const std::size_t digit = value.find_first_not_of(" \t");
      return digit == std::string_view::npos ? std::string_view() : value.substr(digit);
    }
    if (line_end == text.size()) return std::nullopt;
    at = line_end + 1;
  }
}

// `text`, a whole number in `base` and nothing else; EINVAL otherwise.
template <typename Number>
Result<Number> whole_number(std::string_view text, int base) {
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end == text.data() || end != text.data() + text.size()) {
    return fail(os_error(EINVAL));
  }
  return value;
}

// The text of the status file `path` of a process or thread.
Result<std::string> status_text(const std::string& path) {
  auto text = read_proc_file(path, kStatusBound);
  if (!text) return fail(os_error(text.error()));
  return std::move(*text);
}

// The process that traces the process or thread whose status file text is `text` (0: none, or
// one outside this PID namespace), as the kernel writes it in its TracerPid line.
Result<long> tracer_in(std::string_view text) {
  const auto field = status_field(text, "TracerPid");
  if (!field) return fail(os_error(EINVAL));
  const long tracer = KQ_TRY(whole_number<long>(*field, 10));
  if (tracer < 0) return fail(os_error(EINVAL));
  return tracer;
}

// What this thread's own state says of its tracing, which no other process can change: who
// traces it, and whether it may trace processes that Yama's scope 2 keeps from everyone else
// (CAP_SYS_PTRACE among its effective capabilities).
struct OwnState {
  long tracer = 0;
  bool may_trace_any = false;
};

Result<OwnState> own_state() {
  const std::string text = KQ_TRY(status_text("/proc/thread-self/status"));
  OwnState own;
  own.tracer = KQ_TRY(tracer_in(text));
  const auto effective = status_field(text, "CapEff");
  if (!effective) return fail(os_error(EINVAL));
  own.may_trace_any = (KQ_TRY(whole_number<std::uint64_t>(*effective, 16)) >> CAP_SYS_PTRACE) & 1;
  return own;
}

// Yama's ptrace scope as the kernel holds it now, or nothing on a kernel without Yama.
Result<std::optional<long>> yama_scope() {
  const auto text = read_proc_file(kYamaScope, kYamaBound);
  if (!text) {
    if (text.error() == ENOENT) return std::optional<long>();
    return fail(os_error(text.error()));
  }
  std::string_view value = *text;
  if (value.ends_with('\n')) value.remove_suffix(1);
  return std::optional<long>(KQ_TRY(whole_number<long>(value, 10)));
}

// Whether the refusal `error` of an attach to a child that nobody in this PID namespace traces
// is explained by what no other process can change: an error that no tracer causes (EACCES,
// ENOSYS), or an EPERM where this thread's seccomp filter refuses the attach itself, or where
// Yama lets nobody trace (scope 3) or only those that hold CAP_SYS_PTRACE, and this thread does
// not (scope 2). Scope 1 lets every process trace its descendants, which the child is, and so
// explains nothing. Any other EPERM may be another process's doing: one that seized the child
// and let go since, or one in an outer PID namespace, which has no id here.
Result<bool> refused_by_own_state(int error, const OwnState& own) {
  if (error != EPERM || filter_refuses_attach(error)) return true;
  const std::optional<long> scope = KQ_TRY(yama_scope());
  if (!scope) return false;
  return *scope >= kYamaNoAttach || (*scope == kYamaAdminOnly && !own.may_trace_any);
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
  const int error = seize(target);
  if (error == 0) return std::optional<ExecStop>(ExecStop(target));
  if (!may_be_refused_by_the_system(error)) return fail(os_error(error));
  // A tracer seen to hold the child is another process's, and the child is not this one's to
  // run, unless it is the tracer of this very thread (a debugger or strace of the whole tree),
  // which follows the child from its fork: tracing is then refused as elsewhere.
  const long tracer =
      KQ_TRY(tracer_in(KQ_TRY(status_text("/proc/" + std::to_string(pid) + "/status"))));
  const OwnState own = KQ_TRY(own_state());
  if (tracer != 0) {
    if (tracer == own.tracer) return std::nullopt;
    return fail("child traced by another process");
  }
  if (KQ_TRY(refused_by_own_state(error, own))) return std::nullopt;
  return fail("child traced by another process");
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
