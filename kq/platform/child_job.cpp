#include "kq/platform/child_job.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "kq/base/error_text.h"
#include "kq/platform/after_fork.h"
#include "kq/platform/child_pipe.h"
#include "kq/platform/fault.h"

namespace kq::platform {
namespace {

// A release is three words on the connection: the owner's release word, the keeper's answer,
// and the owner's word that it counted that answer (it came in time). Only the last lets the job
// go: whether it was sent is for the owner alone to decide, and once sent it is read before the
// end of file, whenever the keeper comes to read it. Without it, at any step, both sides take
// the job as not released.
constexpr char kReleaseWord = 'R';
constexpr char kReleasedAnswer = 'r';
constexpr char kCountedWord = 'C';

// ---- In the keeper: async-signal-safe calls only, and nothing allocated. ----

// Signals that reach a whole process group or session (a terminal's interrupt and hang-up, a
// service manager's stop) would end the keeper with its owner and set the tree free. The
// keeper ignores them: the owner's end then closes the connection, and the keeper ends the job.
constexpr int kIgnoredSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,
                                   SIGTSTP, SIGTTIN, SIGTTOU, SIGUSR1, SIGUSR2};

void ignore_group_signals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  for (const int sig : kIgnoredSignals) ::sigaction(sig, &ignore, nullptr);
}

// The decimal number `text` names, or 0 when it is not a process id.
pid_t parse_pid(const char* text) {
  pid_t value = 0;
  if (*text == '\0') return 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9' || value > 99'999'999) return 0;
    value = value * 10 + (*text - '0');
  }
  return value;
}

// What the stat line of a process tells: its parent and its start time in clock ticks since
// boot, which together with the id names the process exactly.
struct StatFields {
  pid_t parent = 0;
  unsigned long long started = 0;
};

// The stat fields of process `name` (a directory of /proc), both from one read; false when the
// line cannot be read (the process ended meanwhile). The name in parentheses may hold blanks
// and parentheses itself, so the fields are counted from the last closing parenthesis: the
// state (3), the parent (4), and on to the start time (22).
bool read_stat(int proc_dir, const char* name, StatFields& fields) {
  char path[32];
  const std::size_t length = std::strlen(name);
  if (length + sizeof "/stat" > sizeof path) return false;
  std::memcpy(path, name, length);
  std::memcpy(path + length, "/stat", sizeof "/stat");
  const int fd = ::openat(proc_dir, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char line[1024];
  ssize_t got = 0;
  do {
    got = ::read(fd, line, sizeof line - 1);
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  if (got <= 0) return false;
  line[got] = '\0';
  const char* close = std::strrchr(line, ')');
  if (close == nullptr) return false;
  const char* field = close + 1;
  unsigned long long values[23] = {};
  for (int index = 2; index <= 22;) {
    if (*field == '\0') return false;
    if (*field == ' ') {
      ++index;
      ++field;
      continue;
    }
    for (; *field >= '0' && *field <= '9'; ++field) {
      values[index] = values[index] * 10 + static_cast<unsigned>(*field - '0');
    }
    // A field that is no decimal number (the state, a negative one) is skipped.
    for (; *field != ' ' && *field != '\0'; ++field) {
    }
  }
  fields.parent = static_cast<pid_t>(values[4]);
  fields.started = values[22];
  return fields.parent > 0;
}

// The decimal text of `pid` in `text`, which holds at least 12 bytes.
void format_pid(pid_t pid, char* text) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + pid % 10);
    pid /= 10;
  } while (pid > 0 && count < 11);
  for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  text[count] = '\0';
}

// A killed process, named exactly.
struct KilledProcess {
  pid_t pid = 0;
  unsigned long long started = 0;
};

// The processes killed in one round, so that their children are recognised as well. A tree
// larger than this is ended over several rounds: the children of a killed process are handed
// to the keeper and found as its own on the next one.
struct Killed {
  std::array<KilledProcess, 1024> processes{};
  std::size_t count = 0;

  bool contains(pid_t pid) const {
    for (std::size_t i = 0; i < count; ++i) {
      if (processes[i].pid == pid) return true;
    }
    return false;
  }

  // Whether `pid` is still the process that was killed under that id. A killed process that
  // was not the keeper's own child may have been reaped by its parent meanwhile, and its id
  // given to a process that is none of the job's. (Start times count clock ticks: a process
  // that got the id within the same tick would pass, but the ids would have had to come round
  // their whole range within it.)
  bool holds(int proc_dir, pid_t pid) const {
    for (std::size_t i = 0; i < count; ++i) {
      if (processes[i].pid != pid) continue;
      char name[12];
      format_pid(pid, name);
      StatFields now;
      return read_stat(proc_dir, name, now) && now.started == processes[i].started;
    }
    return false;
  }
};

// Whether `found` is below the keeper `self`: its own child, or the child of a process killed
// in this round that still holds its id. Read after the stat line of `found`: a process that
// holds the id now held it when that line was read, since it had it before it was killed.
bool is_below(int proc_dir, pid_t self, const Killed& killed, const StatFields& found) {
  return found.parent == self || killed.holds(proc_dir, found.parent);
}

// Who walks the tree below the keeper `self`: the keeper itself, or its owner.
enum class Walker { keeper, owner };

// Sends SIGKILL to process `pid` if it is still below the keeper `self`, and adds it to
// `killed`. The process is opened before its stat line is read, and the signal goes through
// that handle: if the process ended and another was given its id meanwhile, the signal reaches
// nobody, rather than a process outside the job. Whether it was killed.
bool kill_if_below(int proc_dir, const char* name, pid_t pid, pid_t self, Walker walker,
                   Killed& killed) {
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u));
  if (handle < 0 && errno == ESRCH) return false;  // ended already
  StatFields found;
  bool below = read_stat(proc_dir, name, found) && is_below(proc_dir, self, killed, found);
  if (below && handle >= 0) {
    below = ::syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0u) == 0;
  } else if (below) {
    // Without process handles (an old kernel, a filter) only the keeper's own children are
    // signalled by their ids, and only by the keeper: no other process can be given one before
    // the keeper reaps it. Any other is handed to the keeper once its parent has died, and
    // found then. The owner signals nothing by id, since the keeper may reap meanwhile.
    below = walker == Walker::keeper && found.parent == self && ::kill(pid, SIGKILL) == 0;
  }
  if (handle >= 0) ::close(handle);
  if (!below || killed.count == killed.processes.size()) return false;
  killed.processes[killed.count++] = {pid, found.started};
  return true;
}

// Sends SIGKILL to every process below the keeper `self` that one walk of /proc finds,
// repeating the walk while it finds processes it has not killed yet. A killed process cannot
// fork any more, so the walks come to an end.
void kill_descendants(pid_t self, Walker walker) {
  Killed killed;
  for (bool found = true; found;) {
    found = false;
    const int proc_dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc_dir < 0) return;
    alignas(8) char entries[4096];
    for (;;) {
      const long bytes = ::syscall(SYS_getdents64, proc_dir, entries, sizeof entries);
      if (bytes <= 0) break;
      for (long offset = 0; offset < bytes;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(entries + offset);
        offset += entry->d_reclen;
        const pid_t pid = parse_pid(entry->d_name);
        if (pid == 0 || pid == self || killed.contains(pid)) continue;
        if (kill_if_below(proc_dir, entry->d_name, pid, self, walker, killed)) found = true;
      }
    }
    ::close(proc_dir);
  }
}

// Reaps every child that has ended; whether any child remains.
bool reap_ended_children() {
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid > 0) continue;
    if (pid < 0 && errno == EINTR) continue;
    return !(pid < 0 && errno == ECHILD);
  }
}

// Kills and reaps every process below this one; returns when none is left.
void end_every_descendant() {
  const pid_t self = ::getpid();
  // Killed processes end within moments; the pause grows only for one that takes long to die.
  long pause_ns = 1'000'000;
  for (;;) {
    kill_descendants(self, Walker::keeper);
    if (!reap_ended_children()) return;
    const timespec pause{0, pause_ns};
    ::nanosleep(&pause, nullptr);
    pause_ns = std::min(pause_ns * 2, 64'000'000L);
  }
}

// A released job's processes outlive the owner, but not the keeper: its children are killed
// when it ends (see run_keeper). It therefore stays, no longer listening to the owner, and
// reaps what ends below it until nothing is left, killing nothing.
[[noreturn]] void stay_until_the_tree_ends(int control_fd) {
  ::close(control_fd);
  for (;;) {
    if (::waitpid(-1, nullptr, 0) < 0 && errno == ECHILD) ::_exit(0);
  }
}

// Watches the connection until the owner releases the job or lets go of it, and reaps whatever
// ends below meanwhile. The release word is answered; the job is let go only on the owner's
// word that it counted the answer, and the end of the connection before that word ends it.
[[noreturn]] void keep(int control_fd) {
  sigset_t child_ended;
  ::sigemptyset(&child_ended);
  ::sigaddset(&child_ended, SIGCHLD);
  const int ended_fd = ::signalfd(-1, &child_ended, SFD_CLOEXEC | SFD_NONBLOCK);
  bool answered = false;
  for (;;) {
    pollfd watched[2] = {{control_fd, POLLIN, 0}, {ended_fd, POLLIN, 0}};
    // Without a signal descriptor, ended children are reaped on a timer instead.
    const int n = ::poll(watched, ended_fd >= 0 ? 2 : 1, ended_fd >= 0 ? -1 : 100);
    if (n < 0 && errno != EINTR) break;
    if (ended_fd >= 0 && (watched[1].revents & POLLIN) != 0) {
      signalfd_siginfo info;
      while (::read(ended_fd, &info, sizeof info) > 0) {
      }
    }
    reap_ended_children();
    if (n <= 0 || watched[0].revents == 0) continue;
    char word = 0;
    const ssize_t got = ::read(control_fd, &word, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got == 1 && word == kReleaseWord && !answered) {
      // Answered however late: the owner, not the keeper, knows whether the answer still
      // counts. An owner that has gone takes the answer nowhere, and its end of file follows.
      while (::send(control_fd, &kReleasedAnswer, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
      }
      answered = true;
      continue;
    }
    // From here on the keeper kills nothing: the owner counted the release.
    if (got == 1 && word == kCountedWord && answered) stay_until_the_tree_ends(control_fd);
    if (got == 1) continue;
    break;  // end of file or a broken connection: the owner let go, released or not counted
  }
  end_every_descendant();
  ::_exit(0);
}

struct KeeperPlan {
  std::span<const int> kept;
  int null_fd = -1;
  int control_fd = -1;
  JobFirstProcess first = nullptr;
  const void* context = nullptr;
};

[[noreturn]] void run_keeper(const KeeperPlan& plan) {
  after_fork::reset_signal_state();
  ignore_group_signals();
  // Blocked before the first fork, so that no child's end goes unnoticed.
  sigset_t child_ended;
  ::sigemptyset(&child_ended);
  ::sigaddset(&child_ended, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &child_ended, nullptr);

  std::array<int, 8> kept{};
  std::size_t count = 0;
  kept[count++] = plan.control_fd;
  for (const int fd : plan.kept) {
    if (count < kept.size()) kept[count++] = fd;
  }
  after_fork::close_descriptors_except(std::span(kept.data(), count));
  if (!after_fork::redirect_standard_descriptors(plan.null_fd) ||
      ::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    after_fork::send_word(plan.control_fd, -errno);
    ::_exit(1);
  }

  const pid_t self = ::getpid();
  const pid_t first = ::fork();
  if (first < 0) {
    after_fork::send_word(plan.control_fd, -errno);
    ::_exit(1);
  }
  if (first == 0) {
    ::close(plan.control_fd);
    // A keeper that is killed cannot end the job, so its children end with it: the kernel
    // kills them when it ends. The signal stays set across execve (unless the image gains
    // privileges), but it is not inherited: their own children are not covered. A keeper that
    // ended before the signal was set has already handed this process on to another parent.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != self) ::_exit(1);
    plan.first(plan.context);
    ::_exit(1);
  }
  for (std::size_t i = 1; i < count; ++i) ::close(kept[i]);
  // A released keeper may stay as long as the tree runs: it holds on to no directory.
  (void)!::chdir("/");
  after_fork::send_word(plan.control_fd, first);
  keep(plan.control_fd);
}

// ---- In the owner. ----

// Whether the keeper's answer to the release arrives on `control_fd` within `limit`: false at
// its end of file, a broken connection, any other byte, or the limit.
bool answered_within(int control_fd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd entry{control_fd, POLLIN, 0};
    const int n = ::poll(&entry, 1, static_cast<int>(std::max<long>(left.count(), 0)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (injected_errno(Op::read) != 0) return false;
    char answer = 0;
    ssize_t got = 0;
    do {
      got = ::read(control_fd, &answer, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 && answer == kReleasedAnswer;
  }
}

// Sends `word` to the keeper on `control_fd`; the errno of the failure, or 0.
int send_word(int control_fd, char word) {
  if (const int err = injected_errno(Op::write)) return err;
  for (;;) {
    if (::send(control_fd, &word, 1, MSG_NOSIGNAL) == 1) return 0;
    if (errno != EINTR) return errno;
  }
}

// The owner's ending of a job it lets go of unreleased: dropped, or after a release word that it
// does not count. The keeper ends the job once it reads the end of the owner's words, which are
// shut here (on the connection itself, so that a copy of this end that a fork of the owner holds
// cannot keep them open), but a keeper that is stopped or starved may not run for long. The
// owner therefore kills every process below the keeper itself, through process handles, so that
// none runs on behind the failure whatever becomes of the keeper; a process sent SIGKILL runs
// none of its own code again. The keeper is left to reap them and end when it runs.
//
// The walk is made only while the keeper runs (or is stopped) as this process's child: until
// this process reaps it, its id names nobody else, so the processes found below that id are the
// job's. A keeper that has ended holds nothing: the kernel killed its own children with it, and
// what it adopted was handed on as it ended, below it no longer. That it is this process's child
// and whether it ended rest on no other process, since only this one reaps it.
void end_unreleased_job(pid_t keeper, int control_fd) {
  ::shutdown(control_fd, SHUT_WR);
  siginfo_t ended{};
  if (::waitid(P_PID, static_cast<id_t>(keeper), &ended, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return;  // not this process's child: its id may name another process by now
  }
  if (ended.si_pid != 0) return;
  kill_descendants(keeper, Walker::owner);
}

// Waits at most `limit` for child `pid` to end and reaps it if it did.
void reap_within(pid_t pid, std::chrono::milliseconds limit) {
  if (injected_errno(Op::wait) != 0) return;
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u));
  if (handle >= 0) {
    pollfd entry{handle, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      const int n = ::poll(&entry, 1, static_cast<int>(std::max<long>(left.count(), 0)));
      if (n >= 0 || errno != EINTR) break;
    }
    ::close(handle);
  }
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) < 0 && errno == EINTR) {
  }
}

}  // namespace

Result<ChildJob::Started> ChildJob::start(std::span<const int> kept, int null_fd,
                                          JobFirstProcess first, const void* context) {
  if (const int err = injected_errno(Op::pipe)) return fail(os_error(err));
  int ends[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return fail(os_error(errno));
  }
  UniqueFd ours(ends[0]);
  UniqueFd theirs(ends[1]);
  KQ_TRY(move_above_standard_descriptors(ours));
  KQ_TRY(move_above_standard_descriptors(theirs));

  const KeeperPlan plan{kept, null_fd, theirs.get(), first, context};
  if (const int err = injected_errno(Op::fork)) return fail(os_error(err));
  const pid_t keeper = ::fork();
  if (keeper < 0) return fail(os_error(errno));
  if (keeper == 0) run_keeper(plan);

  // From here on, a failure drops the job, which ends the keeper and what it started.
  ChildJob job(keeper, std::move(ours));
  theirs.reset();
  std::int32_t word = 0;
  std::size_t got = 0;
  if (const int err = injected_errno(Op::read)) return fail(os_error(err));
  while (got < sizeof word) {
    const ssize_t n =
        ::read(job.control_.get(), reinterpret_cast<char*>(&word) + got, sizeof word - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error(errno));
    if (n == 0) return fail("child job ended before its child");
    got += static_cast<std::size_t>(n);
  }
  if (word < 0) return fail(os_error(-word));
  if (word == 0) return fail(os_error(ECHILD));
  return Started{std::move(job), static_cast<std::uint32_t>(word)};
}

ChildJob::~ChildJob() { close(); }

ChildJob::ChildJob(ChildJob&& other) noexcept
    : keeper_(std::exchange(other.keeper_, 0)),
      control_(std::move(other.control_)),
      released_(std::exchange(other.released_, false)) {}

ChildJob& ChildJob::operator=(ChildJob&& other) noexcept {
  if (this != &other) {
    close();
    keeper_ = std::exchange(other.keeper_, 0);
    control_ = std::move(other.control_);
    released_ = std::exchange(other.released_, false);
  }
  return *this;
}

Status ChildJob::release() {
  if (!control_) return fail(os_error(EBADF));
  // A keeper that never got the word keeps the job, which ends with its drop.
  if (const int err = send_word(control_.get(), kReleaseWord)) return fail(os_error(err));
  // A word sent is not a word taken: a keeper that was killed may not have closed its end yet,
  // and one that is stopped may read the word long after. Only its answer in time tells that
  // it is there to let go of the job alive; without one, the release is not counted, and the
  // job's processes end now rather than with a keeper that may come back or not.
  if (!answered_within(control_.get(), kJobReleaseWait)) {
    end_unreleased_job(keeper_, control_.get());
    return fail("process custody unknown");
  }
  if (const int err = send_word(control_.get(), kCountedWord)) {
    end_unreleased_job(keeper_, control_.get());
    return fail(os_error(err));
  }
  released_ = true;
  return ok();
}

bool ChildJob::keeper_ended() const {
  if (keeper_ <= 0 || released_ || !control_) return false;
  // The keeper's end closes only as it ends. A late answer to a release that was not counted
  // may wait to be read: only the hang-up tells.
  pollfd entry{control_.get(), POLLRDHUP, 0};
  int n = 0;
  do {
    n = ::poll(&entry, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void ChildJob::close() {
  if (keeper_ <= 0) return;
  const pid_t keeper = std::exchange(keeper_, 0);
  // A released keeper stays until its processes end, however long they run; it is not waited
  // for. Otherwise the job ends here, before the drop returns, and the keeper, once it reads the
  // end of the connection, reaps what was killed and ends.
  if (std::exchange(released_, false)) {
    control_.reset();
    return;
  }
  end_unreleased_job(keeper, control_.get());
  control_.reset();
  reap_within(keeper, kJobEndWait);
}

}  // namespace kq::platform
