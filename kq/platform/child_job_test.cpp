#include "kq/platform/child_job.h"

#include <fcntl.h>
#include <linux/sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kq/platform/child_pipe.h"
#include "kq/platform/child_process.h"
#include "kq/platform/fault.h"
#include "kq/platform/process_handle.h"
#include "kq/platform/process_namespace_test_support.h"
#include "kq/platform/process_tree_test_support.h"
#include "kq/platform/temp_dir.h"

namespace kq::platform {
namespace {

using namespace testing;

// Every descendant writes its id to the inherited pipe, so the pipe's end of file also tells
// that none of them is left. A daemon forks twice and leaves its session; its parent ends, and
// it is handed to the nearest reaper.
constexpr const char* kTreeScript =
    "echo $$ >/proc/self/fd/$REPORT_FD; "
    "setsid -f sh -c 'echo $$ >/proc/self/fd/$REPORT_FD; exec sleep 60'; "
    "exec sleep 60";

// Whether process `pid` holds the pipe whose read end is `read_fd` open for writing: every
// process of a tree started here does, and no process of another test.
bool writes_to(std::uint32_t pid, int read_fd) {
  struct stat pipe {};
  if (::fstat(read_fd, &pipe) != 0) return false;
  const std::string target = "pipe:[" + std::to_string(pipe.st_ino) + "]";
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code link_ec;
    if (std::filesystem::read_symlink(entry.path(), link_ec) == target) return true;
  }
  return false;
}

// Reads one process id, sent as its bytes, from `fd` within 10 s; whether it arrived.
bool read_pid_word(int fd, pid_t& pid) {
  pollfd entry{fd, POLLIN, 0};
  if (::poll(&entry, 1, 10'000) <= 0) return false;
  return ::read(fd, &pid, sizeof pid) == static_cast<ssize_t>(sizeof pid);
}

class ChildJobTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Nothing of a job may be left to this process.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  }

  // The processes of a tree started here that reported their ids, held while they run.
  std::vector<OwnProcess> hold_reported(const std::vector<std::uint32_t>& pids) {
    std::vector<OwnProcess> held;
    for (const std::uint32_t pid : pids) {
      auto process =
          OwnProcess::hold(pid, [&](std::uint32_t p) { return writes_to(p, report_.get()); });
      EXPECT_TRUE(process) << pid;
      if (process) held.push_back(std::move(*process));
    }
    return held;
  }

  // The keeper of a job: the parent of its first process, and a child of this process.
  static std::optional<OwnProcess> keeper_of(std::uint32_t first) {
    return OwnProcess::hold_child_of(static_cast<std::uint32_t>(parent_of(first)), ::getpid());
  }

  // Starts `script` under /bin/sh in a job, held at its gate; its report pipe is `report_`.
  Result<SuspendedChild> start_tree_at_gate() {
    auto pipe = make_pipe();
    EXPECT_TRUE(pipe);
    report_ = std::move(pipe->read);
    return start_tree_reporting_to(pipe->write.get());
  }

  // The same, reporting to the pipe's write end `report_fd`, which stays the caller's.
  Result<SuspendedChild> start_tree_reporting_to(int report_fd) {
    const UniqueFd shell(::open("/bin/sh", O_RDONLY | O_CLOEXEC));
    const UniqueFd directory(::open(dir_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ChildSpec spec;
    spec.image = shell.get();
    spec.arguments = {"sh", "-c", kTreeScript};
    spec.environment = {"PATH=/usr/bin:/bin", "REPORT_FD=" + std::to_string(report_fd)};
    spec.working_directory = directory.get();
    spec.inherited_fd = report_fd;
    return start_suspended_child(spec);
  }

  // Starts `script` under /bin/sh in a job, lets it run, and reads the ids of its launcher and
  // its daemon from the pipe, holding both.
  SuspendedChild start_tree() {
    auto child = start_tree_at_gate();
    EXPECT_TRUE(child) << child.error().text();
    EXPECT_TRUE(child->gate.open());
    pids_ = read_reported_pids(report_.get(), 2);
    EXPECT_EQ(pids_.size(), 2u);
    held_ = hold_reported(pids_);
    return std::move(*child);
  }

  // The owner's side, in a child of the test's: starts the tree reporting to `report_fd` (and
  // closes it), lets it run, waits for a byte on `go_fd` and releases the job. With
  // `die_at_answer` it is killed once the keeper's answer waits to be read, before it counts it.
  [[noreturn]] void run_owner(int report_fd, int go_fd, bool die_at_answer) {
    auto child = start_tree_reporting_to(report_fd);
    ::close(report_fd);
    char go = 0;
    if (!child || !child->gate.open() || ::read(go_fd, &go, 1) != 1) ::_exit(1);
    if (die_at_answer) arm_action(Op::read, 1, [] { ::raise(SIGKILL); });
    (void)child->job.release();
    ::_exit(2);
  }

  TempDir dir_;
  UniqueFd report_;
  std::vector<std::uint32_t> pids_;
  std::vector<OwnProcess> held_;
};

TEST_F(ChildJobTest, KeeperHoldsNoneOfItsOwnersDescriptors) {
  // A lock held through a descriptor without close-on-exec, as a careless owner might: the
  // keeper never runs another image, so only closing it lets go of the lock.
  const std::filesystem::path lock_path = dir_ / "owner.lock";
  const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

  SuspendedChild child = start_tree();
  const auto keeper = static_cast<std::uint32_t>(parent_of(child.pid));
  ASSERT_NE(keeper, static_cast<std::uint32_t>(::getpid()));
  ::close(lock);
  const int other = ::open(lock_path.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the job holds the owner's lock";
  ::close(other);

  // What the keeper holds: /dev/null on 0 to 2, its connection and its signal descriptor.
  std::vector<std::string> held;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(keeper) + "/fd")) {
    const std::string number = entry.path().filename();
    const std::string target = std::filesystem::read_symlink(entry.path());
    if (number == "0" || number == "1" || number == "2") {
      EXPECT_EQ(target, "/dev/null") << number;
    } else {
      held.push_back(target.substr(0, target.find(':')));
    }
  }
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, (std::vector<std::string>{"anon_inode", "socket"}));
}

TEST_F(ChildJobTest, DropEndsEveryDescendantWhateverItsSession) {
  std::vector<std::uint32_t> pids;
  {
    SuspendedChild child = start_tree();
    pids = pids_;
    ASSERT_EQ(pids.size(), 2u);
    // The daemon has left the child's session and, once its parent ended, is the keeper's.
    EXPECT_NE(session_of(pids[1]), session_of(pids[0]));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (parent_of(pids[1]) != parent_of(pids[0]) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(parent_of(pids[1]), parent_of(pids[0]));
  }
  // Once the drop returns, the keeper has reaped the whole tree.
  ASSERT_EQ(held_.size(), 2u);
  EXPECT_TRUE(held_[0].ended());
  EXPECT_TRUE(held_[1].ended());
  EXPECT_TRUE(pipe_writers_gone(report_.get()));
}

TEST_F(ChildJobTest, ReleasedJobLeavesTheTreeRunningBelowItsKeeperUntilItEnds) {
  std::vector<std::uint32_t> pids;
  pid_t keeper = 0;
  std::chrono::steady_clock::time_point before;
  {
    SuspendedChild child = start_tree();
    pids = pids_;
    keeper = static_cast<pid_t>(parent_of(child.pid));
    ASSERT_TRUE(child.job.release());
    EXPECT_FALSE(child.job.keeper_ended());
    before = std::chrono::steady_clock::now();  // the drop alone, not the tree's start
  }
  // The drop did not wait for a keeper that stays.
  EXPECT_LT(std::chrono::steady_clock::now() - before, kJobEndWait);
  ASSERT_EQ(pids.size(), 2u);
  // The keeper stays the reaper of the tree, which it leaves running.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(::waitpid(keeper, nullptr, WNOHANG), 0);
  ASSERT_EQ(held_.size(), 2u);
  for (const OwnProcess& process : held_) {
    EXPECT_FALSE(process.ended()) << process.pid();
    EXPECT_TRUE(eventually([&] { return parent_of(process.pid()) == keeper; })) << process.pid();
  }
  // Once the last process below it has ended, the keeper ends by itself.
  for (const OwnProcess& process : held_) EXPECT_TRUE(process.kill()) << process.pid();
  EXPECT_EQ(::waitpid(keeper, nullptr, 0), keeper);
}

TEST_F(ChildJobTest, KilledKeeperTakesItsChildWithItWhereverTheChildIs) {
  // The child at its gate, and the child running its image. A process that left the child's
  // session is the keeper's by adoption, not its child: it is handed to the next reaper up.
  ScopedSubreaper reaper;
  for (const bool gate_opened : {false, true}) {
    SCOPED_TRACE(gate_opened ? "running" : "at the gate");
    auto child = start_tree_at_gate();
    ASSERT_TRUE(child) << child.error().text();
    const auto keeper = keeper_of(child->pid);
    ASSERT_TRUE(keeper);
    std::vector<OwnProcess> held;
    if (gate_opened) {
      ASSERT_TRUE(child->gate.open());
      const std::vector<std::uint32_t> pids = read_reported_pids(report_.get(), 2);
      ASSERT_EQ(pids.size(), 2u);
      ASSERT_EQ(pids[0], child->pid);
      held = hold_reported(pids);
      ASSERT_EQ(held.size(), 2u);
      ASSERT_TRUE(eventually([&] { return parent_of(pids[1]) == keeper->pid(); }));
    } else {
      auto first = OwnProcess::hold_child_of(child->pid, static_cast<pid_t>(keeper->pid()));
      ASSERT_TRUE(first);
      held.push_back(std::move(*first));
    }
    EXPECT_FALSE(child->job.keeper_ended());

    ASSERT_TRUE(keeper->kill());
    EXPECT_TRUE(eventually([&] { return child->job.keeper_ended(); }));
    EXPECT_TRUE(eventually([&] { return held[0].ended(); }));
    if (gate_opened) {
      EXPECT_FALSE(held[1].ended());
      EXPECT_TRUE(eventually([&] { return parent_of(held[1].pid()) == ::getpid(); }));
      EXPECT_TRUE(held[1].kill());
    }
    EXPECT_TRUE(pipe_writers_gone(report_.get()));
    // Dropping a job whose keeper is gone neither waits nor fails.
    const auto before = std::chrono::steady_clock::now();
    { SuspendedChild dropped = std::move(*child); }
    EXPECT_LT(std::chrono::steady_clock::now() - before, kJobEndWait);
    ScopedSubreaper::reap_all();
  }
}

TEST_F(ChildJobTest, ReleaseThatItsKeeperNeverTookFails) {
  // A keeper that is being killed may not have closed its end yet when it is told to release:
  // the word is sent all the same, but only an answer tells that a living keeper took it.
  // Stopped, this keeper takes nothing, and it is killed once the word has reached it.
  ScopedSubreaper reaper;
  SuspendedChild child = start_tree();
  const auto keeper = keeper_of(child.pid);
  ASSERT_TRUE(keeper);
  UniqueFd connection = socket_of(keeper->pid());
  ASSERT_TRUE(connection);
  ASSERT_TRUE(keeper->signal(SIGSTOP));
  {
    const KillWhenSpokenTo killer(*keeper, std::move(connection));
    const Status released = child.job.release();
    ASSERT_FALSE(released) << "a release that no keeper took was counted";
    EXPECT_EQ(released.error().text(), "process custody unknown");
  }
  // The job's first process went with its keeper; the daemon, the keeper's by adoption only,
  // was handed on.
  ASSERT_EQ(held_.size(), 2u);
  EXPECT_TRUE(eventually([&] { return held_[0].ended(); }));
  EXPECT_TRUE(held_[1].kill());
  { SuspendedChild dropped = std::move(child); }
  ScopedSubreaper::reap_all();
}

TEST_F(ChildJobTest, ReleaseThatAStoppedKeeperCannotAnswerInTimeEndsTheJobAtOnce) {
  // A keeper stopped before it reads the release word comes to it only after the owner gave up.
  // The job's processes end as the release fails, not only once the keeper runs again, which it
  // may never do; running again, the keeper reads the word and then the end of the owner's
  // words, and ends instead of letting the job go.
  SuspendedChild child = start_tree();
  const auto keeper = keeper_of(child.pid);
  ASSERT_TRUE(keeper);
  ASSERT_EQ(held_.size(), 2u);
  ASSERT_TRUE(keeper->signal(SIGSTOP));
  ASSERT_TRUE(eventually([&] { return state_of(keeper->pid()) == 'T'; }));

  const Status released = child.job.release();
  ASSERT_FALSE(released) << "a release that the keeper did not answer in time was counted";
  EXPECT_EQ(released.error().text(), "process custody unknown");
  EXPECT_TRUE(pipe_writers_gone(report_.get())) << "the job runs on behind the failure";
  for (const OwnProcess& process : held_) {
    EXPECT_TRUE(eventually([&] { return process.ended(); })) << process.pid();
  }
  EXPECT_EQ(state_of(keeper->pid()), 'T');

  ASSERT_TRUE(keeper->signal(SIGCONT));
  EXPECT_TRUE(eventually([&] { return keeper->ended(); })) << "the keeper took a late release";
  { SuspendedChild dropped = std::move(child); }
}

TEST_F(ChildJobTest, OwnerThatGoesAwayDuringAReleaseLeavesNoProcessOfTheJob) {
  // The owner, a child of the test's, is killed while it releases the job: once the release
  // word waits for a keeper that is stopped, and once the keeper's answer waits for the owner.
  // Either way the owner never counted the release, and the keeper ends the job.
  ScopedSubreaper reaper;  // the keeper's parent once its owner is gone
  for (const bool keeper_answered : {false, true}) {
    SCOPED_TRACE(keeper_answered ? "the keeper answered" : "the keeper had not read the word");
    auto reports = make_pipe();
    auto go = make_pipe();
    ASSERT_TRUE(reports && go);
    const pid_t owner_pid = ::fork();
    ASSERT_GE(owner_pid, 0);
    if (owner_pid == 0) {
      go->write.reset();
      run_owner(reports->write.get(), go->read.get(), keeper_answered);
    }
    reports->write.reset();
    go->read.reset();
    report_ = std::move(reports->read);
    const auto owner = OwnProcess::hold_child_of(static_cast<std::uint32_t>(owner_pid), ::getpid());
    ASSERT_TRUE(owner);
    pids_ = read_reported_pids(report_.get(), 2);
    ASSERT_EQ(pids_.size(), 2u);
    const std::vector<OwnProcess> held = hold_reported(pids_);
    ASSERT_EQ(held.size(), 2u);
    const auto keeper =
        OwnProcess::hold_child_of(static_cast<std::uint32_t>(parent_of(pids_[0])), owner_pid);
    ASSERT_TRUE(keeper);
    {
      std::optional<KillWhenSpokenTo> killer;
      if (!keeper_answered) {
        UniqueFd connection = socket_of(keeper->pid());
        ASSERT_TRUE(connection);
        ASSERT_TRUE(keeper->signal(SIGSTOP));
        ASSERT_TRUE(eventually([&] { return state_of(keeper->pid()) == 'T'; }));
        killer.emplace(*owner, std::move(connection));
      }
      ASSERT_EQ(::write(go->write.get(), "g", 1), 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(owner_pid, &status, 0), owner_pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    ASSERT_TRUE(keeper->signal(SIGCONT));
    EXPECT_TRUE(pipe_writers_gone(report_.get())) << "the job outlived an owner that never "
                                                     "counted its release";
    for (const OwnProcess& process : held) {
      EXPECT_TRUE(eventually([&] { return process.ended(); })) << process.pid();
    }
    EXPECT_TRUE(eventually([&] { return keeper->ended(); }));
    ScopedSubreaper::reap_all();
  }
}

TEST_F(ChildJobTest, DropOfAJobWhoseKeeperIsStoppedEndsTheJobAndReturnsInTime) {
  // Any process of the user may stop the keeper. The drop does not wait for it to end the job:
  // once it has returned, no process of the job runs, though the keeper, still stopped, has
  // reaped none of them yet.
  SuspendedChild child = start_tree();
  const auto keeper = keeper_of(child.pid);
  ASSERT_TRUE(keeper);
  ASSERT_EQ(held_.size(), 2u);
  ASSERT_TRUE(keeper->signal(SIGSTOP));
  ASSERT_TRUE(eventually([&] { return state_of(keeper->pid()) == 'T'; }));
  const auto before = std::chrono::steady_clock::now();
  { SuspendedChild dropped = std::move(child); }
  EXPECT_LT(std::chrono::steady_clock::now() - before, kJobEndWait + std::chrono::seconds(1));
  EXPECT_TRUE(pipe_writers_gone(report_.get())) << "the job runs on behind its drop";
  for (const OwnProcess& process : held_) {
    EXPECT_TRUE(eventually([&] { return process.ended(); })) << process.pid();
  }
  EXPECT_EQ(state_of(keeper->pid()), 'T');

  // Let go on again, the keeper reaps what was killed below it and ends.
  ASSERT_TRUE(keeper->signal(SIGCONT));
  const auto keeper_pid = static_cast<pid_t>(keeper->pid());
  EXPECT_EQ(::waitpid(keeper_pid, nullptr, 0), keeper_pid);
}

TEST_F(ChildJobTest, FailingCallsOfTheOwnerGiveTheirTexts) {
  // A release word that cannot be told leaves the job killing on drop. An answer that came but
  // cannot be told to have counted ends the job before the release returns.
  struct ReleaseCase {
    const char* what;
    unsigned write;  // the failing write of the release
    bool ended_before_drop;
  };
  for (const ReleaseCase& c : {ReleaseCase{"the release word", 1, false},
                               ReleaseCase{"the counted answer", 2, true}}) {
    SCOPED_TRACE(c.what);
    {
      SuspendedChild child = start_tree();
      ScopedFault fault(Op::write, c.write, EPIPE);
      auto released = child.job.release();
      ASSERT_FALSE(released);
      EXPECT_EQ(released.error().text(), "Broken pipe (os error 32)");
      if (c.ended_before_drop) {
        EXPECT_TRUE(pipe_writers_gone(report_.get()));
      }
    }
    EXPECT_TRUE(pipe_writers_gone(report_.get()));
  }

  // A drop that cannot reap its keeper still ends the job; the keeper waits for a later reap.
  {
    SuspendedChild child = start_tree();
    ScopedFault fault(Op::wait, 1, EIO);
    SuspendedChild dropped = std::move(child);
  }
  EXPECT_TRUE(pipe_writers_gone(report_.get()));
  ScopedSubreaper::reap_all();
}

// ---- A job whose killed process is reaped by its own parent, and its id given again. ----

// Makes `pid` + 1 the id of the next process started in this PID namespace; whether it could.
// Async-signal-safe, for a job's processes.
bool set_next_pid(pid_t pid) {
  char text[16];
  int length = 0;
  char digits[16];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + pid % 10);
    pid /= 10;
  } while (pid > 0);
  while (count > 0) text[length++] = digits[--count];
  const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text, static_cast<std::size_t>(length)) == length;
  ::close(fd);
  return written;
}

struct ReusePlan {
  int report_fd = -1;
  pid_t sleeper = 0;    // the id of the process whose id is given again
  pid_t chain_top = 0;  // the id of the chain's first process; each next one has one less
  int chain_length = 0;
};

constexpr std::size_t kSlowEndBytes = std::size_t{256} << 20;

// The job's first process: it ignores SIGCHLD, so that a child of it that ends is reaped at
// once, and holds much memory, so that it takes long to end once killed. Its child the sleeper
// runs a small image and ends quickly when killed: it is reaped while its parent still runs
// down. A chain of processes, each the child of the one before with an id one less, keeps the
// keeper finding one more process on each walk of /proc (the walk goes up the ids), so that
// it kills long after the sleeper was reaped. The chain's last process reports the sleeper.
[[noreturn]] void run_reuse_tree(const void* context) {
  const auto& plan = *static_cast<const ReusePlan*>(context);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGCHLD, &ignore, nullptr);
  void* memory = ::mmap(nullptr, kSlowEndBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED || ::madvise(memory, kSlowEndBytes, MADV_DONTFORK) != 0) ::_exit(1);
  for (std::size_t at = 0; at < kSlowEndBytes; at += 4096) {
    static_cast<volatile char*>(memory)[at] = 1;
  }

  if (!set_next_pid(plan.sleeper - 1)) ::_exit(1);
  const pid_t sleeper = ::fork();
  if (sleeper == 0) {
    char name[] = "sleep", seconds[] = "60";
    char* const argv[] = {name, seconds, nullptr};
    char* const envp[] = {nullptr};
    ::execve("/bin/sleep", argv, envp);
    ::_exit(1);
  }
  int level = 0;
  for (; level < plan.chain_length; ++level) {
    if (!set_next_pid(plan.chain_top - level - 1)) ::_exit(1);
    if (::fork() != 0) break;
  }
  if (level == plan.chain_length) (void)!::write(plan.report_fd, &sleeper, sizeof sleeper);
  for (;;) ::pause();
}

// Once `sleeper` has ended and been reaped, starts a process with its id, which starts a child
// of its own and reports that child's id on `report_fd`: processes of none of the job's, whose
// parent has the id of one the keeper killed. Gives up after 5 s.
[[noreturn]] void take_over_id(pid_t sleeper, int report_fd) {
  // Holding no end of the job's connection, which would keep the keeper from ending the job.
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != report_fd) ::close(fd);
  }
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, sleeper, 0u));
  pollfd ended{handle, POLLIN, 0};
  if (handle < 0 || ::poll(&ended, 1, 5'000) != 1) ::_exit(1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    clone_args args{};
    pid_t wanted = sleeper;
    args.set_tid = reinterpret_cast<std::uintptr_t>(&wanted);
    args.set_tid_size = 1;
    args.exit_signal = SIGCHLD;
    const long got = ::syscall(SYS_clone3, &args, sizeof args);
    if (got == 0) {
      const pid_t child = ::fork();
      if (child == 0) {
        for (;;) ::pause();
      }
      (void)!::write(report_fd, &child, sizeof child);
      for (;;) ::pause();
    }
    if (got > 0) {
      for (;;) ::pause();
    }
    if (errno != EEXIST || std::chrono::steady_clock::now() > deadline) ::_exit(1);
  }
}

TEST(ChildJobReusedIdTest, DropKillsNoProcessThatWasGivenTheIdOfAKilledOne) {
  const bool ran = run_in_own_pid_namespace([] {
    if (!set_next_pid(100)) {
      std::printf("ids of new processes cannot be chosen here: nothing to check\n");
      std::fflush(stdout);
      return;
    }
    auto reports = make_pipe();
    ASSERT_TRUE(reports);
    ReusePlan plan{reports->write.get(), 2000, 4000, 200};
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);
    const int kept[] = {plan.report_fd, null_fd};
    auto started = ChildJob::start(kept, null_fd, run_reuse_tree, &plan);
    ::close(null_fd);
    ASSERT_TRUE(started) << started.error().text();
    reports->write.reset();
    pid_t sleeper = 0;
    ASSERT_TRUE(read_pid_word(reports->read.get(), sleeper));
    ASSERT_EQ(sleeper, plan.sleeper);

    auto taken = make_pipe();
    ASSERT_TRUE(taken);
    // Started a while after the sleeper, so that their start times differ.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const pid_t hunter = ::fork();
    ASSERT_GE(hunter, 0);
    if (hunter == 0) take_over_id(sleeper, taken->write.get());
    taken->write.reset();

    { ChildJob dropped = std::move(started->job); }
    pid_t stranger = 0;
    if (!read_pid_word(taken->read.get(), stranger)) {
      kill_and_reap_child(hunter);
      std::printf("the killed sleeper's id was not given again in time: nothing to check\n");
      std::fflush(stdout);
      return;
    }
    // The process with the sleeper's id, and its child, are none of the job's: both still run.
    auto held = OwnProcess::hold(static_cast<std::uint32_t>(stranger), [&](std::uint32_t p) {
      return parent_of(p) == sleeper;
    });
    EXPECT_TRUE(held) << "the keeper killed a process outside its job";
    EXPECT_FALSE(held && held->ended());
    kill_and_reap_child(hunter);
  });
  if (!ran) GTEST_SKIP() << "no PID namespace of its own here";
}

}  // namespace
}  // namespace kq::platform
