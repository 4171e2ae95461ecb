#include "kq/platform/child_job.h"

#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kq/platform/child_pipe.h"
#include "kq/platform/child_process.h"
#include "kq/platform/fault.h"
#include "kq/platform/process_handle.h"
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

bool gone(std::uint32_t pid) {
  auto handle = ProcessHandle::open(pid);
  return handle && (!handle->has_value() || (*handle)->has_exited().value_or(false));
}

class ChildJobTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Nothing of a job may be left to this process.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  }

  // Starts `script` under /bin/sh in a job, lets it run, and reads the ids of its launcher and
  // its daemon from the pipe.
  SuspendedChild start_tree() {
    auto pipe = make_pipe();
    EXPECT_TRUE(pipe);
    report_ = std::move(pipe->read);
    ChildSpec spec;
    spec.executable = "/bin/sh";
    spec.arguments = {"sh", "-c", kTreeScript};
    spec.environment = {"PATH=/usr/bin:/bin", "REPORT_FD=" + std::to_string(pipe->write.get())};
    spec.working_directory = dir_.path().native();
    spec.inherited_fd = pipe->write.get();
    auto child = start_suspended_child(spec);
    EXPECT_TRUE(child) << child.error().text();
    pipe->write.reset();
    EXPECT_TRUE(child->gate.open());
    pids_ = read_reported_pids(report_.get(), 2);
    EXPECT_EQ(pids_.size(), 2u);
    return std::move(*child);
  }

  TempDir dir_;
  UniqueFd report_;
  std::vector<std::uint32_t> pids_;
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
  EXPECT_TRUE(gone(pids[0]));
  EXPECT_TRUE(gone(pids[1]));
  EXPECT_TRUE(pipe_writers_gone(report_.get()));
}

TEST_F(ChildJobTest, ReleasedJobLeavesTheTreeRunningBelowItsKeeperUntilItEnds) {
  std::vector<std::uint32_t> pids;
  pid_t keeper = 0;
  const auto before = std::chrono::steady_clock::now();
  {
    SuspendedChild child = start_tree();
    pids = pids_;
    keeper = static_cast<pid_t>(parent_of(child.pid));
    ASSERT_TRUE(child.job.release());
    EXPECT_FALSE(child.job.keeper_ended());
  }
  // The drop did not wait for a keeper that stays.
  EXPECT_LT(std::chrono::steady_clock::now() - before, kJobEndWait);
  ASSERT_EQ(pids.size(), 2u);
  // The keeper stays the reaper of the tree, which it leaves running.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(::waitpid(keeper, nullptr, WNOHANG), 0);
  for (const std::uint32_t pid : pids) {
    EXPECT_FALSE(gone(pid)) << pid;
    EXPECT_TRUE(eventually([&] { return parent_of(pid) == keeper; })) << pid;
  }
  // Once the last process below it has ended, the keeper ends by itself.
  for (const std::uint32_t pid : pids) ::kill(static_cast<pid_t>(pid), SIGKILL);
  EXPECT_EQ(::waitpid(keeper, nullptr, 0), keeper);
}

TEST_F(ChildJobTest, KilledKeeperTakesItsChildWithItWhereverTheChildIs) {
  // The child at its gate, and the child running its image. A process that left the child's
  // session is the keeper's by adoption, not its child: it is handed to the next reaper up.
  ScopedSubreaper reaper;
  for (const bool gate_opened : {false, true}) {
    SCOPED_TRACE(gate_opened ? "running" : "at the gate");
    auto pipe = make_pipe();
    ASSERT_TRUE(pipe);
    report_ = std::move(pipe->read);
    ChildSpec spec;
    spec.executable = "/bin/sh";
    spec.arguments = {"sh", "-c", kTreeScript};
    spec.environment = {"PATH=/usr/bin:/bin", "REPORT_FD=" + std::to_string(pipe->write.get())};
    spec.working_directory = dir_.path().native();
    spec.inherited_fd = pipe->write.get();
    auto child = start_suspended_child(spec);
    ASSERT_TRUE(child) << child.error().text();
    pipe->write.reset();
    std::vector<std::uint32_t> pids = {child->pid};
    if (gate_opened) {
      ASSERT_TRUE(child->gate.open());
      pids = read_reported_pids(report_.get(), 2);
      ASSERT_EQ(pids.size(), 2u);
      ASSERT_EQ(pids[0], child->pid);
    }
    const auto keeper = static_cast<pid_t>(parent_of(child->pid));
    ASSERT_TRUE(eventually([&] { return !gate_opened || parent_of(pids[1]) == keeper; }));
    EXPECT_FALSE(child->job.keeper_ended());

    ASSERT_EQ(::kill(keeper, SIGKILL), 0);
    EXPECT_TRUE(eventually([&] { return child->job.keeper_ended(); }));
    EXPECT_TRUE(eventually([&] { return gone(pids[0]); }));
    if (gate_opened) {
      EXPECT_FALSE(gone(pids[1]));
      EXPECT_TRUE(eventually([&] { return parent_of(pids[1]) == ::getpid(); }));
      ::kill(static_cast<pid_t>(pids[1]), SIGKILL);
    }
    EXPECT_TRUE(pipe_writers_gone(report_.get()));
    // Dropping a job whose keeper is gone neither waits nor fails.
    const auto before = std::chrono::steady_clock::now();
    { SuspendedChild dropped = std::move(*child); }
    EXPECT_LT(std::chrono::steady_clock::now() - before, kJobEndWait);
    ScopedSubreaper::reap_all();
  }
}

TEST_F(ChildJobTest, DropOfAJobWhoseKeeperCannotFinishReturnsInTime) {
  SuspendedChild child = start_tree();
  const auto keeper = static_cast<pid_t>(parent_of(child.pid));
  ASSERT_EQ(::kill(keeper, SIGSTOP), 0);
  const auto before = std::chrono::steady_clock::now();
  { SuspendedChild dropped = std::move(child); }
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, kJobEndWait - std::chrono::milliseconds(50));
  EXPECT_LT(waited, kJobEndWait + std::chrono::seconds(1));
  EXPECT_FALSE(gone(pids_[0]));

  // Let go on again, the keeper still ends the job it was told to end.
  ASSERT_EQ(::kill(keeper, SIGCONT), 0);
  EXPECT_TRUE(pipe_writers_gone(report_.get()));
  EXPECT_EQ(::waitpid(keeper, nullptr, 0), keeper);
}

TEST_F(ChildJobTest, FailingCallsOfTheOwnerGiveTheirTexts) {
  // A release that cannot be told leaves the job killing on drop.
  {
    SuspendedChild child = start_tree();
    ScopedFault fault(Op::write, 1, EPIPE);
    auto released = child.job.release();
    ASSERT_FALSE(released);
    EXPECT_EQ(released.error().text(), "Broken pipe (os error 32)");
  }
  EXPECT_TRUE(pipe_writers_gone(report_.get()));

  // A drop that cannot reap its keeper still ends the job; the keeper waits for a later reap.
  {
    SuspendedChild child = start_tree();
    ScopedFault fault(Op::wait, 1, EIO);
    SuspendedChild dropped = std::move(child);
  }
  EXPECT_TRUE(pipe_writers_gone(report_.get()));
  ScopedSubreaper::reap_all();
}

}  // namespace
}  // namespace kq::platform
