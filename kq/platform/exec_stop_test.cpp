#include "kq/platform/exec_stop.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kq/platform/child_pipe.h"
#include "kq/platform/child_process.h"
#include "kq/platform/fault.h"
#include "kq/platform/process_identity.h"
#include "kq/platform/process_namespace_test_support.h"
#include "kq/platform/process_tree_test_support.h"
#include "kq/platform/temp_dir.h"
#include "kq/platform/tracing_refusal_test_support.h"

namespace kq::platform {
namespace {

using namespace testing;

// A shell at its gate whose first deed is to leave a marker file in its directory.
class ShellAtGate : public ::testing::Test {
 protected:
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

  bool ran() const { return std::filesystem::exists(dir_ / "marker"); }
  bool ended() const { return child_->process.has_exited().value_or(false); }

  TempDir dir_;
  std::optional<SuspendedChild> child_;
};

// The shell, watched from its gate on.
class ExecStopTest : public ShellAtGate {
 protected:
  void SetUp() override {
    start_at_gate();
    auto stop = ExecStop::watch(child_->pid);
    ASSERT_TRUE(stop) << stop.error().text();
    ASSERT_TRUE(stop->has_value()) << "tracing refused here";
    stop_.emplace(std::move(**stop));
  }
  void TearDown() override {
    stop_.reset();
    child_.reset();
    // Nothing of the job is left to this process, traced or not.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG | __WALL), -1);
  }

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

// Whether this thread may trace every process of its user namespace, as a holder of
// CAP_SYS_PTRACE among its effective capabilities may; kept in its permitted ones, it can be
// taken up again. Whether the capability is now as asked.
bool set_trace_capability(bool held) {
  __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  const unsigned bit = 1u << CAP_SYS_PTRACE;
  if (held && (data[0].permitted & bit) == 0) return false;
  data[0].effective = held ? data[0].effective | bit : data[0].effective & ~bit;
  return ::syscall(SYS_capset, &header, data) == 0;
}

// A refused attach, in a PID and mount namespace of the test's own where the kernel's Yama
// setting is the test's to write: what the refusal is taken for follows the error and this
// process's own state alone, whoever is seen to hold the child.
TEST_F(ShellAtGate, RefusedAttachIsTheSystemsOnlyWhereTheErrorOrThisProcessSaysSo) {
  constexpr const char* kNoYama = nullptr;
  const std::filesystem::path kYama = "/proc/sys/kernel/yama";
  const std::string traced = "child traced by another process";
  struct Case {
    int err;              // the attach's error
    const char* yama;     // the content of Yama's ptrace_scope, or no Yama
    bool may_trace_any;   // CAP_SYS_PTRACE among this process's effective capabilities
    std::string text;     // empty: refused by the system, no error
  };
  const Case cases[] = {
      {EACCES, kNoYama, true, ""},  // a security module
      {ENOSYS, kNoYama, true, ""},  // a sandbox without the call
      {EACCES, "1", true, ""},
      // The EPERM of a tracer that holds the child, unseen (one in an outer PID namespace, or
      // one that let go since), unless Yama refuses this process on its own.
      {EPERM, kNoYama, true, traced},
      {EPERM, "0", true, traced},
      {EPERM, "1\n", true, traced},  // a parent may trace its descendants
      {EPERM, "2\n", true, traced},  // a holder of CAP_SYS_PTRACE may trace anyone
      {EPERM, "2\n", false, ""},
      {EPERM, "3\n", true, ""},      // nobody may
      {EPERM, "3\n", false, ""},
      {EPERM, "three\n", true, "Invalid argument (os error 22)"},
      {EPERM, "", true, "Invalid argument (os error 22)"},
      {ESRCH, kNoYama, true, "No such process (os error 3)"},
      {EIO, "3\n", true, "Input/output error (os error 5)"},
  };
  const auto watch_refused = [&](const Case& c) {
    SCOPED_TRACE(std::to_string(c.err) + ", Yama " + (c.yama ? c.yama : "absent") +
                 (c.may_trace_any ? "" : ", without CAP_SYS_PTRACE"));
    std::error_code ec;
    std::filesystem::remove_all(kYama, ec);
    if (c.yama != nullptr) {
      ASSERT_TRUE(std::filesystem::create_directory(kYama, ec)) << ec.message();
      std::ofstream(kYama / "ptrace_scope") << c.yama;
    }
    ASSERT_TRUE(set_trace_capability(c.may_trace_any));
    const ScopedFault refused(Op::trace, 1, c.err);
    auto stop = ExecStop::watch(child_->pid);
    ASSERT_TRUE(set_trace_capability(true));
    if (c.text.empty()) {
      ASSERT_TRUE(stop) << stop.error().text();
      EXPECT_FALSE(stop->has_value());
    } else {
      ASSERT_FALSE(stop);
      EXPECT_EQ(stop.error().text(), c.text);
    }
  };
  const bool own = platform::testing::run_in_own_pid_namespace([&] {
    // Yama's setting as the test writes it, seen by this namespace alone.
    ASSERT_EQ(::mount("tmpfs", "/proc/sys/kernel", "tmpfs", 0, nullptr), 0) << errno;
    start_at_gate();
    for (const Case& c : cases) watch_refused(c);
    // Neither a Yama setting that cannot be read nor the status of a child whose attach was
    // refused, when unreadable, counts as a refusal: the read's failure is the answer.
    std::error_code ec;
    std::filesystem::remove_all(kYama, ec);
    ASSERT_TRUE(std::filesystem::create_directories(kYama / "ptrace_scope", ec)) << ec.message();
    {
      const ScopedFault refused(Op::trace, 1, EPERM);
      auto stop = ExecStop::watch(child_->pid);
      ASSERT_FALSE(stop);
      EXPECT_EQ(stop.error().text(), "Is a directory (os error 21)");
    }
    {
      ScopedFault refused(Op::trace, 1, EPERM);
      arm(Op::proc, 1, EACCES);
      auto stop = ExecStop::watch(child_->pid);
      ASSERT_FALSE(stop);
      EXPECT_EQ(stop.error().text(), "Permission denied (os error 13)");
    }
    // Refused, the child was never traced, nor let run.
    EXPECT_FALSE(ran());
    EXPECT_FALSE(ended());
  });
  if (!own) GTEST_SKIP() << "no PID and mount namespace of the test's own here";
}

// Seccomp filters of this process's own, made for real: only a filter that refuses the attach
// whatever its target makes a refusal the system's. Under one that lets tracing through, the
// EPERM of a tracer outside the PID namespace (nobody, seen from in there) is not the filter's;
// under one that refuses tracing of some targets only, an EPERM cannot be told from a tracer's.
// Each filter is made in a process of its own: it cannot be taken back.
TEST_F(ShellAtGate, RefusalIsAFiltersOnlyWhereTheFilterRefusesTheAttachItself) {
  using Rules = std::vector<CallRefusal>;
  enum class Road {
    stop,     // watched: the child is stopped after its exec, before its first instruction
    no_stop,  // refused by the system: the child runs from its exec on
    ended,    // "child traced by another process": the caller ends it, and nothing of it runs
  };
  struct Case {
    std::string what;
    std::function<Rules(std::uint32_t child)> filter;
    bool seized_outside;  // a tracer outside the PID namespace holds the child first
    Road road;
  };
  const auto everywhere = [](long call, int err) {
    return [=](std::uint32_t) { return Rules{{.call = call, .err = err}}; };
  };
  const Case cases[] = {
      {"acct refused", everywhere(SYS_acct, EPERM), false, Road::stop},
      {"acct refused, the child held from outside", everywhere(SYS_acct, EPERM), true, Road::ended},
      {"tracing refused with EPERM", everywhere(SYS_ptrace, EPERM), false, Road::no_stop},
      {"tracing refused with EACCES", everywhere(SYS_ptrace, EACCES), false, Road::no_stop},
      {"tracing refused with ENOSYS", everywhere(SYS_ptrace, ENOSYS), false, Road::no_stop},
      {"tracing of every id a process can have refused",
       [](std::uint32_t) { return Rules{{.err = EPERM, .last_target = kPidMaxLimit - 1}}; },
       false, Road::ended},
      {"tracing of the child alone refused",
       [](std::uint32_t child) {
         return Rules{{.err = EPERM, .first_target = child, .last_target = child}};
       },
       false, Road::ended},
      {"tracing of the child refused with EPERM, of any other with EACCES",
       [](std::uint32_t child) {
         return Rules{{.err = EPERM, .first_target = child, .last_target = child},
                      {.err = EACCES}};
       },
       false, Road::ended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_ / "marker");
    std::optional<OuterTracer> outside;
    if (c.seized_outside) outside.emplace();
    const bool own = run_in_own_pid_namespace([&] {
      start_at_gate();
      if (outside) {
        ASSERT_TRUE(outside->seize(static_cast<pid_t>(child_->pid)));
      }
      ASSERT_TRUE(refuse_calls(c.filter(child_->pid))) << errno;
      auto stop = ExecStop::watch(child_->pid);
      if (c.road == Road::ended) {
        ASSERT_FALSE(stop) << "started a child that may be another process's";
        EXPECT_EQ(stop.error().text(), "child traced by another process");
        EXPECT_FALSE(ran());
        EXPECT_FALSE(ended());
        return;
      }
      ASSERT_TRUE(stop) << stop.error().text();
      ASSERT_EQ(stop->has_value(), c.road == Road::stop);
      if (c.road == Road::stop) {
        ASSERT_TRUE(child_->gate.open(**stop));
        EXPECT_EQ(state_of(child_->pid), 't');
        EXPECT_FALSE(ran());
        ASSERT_TRUE((*stop)->release());
      } else {
        ASSERT_TRUE(child_->gate.open());
      }
      EXPECT_TRUE(eventually([&] { return ran(); }));
    });
    if (!own) GTEST_SKIP() << "no PID namespace of the test's own here";
  }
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
  // nobody traces the child, as where the system refuses tracing. Nothing of this process's own
  // refuses it tracing, so the refusal was somebody else's, and the child must not run.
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
