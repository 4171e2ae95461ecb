/*
 * Checks process identities, a process id paired with a creation time, and the lookups that decide
 * whether the process so named still runs. The tests use real processes: this one, a thread of it,
 * and forked children held on a pipe so that each test chooses when they exit and when they are
 * reaped. An identity is recorded while its process lives and looked up again after that process
 * has changed state. Injected faults cover system calls that fail.
 */
#include "kq/release/runtime/process_custody.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "kq/platform/fault.h"
#include "kq/release/runtime/custody_test_support.h"

namespace kq::release::runtime {
namespace {

using platform::Op;
using platform::testing::ScopedFault;
using testing::eventually;

// A forked child that waits until its pipe closes, then exits without being reaped.
class BlockedChild {
 public:
  // The child closes its copy of the write end, as its read would otherwise never see end of file
  // when the parent closes release_.
  BlockedChild() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[1]);
      char byte;
      (void)!::read(fds[0], &byte, 1);
      ::_exit(0);
    }
    ::close(fds[0]);
    release_ = fds[1];
  }
  // The pipe is closed before the wait, which would otherwise block on a child still reading.
  // After reap() pid_ is -1, so no second wait is made.
  ~BlockedChild() {
    let_exit();
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
  void let_exit() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
  }
  // Waits (bounded) until the child has exited but is not reaped.
  bool zombie() const {
    return eventually([&] {
      std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), {});
      // The state letter follows the parenthesised name, which may itself contain ')', hence the
      // search from the end. In "42 (a) b) Z" the last ')' is at 8 and the state at 10.
      const std::size_t close = text.rfind(')');
      return close != std::string::npos && text.compare(close + 2, 1, "Z") == 0;
    });
  }
  // Blocks until the child exits, so let_exit() has to come first.
  void reap() {
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

TEST(ProcessIdentity, NamesThisProcessAndAChildExactly) {
  auto self = current_process_identity();
  ASSERT_TRUE(self) << self.error().text();
  EXPECT_EQ(self->pid, static_cast<std::uint32_t>(::getpid()));
  EXPECT_NE(self->created, 0u);
  EXPECT_EQ(current_process_identity().value(), *self);

  BlockedChild child;
  ASSERT_GT(child.pid(), 0u);
  auto other = process_identity_of(child.pid());
  ASSERT_TRUE(other) << other.error().text();
  EXPECT_EQ(other->pid, child.pid());
  // Processes started within one clock tick may share a creation time; the id tells them apart.
  EXPECT_NE(other->created, 0u);
  EXPECT_EQ(process_identity_of(child.pid()).value(), *other);
}

TEST(FindLiveProcess, AnswersForEachKindOfIdentity) {
  const ProcessIdentity self = current_process_identity().value();
  BlockedChild reaped;
  // Recorded before the child is reaped, while its id still names it.
  const ProcessIdentity ended = process_identity_of(reaped.pid()).value();
  reaped.let_exit();
  reaped.reap();

  // Process and thread ids share one space: a recorded id may come back as a thread's.
  std::atomic<pid_t> thread_id{0};
  // The jthread requests stop and joins when destroyed, so an assertion that returns early still
  // ends the thread. thread_id is declared first and so outlives it.
  std::jthread thread([&](std::stop_token stop) {
    thread_id = ::gettid();
    while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  ASSERT_TRUE(eventually([&] { return thread_id.load() != 0; }));

  struct Case {
    const char* what;
    ProcessIdentity identity;
    bool live;
  };
  // INT_MAX + 7 is 2147483654, which fits the unsigned field but no signed 32-bit process id. The
  // creation time 1 is merely non-zero, so these cases pass the shape check tested below.
  const Case cases[] = {
      {"this process", self, true},
      {"an id that now names a thread", {static_cast<std::uint32_t>(thread_id.load()), 1}, false},
      {"its id reused by a process created at another time", {self.pid, self.created + 1}, false},
      {"an ended and reaped process", ended, false},
      {"an id beyond any process id", {static_cast<std::uint32_t>(INT_MAX) + 7u, 1}, false},
  };
  for (const Case& c : cases) {
    auto presence = find_live_process(c.identity);
    ASSERT_TRUE(presence) << c.what << ": " << presence.error().text();
    ASSERT_EQ(std::holds_alternative<Live>(*presence), c.live) << c.what;
    if (c.live) {
      const Live& live = std::get<Live>(*presence);
      EXPECT_EQ(live.identity, c.identity);
      EXPECT_EQ(live.process.pid(), c.identity.pid);
      EXPECT_FALSE(live.process.has_exited().value());
    }
    EXPECT_EQ(ensure_prior_process_gone(c.identity).has_value(), !c.live) << c.what;
  }
  auto refused = ensure_prior_process_gone(self);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "exact prior process is still live");

  // A zero in either field is an error, not an answer of Gone.
  for (const ProcessIdentity bad : {ProcessIdentity{0, 5}, ProcessIdentity{self.pid, 0}}) {
    auto shape = find_live_process(bad);
    ASSERT_FALSE(shape);
    EXPECT_EQ(shape.error().text(), "process identity shape");
  }
}

TEST(FindLiveProcess, ExitedButUnreapedProcessIsGone) {
  BlockedChild child;
  const ProcessIdentity identity = process_identity_of(child.pid()).value();
  ASSERT_TRUE(std::holds_alternative<Live>(find_live_process(identity).value()));
  child.let_exit();
  // Exit is asynchronous: without this wait the lookup could still find the child running.
  ASSERT_TRUE(child.zombie());
  auto presence = find_live_process(identity);
  ASSERT_TRUE(presence) << presence.error().text();
  EXPECT_TRUE(std::holds_alternative<Gone>(*presence));
}

TEST(FindLiveProcess, FailingCallsGiveTheirTexts) {
  const ProcessIdentity self = current_process_identity().value();
  struct Case {
    Op op;
    std::string text;
  };
  const Case cases[] = {
      {Op::open, "process custody unknown"},
      {Op::wait, "process custody unknown"},
      // The creation time of a process that still runs cannot be read.
      {Op::proc, "Input/output error (os error 5)"},
  };
  for (const Case& c : cases) {
    // The fault is scoped to one iteration, so the cases do not affect each other.
    ScopedFault fault(c.op, 1, EIO);
    auto presence = find_live_process(self);
    ASSERT_FALSE(presence) << static_cast<int>(c.op);
    EXPECT_EQ(presence.error().text(), c.text);
    EXPECT_FALSE(ensure_prior_process_gone(self));
  }
}

}  // namespace
}  // namespace kq::release::runtime
