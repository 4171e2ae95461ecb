#include "kq/platform/child_process.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "kq/base/error_text.h"
#include "kq/platform/after_fork.h"
#include "kq/platform/child_pipe.h"
#include "kq/platform/fault.h"
#include "kq/platform/runnable_image.h"

namespace kq::platform {
namespace {

// What the child needs after the fork, prepared before it, so that the child allocates nothing.
struct ChildPlan {
  int image_fd = -1;
  std::vector<char*> argv;
  std::vector<char*> envp;
  int working_directory_fd = -1;
  int keep_fd = -1;
  int gate_fd = -1;
  int null_fd = -1;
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
  after_fork::send_word(gate_fd, err);
  ::_exit(kChildStartFailedExit);
}

template <class Call>
void child_step(const ChildPlan& plan, Call call) {
  int err = injected_errno(Op::exec);
  if (err == 0 && call() != 0) err = errno;
  if (err != 0) child_fail(plan.gate_fd, err);
}

[[noreturn]] void run_child(const void* context) {
  const ChildPlan& plan = *static_cast<const ChildPlan*>(context);
  after_fork::reset_signal_state();
  child_step(plan, [] { return ::setpgid(0, 0); });
  child_step(plan,
             [&] { return after_fork::redirect_standard_descriptors(plan.null_fd) ? 0 : -1; });
  child_step(plan, [&] { return ::fcntl(plan.keep_fd, F_SETFD, 0) == -1 ? -1 : 0; });
  // The image's descriptor and the working directory's close on exec: a native program needs
  // neither once it runs.
  const int kept[] = {plan.keep_fd, plan.gate_fd, plan.image_fd, plan.working_directory_fd};
  after_fork::close_descriptors_except(kept);
  child_step(plan, [&] { return ::fchdir(plan.working_directory_fd); });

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

  child_step(plan, [&] { return ::fexecve(plan.image_fd, plan.argv.data(), plan.envp.data()); });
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

}  // namespace

Status ChildGate::open() {
  KQ_TRY(send_go());
  return read_outcome();
}

Status ChildGate::open(ExecStop& stop) {
  KQ_TRY(send_go());
  // A traced child stops at every signal it receives until its tracer passes the signal on, so
  // it is waited for before its word is read: a read first could wait for ever on a child that
  // waits for its tracer. Once it has stopped at its exec or ended, its end of the gate is
  // closed, with or without a word.
  KQ_TRY(stop.wait_for_exec());
  return read_outcome();
}

Status ChildGate::send_go() {
  if (!fd_) return fail(os_error(EBADF));
  if (const int err = injected_errno(Op::write)) return fail(os_error(err));
  const char go = 1;
  for (;;) {
    if (::send(fd_.get(), &go, 1, MSG_NOSIGNAL) == 1) return ok();
    if (errno != EINTR) return fail(os_error(errno));
  }
}

Status ChildGate::read_outcome() {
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
  if (spec.inherited_fd <= 2 || spec.image <= 2 || spec.working_directory <= 2) {
    return fail(os_error(EBADF));
  }
  std::optional<std::string> interpreter = KQ_TRY(check_runnable_image(spec.image));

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
  plan.image_fd = spec.image;
  plan.argv = c_strings(spec.arguments);
  plan.envp = c_strings(spec.environment);
  plan.working_directory_fd = spec.working_directory;
  plan.keep_fd = spec.inherited_fd;
  plan.gate_fd = theirs.get();
  plan.null_fd = null_fd.get();

  const int kept[] = {plan.keep_fd, plan.gate_fd, plan.null_fd, plan.image_fd,
                      plan.working_directory_fd};
  ChildJob::Started started = KQ_TRY(ChildJob::start(kept, null_fd.get(), run_child, &plan));
  theirs.reset();
  null_fd.reset();

  // The child says it waits at the gate, or why it could not get there; the job ends it on any
  // failure from here on. Waiting at the gate, it keeps its id until the gate closes.
  std::int32_t status = 0;
  const auto got = read_status(ours.get(), status);
  if (!got) return fail(os_error(got.error()));
  if (*got != sizeof status) return fail("child ended before its gate");
  if (status != 0) return fail(os_error(status));
  auto handle = KQ_TRY(ProcessHandle::open(started.first_pid));
  if (!handle) return fail(os_error(ECHILD));
  return SuspendedChild{started.first_pid, std::move(started.job), std::move(*handle),
                        ChildGate(std::move(ours)), std::move(interpreter)};
}

}  // namespace kq::platform
