#include "kq/platform/exec_stop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "kq/platform/child_pipe.h"
#include "kq/platform/child_process.h"
#include "kq/platform/fault.h"
#include "kq/platform/process_identity.h"
#include "kq/platform/process_tree_test_support.h"
#include "kq/platform/temp_dir.h"

namespace kq::platform {
namespace {

using namespace testing;

// A shell at its gate whose first deed is to leave a marker file in its directory.
class ExecStopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_at_gate();
    auto stop = ExecStop::watch(child_->pid);
    ASSERT_TRUE(stop) << stop.error().text();
    ASSERT_TRUE(stop->has_value()) << "tracing refused here";
    stop_.emplace(std::move(**stop));
  }

  void start_at_gate() {
    ASSERT_FALSE(dir_.path().empty());
    auto pipe = make_pipe();
    ASSERT_TRUE(pipe);
    const UniqueFd shell(::open("/bin/sh", O_RDONLY | O_CLOEXEC));
    const UniqueFd directory(::open(dir_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ChildSpec spec;
    spec.image = shell.get();
    spec.arguments = {"sh", "-c", "echo ran >marker; exec sleep 60"};
    spec.environment = {"PATH=/usr/bin:/bin"};
    spec.working_directory = directory.get();
    spec.inherited_fd = pipe->write.get();
    auto child = start_suspended_child(spec);
    ASSERT_TRUE(child) << child.error().text();
    child_.emplace(std::move(*child));
  }
  void TearDown() override {
    stop_.reset();
    child_.reset();
    // Nothing of the job is left to this process, traced or not.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG | __WALL), -1);
  }

  bool ran() const { return std::filesystem::exists(dir_ / "marker"); }
  bool ended() const { return child_->process.has_exited().value_or(false); }

  TempDir dir_;
  std::optional<SuspendedChild> child_;
  std::optional<ExecStop> stop_;
};

TEST_F(ExecStopTest, ChildStopsAfterItsExecBeforeItsFirstInstructionKeepingItsIdentity) {
  const auto before = process_identity_of(child_->pid);
  ASSERT_TRUE(before);
  ASSERT_TRUE(child_->gate.open(*stop_));
  // The new image is in place and none of it has run.
  EXPECT_EQ(state_of(child_->pid), 't');
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(child_->pid) + "/exe"),
            std::filesystem::canonical("/bin/sh"));
  EXPECT_FALSE(ran());
  const auto after = process_identity_of(child_->pid);
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, *before);
  auto again = stop_->wait_for_exec();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, ExecStop::Exec::stopped);

  ASSERT_TRUE(stop_->release());
  EXPECT_TRUE(eventually([&] { return ran(); }));
  EXPECT_FALSE(ended());
}

TEST_F(ExecStopTest, ChildHeldAtItsExecNeverRunsOnceLetGoOf) {
  struct Case {
    std::string what;
    bool killed_first;  // killed from elsewhere while stopped, then released
  };
  const Case cases[] = {{"dropped", false}, {"killed, then released", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!stop_) SetUp();
    ASSERT_TRUE(child_->gate.open(*stop_));
    if (c.killed_first) {
      ASSERT_TRUE(child_->process.send_signal(SIGKILL));
      ASSERT_TRUE(stop_->release());
    }
    stop_.reset();
    EXPECT_TRUE(eventually([&] { return ended(); }));
    EXPECT_FALSE(ran());
    child_.reset();
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG | __WALL), -1);
  }
}

TEST_F(ExecStopTest, SignalAtTheGateIsDeliveredAsUntraced) {
  // Received while it waits at its gate, SIGTERM ends the child as it would untraced: it stops
  // for its tracer, which passes the signal on rather than letting it go on to its exec.
  // (The gate then tells how the child ended as its socket saw it: killed with the word to go
  // unread, it was reset.)
  ASSERT_TRUE(child_->process.send_signal(SIGTERM));
  const Status opened = child_->gate.open(*stop_);
  if (!opened) {
    EXPECT_EQ(opened.error().text(), "Connection reset by peer (os error 104)");
  }
  auto exec = stop_->wait_for_exec();
  ASSERT_TRUE(exec) << exec.error().text();
  EXPECT_EQ(*exec, ExecStop::Exec::ended);
  EXPECT_TRUE(ended());
  EXPECT_FALSE(ran());
  EXPECT_TRUE(stop_->release());
}

TEST_F(ExecStopTest, StopSignalAtTheGateHoldsTheChildUntilItIsContinued) {
  // Stopped at its gate, as a watcher may stop it, the child stays stopped while traced, and
  // once continued goes on to its exec, where it stops again before its first instruction.
  ASSERT_TRUE(child_->process.send_signal(SIGSTOP));
  constexpr auto kHeld = std::chrono::milliseconds(200);
  const auto began = std::chrono::steady_clock::now();
  std::thread continuer([&] {
    std::this_thread::sleep_for(kHeld);
    EXPECT_TRUE(child_->process.send_signal(SIGCONT));
  });
  const Status opened = child_->gate.open(*stop_);
  const auto took = std::chrono::steady_clock::now() - began;
  continuer.join();
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_GE(took, kHeld);
  auto exec = stop_->wait_for_exec();
  ASSERT_TRUE(exec) << exec.error().text();
  EXPECT_EQ(*exec, ExecStop::Exec::stopped);
  EXPECT_FALSE(ran());
  ASSERT_TRUE(stop_->release());
  EXPECT_TRUE(eventually([&] { return ran(); }));
}

TEST_F(ExecStopTest, FailingWaitLeavesTheChildHeldUntilTheDropEndsIt) {
  {
    const ScopedFault broken(Op::wait, 1, EIO);
    const Status opened = child_->gate.open(*stop_);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text(), "Input/output error (os error 5)");
  }
  stop_.reset();
  EXPECT_TRUE(eventually([&] { return ended(); }));
  EXPECT_FALSE(ran());
}

TEST(ExecStopWatch, RefusedTracingIsNoErrorAndOtherFailuresGiveTheirTexts) {
  // The injected failures come before any process is traced, so this process's own id serves:
  // after a refusal, nobody traces it but, perhaps, the tracer of this very thread.
  const auto self = static_cast<std::uint32_t>(::getpid());
  struct Case {
    int err;
    std::string text;  // empty: refused tracing, no error
  };
  const Case cases[] = {
      {EPERM, ""},  // a ptrace policy, a seccomp filter
      {EACCES, ""},  // a security module
      {ENOSYS, ""},  // a sandbox without the call
      {ESRCH, "No such process (os error 3)"},
      {EIO, "Input/output error (os error 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // A system that refuses tracing refuses every attach, the probe's too.
    const ScopedFault refused(Op::trace, c.text.empty() ? 0 : 1, c.err);
    auto stop = ExecStop::watch(self);
    if (c.text.empty()) {
      ASSERT_TRUE(stop) << stop.error().text();
      EXPECT_FALSE(stop->has_value());
    } else {
      ASSERT_FALSE(stop);
      EXPECT_EQ(stop.error().text(), c.text);
    }
  }
  // A refusal whose tracer cannot be read is no refusal: the look's failure is the answer.
  {
    ScopedFault refused(Op::trace, 1, EPERM);
    arm(Op::proc, 1, EACCES);
    auto stop = ExecStop::watch(self);
    ASSERT_FALSE(stop);
    EXPECT_EQ(stop.error().text(), "Permission denied (os error 13)");
  }
  // Refused once, where a child of this process may be traced all the same: somebody else held
  // it then. And a probe that cannot be forked leaves the question open: its failure is the
  // answer.
  {
    ScopedFault refused(Op::trace, 1, EPERM);
    auto stop = ExecStop::watch(self);
    ASSERT_FALSE(stop);
    EXPECT_EQ(stop.error().text(), "child traced by another process");
  }
  ScopedFault refused(Op::trace, 0, EPERM);
  arm(Op::fork, 1, EAGAIN);
  auto stop = ExecStop::watch(self);
  ASSERT_FALSE(stop);
  EXPECT_EQ(stop.error().text(), "Resource temporarily unavailable (os error 11)");
}

TEST_F(ExecStopTest, ChildThatAnotherProcessTracesIsNoRefusal) {
  // Seized at its gate by another process first, the child is refused to this one with the
  // EPERM of a system that refuses tracing; it must not pass for one.
  stop_.reset();
  child_.reset();
  start_at_gate();
  const OtherTracer other(static_cast<pid_t>(child_->pid));
  ASSERT_TRUE(other.seized());
  auto stop = ExecStop::watch(child_->pid);
  ASSERT_FALSE(stop) << "watched a child that another process traces";
  EXPECT_EQ(stop.error().text(), "child traced by another process");
  EXPECT_FALSE(ran());
  EXPECT_FALSE(ended());
}

TEST_F(ExecStopTest, ChildThatAnotherProcessTracedAndLetGoIsNoRefusal) {
  // Seized first, and let go again once this process's attach was refused: by the time it looks,
  // nobody traces the child, as where the system refuses tracing. The system does not, so the
  // refusal was the other tracer's, and the child must not run.
  stop_.reset();
  child_.reset();
  start_at_gate();
  std::optional<OtherTracer> other;
  bool let_go = false;
  arm_action(Op::trace, 1, [&] {
    other.emplace(static_cast<pid_t>(child_->pid));
    EXPECT_TRUE(other->seized());
  });
  // Its tracer's end lets the child go before the look at who traces it.
  arm_action(Op::proc, 1, [&] {
    other.reset();
    let_go = true;
  });
  auto stop = ExecStop::watch(child_->pid);
  disarm_all();
  ASSERT_TRUE(let_go) << "the refused attach was not followed by a look at its tracer";
  ASSERT_FALSE(stop) << "watched a child that another process traced";
  EXPECT_EQ(stop.error().text(), "child traced by another process");
  EXPECT_FALSE(ran());
  EXPECT_FALSE(ended());
}

}  // namespace
}  // namespace kq::platform
