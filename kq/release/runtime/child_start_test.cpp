#include "kq/release/runtime/child_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "kq/platform/child_pipe.h"
#include "kq/platform/elf_image_test_support.h"
#include "kq/platform/fault.h"
#include "kq/platform/process_tree_test_support.h"
#include "kq/platform/temp_dir.h"
#include "kq/release/runtime/custody_test_support.h"
#include "kq/release/runtime/readiness_ack.h"

namespace kq::release::runtime {
namespace {

using namespace testing;
using platform::Op;
using platform::testing::ScopedFault;
using platform::testing::state_of;
using platform::testing::TempDir;

TEST(QuoteArgument, InvertsTheBackslashRulesOfCommandLineSplitting) {
  struct Case {
    std::string argument;
    std::string quoted;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"two words", R"("two words")"},
      {R"(C:\Program Files\Velquor\)", R"("C:\Program Files\Velquor\\")"},
      {R"(ends\\)", R"("ends\\\\")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(a\\"b)", R"("a\\\\\"b")"},
      {R"(a\b\\c)", R"("a\b\\c")"},
      {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
  };
  for (const Case& c : cases) {
    auto quoted = quote_argument(c.argument);
    ASSERT_TRUE(quoted) << c.argument;
    EXPECT_EQ(*quoted, c.quoted) << c.argument;
  }
  auto nul = quote_argument(std::string("a\0b", 3));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().text(), "process argument NUL");
}

TEST(ChildEnvironment, KeepsOnlyWhitelistedVariablesInNameOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> process;
    ChildEnvironment extra;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> all = {"XDG_RUNTIME_DIR=/run/user/1",
                                        "TMPDIR=/tmp/u",
                                        "HOME=/home/u",
                                        "DISPLAY=:0",
                                        "XDG_DATA_HOME=/d",
                                        "XDG_CONFIG_HOME=/c",
                                        "XDG_CACHE_HOME=/k",
                                        "XDG_STATE_HOME=/s",
                                        "WAYLAND_DISPLAY=wayland-0",
                                        "PATH=/opt/evil:/usr/bin",
                                        "LD_PRELOAD=/x.so",
                                        "SystemRoot=/sr",
                                        "USER=u"};
  const Case cases[] = {
      {"all of them, nothing else",
       all,
       {},
       {"DISPLAY=:0", "HOME=/home/u", "PATH=/usr/bin:/bin", "TMPDIR=/tmp/u",
        "VELQUOR_RELEASE_READY_HANDLE=7", "WAYLAND_DISPLAY=wayland-0", "XDG_CACHE_HOME=/k",
        "XDG_CONFIG_HOME=/c", "XDG_DATA_HOME=/d", "XDG_RUNTIME_DIR=/run/user/1",
        "XDG_STATE_HOME=/s"}},
      {"names match exactly; the first entry of a name counts",
       {"home=/h", "Display=:1", "TMPDIR=/first", "TMPDIR=/second"},
       {},
       {"PATH=/usr/bin:/bin", "TMPDIR=/first", "VELQUOR_RELEASE_READY_HANDLE=7"}},
      {"an unset or non-UTF-8 variable is left out",
       {"HOME=/h\xFF", "TMPDIR=/ok"},
       {},
       {"PATH=/usr/bin:/bin", "TMPDIR=/ok", "VELQUOR_RELEASE_READY_HANDLE=7"}},
      {"extra entries are added and replace PATH; the handle always wins",
       {"TMPDIR=/t"},
       {{"PATH", "/custom"}, {"VELQUOR_RELEASE_READY_HANDLE", "99"}, {"A_HOOK", "1"}},
       {"A_HOOK=1", "PATH=/custom", "TMPDIR=/t", "VELQUOR_RELEASE_READY_HANDLE=7"}},
      {"names sort bytewise: upper case before lower case",
       {},
       {{"b", "1"}, {"B", "2"}, {"_", "3"}},
       {"B=2", "PATH=/usr/bin:/bin", "VELQUOR_RELEASE_READY_HANDLE=7", "_=3", "b=1"}},
  };
  for (const Case& c : cases) {
    auto block = child_environment(c.process, c.extra, 7);
    ASSERT_TRUE(block) << c.what << ": " << block.error().text();
    EXPECT_EQ(*block, c.expected) << c.what;
  }
}

TEST(ChildEnvironment, RefusesNamesAndValuesOutsideTheGrammar) {
  const ChildEnvironment bad[] = {
      {{"A=B", "1"}},
      {{std::string("A\0B", 3), "1"}},
      {{"A", std::string("x\0y", 3)}},
  };
  for (const ChildEnvironment& extra : bad) {
    auto block = child_environment({}, extra, 7);
    ASSERT_FALSE(block);
    EXPECT_EQ(block.error().text(), "child environment grammar");
  }
}

class SpawnChild : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    launcher_ = copy_launcher(dir_.path(), "releases/1-aa/stand-in-launcher").native();
  }
  void TearDown() override { EXPECT_TRUE(no_children_left()); }

  std::string report_path() const { return (dir_ / "report.txt").native(); }

  TempDir dir_;
  std::string launcher_;
};

TEST_F(SpawnChild, ResumedLauncherAcknowledgesWithItsOwnIdentity) {
  auto child = spawn_child(launcher_, launcher_args(), launcher_env());
  ASSERT_TRUE(child) << child.error().text();
  EXPECT_FALSE(child->resumed);
  EXPECT_NE(child->identity.pid, static_cast<std::uint32_t>(::getpid()));
  EXPECT_NE(child->identity.created, 0u);
  // Suspended: nothing runs before the resume.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto waiting = platform::pipe_bytes_available(child->ready_pipe.get());
  ASSERT_TRUE(waiting);
  EXPECT_EQ(*waiting, 0u);

  ASSERT_TRUE(resume_child(*child));
  EXPECT_TRUE(child->resumed);
  const std::vector<std::uint8_t> message = read_ready_pipe(*child);
  ASSERT_EQ(message.size(), kReadinessAckBytes);
  EXPECT_TRUE(check_readiness_ack(message, kAttempt, child->identity));

  auto again = resume_child(*child);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "child already resumed");
}

// This process's variables of the given names, put back as they were when the object goes.
class SavedVariables {
 public:
  explicit SavedVariables(std::vector<std::string> names) : names_(std::move(names)) {
    for (const std::string& name : names_) {
      const char* value = ::getenv(name.c_str());
      values_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~SavedVariables() {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (values_[i]) {
        ::setenv(names_[i].c_str(), values_[i]->c_str(), 1);
      } else {
        ::unsetenv(names_[i].c_str());
      }
    }
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::optional<std::string>> values_;
};

TEST_F(SpawnChild, ChildInheritsOnlyThePipeAndTheWhitelistedEnvironment) {
  std::vector<std::string> touched(std::begin(kWhitelistedVariables),
                                   std::end(kWhitelistedVariables));
  touched.insert(touched.end(), {"tmpdir", "KQ_SECRET_OF_THE_PARENT"});
  const SavedVariables saved(touched);
  // Variables of this process that must not reach the child, and whitelisted ones that must.
  for (std::string_view listed : kWhitelistedVariables) ::unsetenv(std::string(listed).c_str());
  ::setenv("TMPDIR", "/scratch", 1);
  ::setenv("tmpdir", "/other", 1);
  ::setenv("HOME", "/bad\xFF", 1);
  ::setenv("KQ_SECRET_OF_THE_PARENT", "1", 1);
  // A descriptor that any child would inherit unless its start closes it.
  const int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);

  auto child = spawn_child(launcher_, launcher_args(), launcher_env());
  ::close(stray);
  ASSERT_TRUE(child) << child.error().text();
  ASSERT_TRUE(resume_child(*child));
  ASSERT_EQ(read_ready_pipe(*child).size(), kReadinessAckBytes);

  // The handle number is in the environment, and it is the only descriptor above 2.
  std::string handle;
  const std::vector<std::string> environment = environment_of(child->identity.pid);
  for (const std::string& entry : environment) {
    if (entry.starts_with("VELQUOR_RELEASE_READY_HANDLE=")) handle = entry.substr(29);
  }
  ASSERT_FALSE(handle.empty());
  EXPECT_EQ(environment,
            (std::vector<std::string>{
                "PATH=/usr/bin:/bin", "TMPDIR=/scratch", "VELQUOR_LAUNCHER_LIFETIME_SECONDS=60",
                "VELQUOR_LAUNCHER_MODE=ready", "VELQUOR_RELEASE_READY_HANDLE=" + handle}));

  const std::filesystem::path fds = "/proc/" + std::to_string(child->identity.pid) + "/fd";
  std::set<std::string> numbers;
  for (const auto& entry : std::filesystem::directory_iterator(fds)) {
    const std::string number = entry.path().filename();
    numbers.insert(number);
    const std::string target = std::filesystem::read_symlink(entry.path());
    if (number == handle) {
      EXPECT_TRUE(target.starts_with("pipe:")) << target;
    } else {
      EXPECT_EQ(target, "/dev/null") << number;
    }
  }
  EXPECT_EQ(numbers, (std::set<std::string>{"0", "1", "2", handle}));
}

TEST_F(SpawnChild, AcknowledgementsThatMustBeRefused) {
  struct Case {
    std::string mode;
    std::string attempt;
  };
  const Case cases[] = {
      {"bad-magic", kAttempt},
      {"bad-attempt", kAttempt},
      {"bad-status", kAttempt},
      {"bad-pid", kAttempt},
      {"bad-created", kAttempt},
      // Upper-case digits in the id can never match the message's lower-case text.
      {"ready", "0123456789ABCDEF00112233445566FF"},
  };
  for (const Case& c : cases) {
    auto child = spawn_child(launcher_, launcher_args(c.attempt), launcher_env(c.mode));
    ASSERT_TRUE(child) << child.error().text();
    ASSERT_TRUE(resume_child(*child));
    const std::vector<std::uint8_t> message = read_ready_pipe(*child);
    ASSERT_EQ(message.size(), kReadinessAckBytes) << c.mode;
    auto checked = check_readiness_ack(message, c.attempt, child->identity);
    ASSERT_FALSE(checked) << c.mode;
    EXPECT_EQ(checked.error().text(), "readiness IPC identity");
  }
}

TEST_F(SpawnChild, ChildThatEndsBreaksThePipe) {
  auto child = spawn_child(launcher_, launcher_args(), launcher_env("exit-early"));
  ASSERT_TRUE(child);
  ASSERT_TRUE(resume_child(*child));
  EXPECT_TRUE(eventually([&] { return child->process.has_exited().value_or(false); }));
  // End of file rather than a blocking read.
  std::uint8_t byte = 0;
  auto n = platform::read_pipe(child->ready_pipe.get(), {&byte, 1});
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u);
}

// A launcher whose descendants try to leave its job: a child in the same group, a child in a
// session of its own, and a daemon (forked twice, in a session of its own, its parent gone).
// Each writes its id to the readiness pipe, which all of them inherit.
constexpr const char* kEscapingLauncher =
    "out=/proc/self/fd/$VELQUOR_RELEASE_READY_HANDLE\n"
    "sh -c 'echo $$ >/proc/self/fd/$VELQUOR_RELEASE_READY_HANDLE; exec sleep 60' &\n"
    "setsid sh -c 'echo $$ >/proc/self/fd/$VELQUOR_RELEASE_READY_HANDLE; exec sleep 60' &\n"
    "setsid -f sh -c 'echo $$ >/proc/self/fd/$VELQUOR_RELEASE_READY_HANDLE; exec sleep 60'\n"
    "echo $$ >\"$out\"\n"
    "exec sleep 60\n";

TEST_F(SpawnChild, DroppingTheJobEndsTheChildAndEverythingBelowIt) {
  const std::filesystem::path shell = copy_shell(dir_.path(), "releases/2-bb/launcher");
  auto child = spawn_child(shell.native(), std::vector<std::string>{"-c", kEscapingLauncher}, {});
  ASSERT_TRUE(child) << child.error().text();
  ASSERT_TRUE(resume_child(*child));
  const std::vector<std::uint32_t> pids =
      platform::testing::read_reported_pids(child->ready_pipe.get(), 4);
  ASSERT_EQ(pids.size(), 4u);
  const long session = platform::testing::session_of(child->identity.pid);
  // Each held while it runs below the job's keeper, a child of this test.
  const auto keeper = hold_keeper_of(child->identity.pid);
  ASSERT_TRUE(keeper);
  std::vector<platform::testing::OwnProcess> held;
  std::set<long> sessions;
  for (const std::uint32_t pid : pids) {
    auto process = platform::testing::OwnProcess::hold_descendant_of(pid, keeper->pid());
    ASSERT_TRUE(process) << pid;
    held.push_back(std::move(*process));
    sessions.insert(platform::testing::session_of(pid));
  }
  // The launcher and its plain child share one session; the other two have one each.
  EXPECT_EQ(sessions.size(), 3u);
  EXPECT_TRUE(sessions.contains(session));

  const int pipe = child->ready_pipe.release();
  { SpawnedChild dropped = std::move(*child); }
  for (const auto& process : held) EXPECT_TRUE(process.ended()) << process.pid();
  EXPECT_TRUE(platform::testing::pipe_writers_gone(pipe));
  ::close(pipe);
}

TEST_F(SpawnChild, ReleasedChildOutlivesItsHandles) {
  platform::testing::ScopedSubreaper reaper;
  auto child = spawn_child(launcher_, launcher_args(), launcher_env("silent"));
  ASSERT_TRUE(child);
  ASSERT_TRUE(resume_child(*child));
  ASSERT_TRUE(release_child_job(*child));
  const auto launcher = hold_in_own_job(child->identity.pid);
  ASSERT_TRUE(launcher);
  { SpawnedChild dropped = std::move(*child); }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(launcher->ended());
  EXPECT_TRUE(launcher->kill());
}

TEST_F(SpawnChild, KilledKeeperEndsTheChildAndItsCustody) {
  // The keeper killed before the child is resumed, and while it runs: the next step of the
  // start is refused with the job's own failure, and the child is gone.
  platform::testing::ScopedSubreaper reaper;
  for (const bool resumed : {false, true}) {
    SCOPED_TRACE(resumed ? "running" : "suspended");
    auto child = spawn_child(launcher_, launcher_args(), launcher_env("silent"));
    ASSERT_TRUE(child) << child.error().text();
    if (resumed) {
      ASSERT_TRUE(resume_child(*child));
    }
    EXPECT_TRUE(ensure_child_held(*child));
    const auto keeper = hold_keeper_of(child->identity.pid);
    ASSERT_TRUE(keeper);
    ASSERT_TRUE(keeper->kill());
    EXPECT_TRUE(eventually([&] { return child->process.has_exited().value_or(false); }));

    auto held = ensure_child_held(*child);
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().text(), "process custody unknown");
    auto next = resumed ? release_child_job(*child) : resume_child(*child);
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().text(), "process custody unknown");
    { SpawnedChild dropped = std::move(*child); }
    platform::testing::ScopedSubreaper::reap_all();
  }
}

// A stand-in for the bootstrap in a process of its own: it spawns the launcher in custody,
// resumes it when asked, reports the launcher's id and waits until it is told to end (without
// dropping anything) or killed.
class OwnerProcess {
 public:
  // With `hold_at_exec`, the owner resumes its child and reports it from within the image's
  // proof, where it stays: the child waits stopped at its exec until the owner ends.
  OwnerProcess(const std::string& launcher, const ChildEnvironment& env, bool resume,
               bool hold_at_exec = false) {
    int to_test[2], go[2];
    if (::pipe(to_test) != 0 || ::pipe(go) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only the test holds the other ends, so neither side waits for a peer that is gone.
      ::close(to_test[0]);
      ::close(go[1]);
      auto child = spawn_child(launcher, launcher_args(), env);
      const auto hold = [&]() -> Status {
        const std::uint32_t held = child->identity.pid;
        (void)!::write(to_test[1], &held, sizeof held);
        char byte = 0;
        (void)!::read(go[0], &byte, 1);
        ::_exit(0);
      };
      const bool started =
          child && (!resume || resume_child(*child, hold_at_exec ? ImageProof(hold) : ImageProof{}));
      const std::uint32_t spawned = started ? child->identity.pid : 0;
      (void)!::write(to_test[1], &spawned, sizeof spawned);
      char byte = 0;
      (void)!::read(go[0], &byte, 1);
      ::_exit(0);  // ends without dropping anything
    }
    ::close(to_test[1]);
    ::close(go[0]);
    go_ = go[1];
    if (pid_ > 0 && ::read(to_test[0], &child_pid_, sizeof child_pid_) != sizeof child_pid_) {
      child_pid_ = 0;
    }
    ::close(to_test[0]);
  }
  ~OwnerProcess() {
    end(SIGKILL);
    if (go_ >= 0) ::close(go_);
  }
  OwnerProcess(const OwnerProcess&) = delete;
  OwnerProcess& operator=(const OwnerProcess&) = delete;

  std::uint32_t child_pid() const { return child_pid_; }
  // The owner's id: its own until it is reaped by end().
  pid_t pid() const { return pid_; }

  // Ends the owner: by `signal`, or by its own exit when `signal` is 0; reaps it.
  void end(int signal) {
    if (pid_ <= 0) return;
    if (signal != 0) {
      ::kill(pid_, signal);
    } else {
      (void)!::write(go_, "x", 1);
    }
    ::waitpid(std::exchange(pid_, -1), nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  std::uint32_t child_pid_ = 0;
};

TEST_F(SpawnChild, KilledOwnerEndsItsLauncherStoppedAtItsExecBeforeItRuns) {
  // The job's keeper is handed to this process when the owner dies, so it can be reaped.
  platform::testing::ScopedSubreaper reaper;
  OwnerProcess owner(launcher_, launcher_env("ready", report_path()), true, /*hold_at_exec=*/true);
  ASSERT_NE(owner.child_pid(), 0u);
  auto held = platform::testing::OwnProcess::hold_descendant_of(owner.child_pid(), owner.pid());
  ASSERT_TRUE(held);
  EXPECT_EQ(state_of(owner.child_pid()), 't');
  owner.end(SIGKILL);
  EXPECT_TRUE(eventually([&] { return held->ended(); }));
  EXPECT_FALSE(std::filesystem::exists(report_path()));
}

TEST_F(SpawnChild, KilledOwnerTakesItsLauncherInCustodyWithIt) {
  // The job's keeper is handed to this process when the owner dies, so it can be reaped.
  platform::testing::ScopedSubreaper reaper;
  OwnerProcess owner(launcher_, launcher_env("grandchild", report_path()), true);
  ASSERT_NE(owner.child_pid(), 0u);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(report_path()); }));
  std::istringstream report(read_text_file(report_path()));
  std::string word;
  std::uint32_t launcher_pid = 0, grandchild_pid = 0;
  report >> word >> launcher_pid >> word >> grandchild_pid;
  ASSERT_EQ(launcher_pid, owner.child_pid());
  const auto launcher = platform::testing::OwnProcess::hold_descendant_of(launcher_pid, owner.pid());
  ASSERT_TRUE(launcher);
  const auto grandchild =
      platform::testing::OwnProcess::hold_descendant_of(grandchild_pid, owner.pid());
  ASSERT_TRUE(grandchild);

  owner.end(SIGKILL);
  EXPECT_TRUE(eventually([&] { return launcher->ended(); }));
  EXPECT_TRUE(eventually([&] { return grandchild->ended(); }));
}

TEST_F(SpawnChild, ChildNeverResumedNeverRunsTheLauncher) {
  // Dropped by its owner, or left behind by an owner that ended: either way it never runs.
  platform::testing::ScopedSubreaper reaper;
  for (const bool owner_ends : {false, true}) {
    std::filesystem::remove(report_path());
    std::optional<platform::testing::OwnProcess> held;
    if (!owner_ends) {
      auto child = spawn_child(launcher_, launcher_args(), launcher_env("ready", report_path()));
      ASSERT_TRUE(child);
      held = hold_in_own_job(child->identity.pid);
    } else {
      OwnerProcess owner(launcher_, launcher_env("ready", report_path()), false);
      ASSERT_NE(owner.child_pid(), 0u);
      held = platform::testing::OwnProcess::hold_descendant_of(owner.child_pid(), owner.pid());
      owner.end(0);
    }
    ASSERT_TRUE(held) << owner_ends;
    ASSERT_TRUE(eventually([&] { return held->ended(); })) << owner_ends;
    EXPECT_FALSE(std::filesystem::exists(report_path())) << owner_ends;
  }
}


TEST_F(SpawnChild, ImageProofComesBeforeTheImageRunsWhereTheChildCanBeTraced) {
  struct Case {
    std::string what;
    bool refused;  // tracing refused (a sandbox without the call)
    bool proven;   // the proof's verdict
  };
  const Case cases[] = {
      {"traced, proven", false, true},
      {"traced, refused by its proof", false, false},
      {"untraced, proven", true, true},
      {"untraced, refused by its proof", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(report_path());
    auto child = spawn_child(launcher_, launcher_args(), launcher_env("ready", report_path()));
    ASSERT_TRUE(child) << child.error().text();
    std::optional<ScopedFault> refused;
    if (c.refused) refused.emplace(Op::trace, 0, ENOSYS);
    bool proved = false;
    const Status resumed = resume_child(*child, [&]() -> Status {
      proved = true;
      const std::string exe = "/proc/" + std::to_string(child->identity.pid) + "/exe";
      // Exec'd already: the image that runs is the launcher's.
      EXPECT_EQ(std::filesystem::read_symlink(exe), std::filesystem::path(launcher_));
      if (!c.refused) {
        // Stopped before its first instruction: nothing of it has run.
        EXPECT_EQ(state_of(child->identity.pid), 't');
        EXPECT_FALSE(std::filesystem::exists(report_path()));
      }
      return c.proven ? ok() : fail("inventory file identity");
    });
    refused.reset();
    EXPECT_TRUE(proved);
    EXPECT_TRUE(child->resumed);
    if (c.proven) {
      ASSERT_TRUE(resumed) << resumed.error().text();
      EXPECT_EQ(read_ready_pipe(*child).size(), kReadinessAckBytes);
    } else {
      ASSERT_FALSE(resumed);
      EXPECT_EQ(resumed.error().text(), "inventory file identity");
      // Refused before it ran, the launcher is gone already and never reported.
      if (!c.refused) {
        EXPECT_TRUE(child->process.has_exited().value_or(false));
        EXPECT_FALSE(std::filesystem::exists(report_path()));
      }
    }
    { SpawnedChild dropped = std::move(*child); }
    EXPECT_TRUE(eventually([&] { return no_children_left(); }));
  }
}

TEST_F(SpawnChild, RefusesWhatItCannotStartAsAsked) {
  const std::filesystem::path link = dir_ / "link-launcher";
  std::filesystem::create_symlink(launcher_, link);
  const std::filesystem::path second_link = dir_ / "hardlinked";
  std::filesystem::create_hard_link(copy_launcher(dir_.path(), "copy/launcher"), second_link);
  const std::filesystem::path odd_dir = dir_ / "bad\xFF";
  const std::string odd = copy_launcher(odd_dir, "launcher").native();

  struct Case {
    std::string executable;
    std::vector<std::string> arguments;
    ChildEnvironment extra;
    std::string text;
  };
  const Case cases[] = {
      {link.native(), launcher_args(), {}, "trust publication: publication alias"},
      {second_link.native(), launcher_args(), {}, "package hardlink"},
      {odd, launcher_args(), {}, "executable path"},
      {launcher_, {"--attempt", std::string("a\0b", 3)}, {}, "process argument NUL"},
      {launcher_, launcher_args(), {{"BAD=NAME", "1"}}, "child environment grammar"},
  };
  for (const Case& c : cases) {
    auto child = spawn_child(c.executable, c.arguments, c.extra);
    ASSERT_FALSE(child) << c.text;
    EXPECT_EQ(child.error().text(), c.text);
  }

  // A bare file name has no parent to run in.
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(launcher_).parent_path());
  auto bare = spawn_child("stand-in-launcher", launcher_args(), {});
  std::filesystem::current_path(cwd);
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().text(), "executable parent");
}

TEST_F(SpawnChild, RelativeExecutablePathRunsTheFileItNamesFromHere) {
  // A file of the same relative path under the executable's own directory must not be run
  // instead, although the child starts in that directory.
  // The decoy is a program that, run as a launcher, ends without a message.
  const std::filesystem::path relative = "releases/1-aa/stand-in-launcher";
  copy_shell(dir_ / "releases/1-aa", relative);

  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  auto child = spawn_child(relative.native(), launcher_args(), launcher_env());
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(child) << child.error().text();
  auto resumed = resume_child(*child);
  ASSERT_TRUE(resumed) << resumed.error().text();
  const std::vector<std::uint8_t> message = read_ready_pipe(*child);
  ASSERT_EQ(message.size(), kReadinessAckBytes);
  EXPECT_TRUE(check_readiness_ack(message, kAttempt, child->identity));
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(child->identity.pid) + "/exe"),
            std::filesystem::canonical(launcher_));
}

// The device and inode of an open file, or of the file a path names.
std::pair<dev_t, ino_t> identity_of(int fd) {
  struct stat status {};
  EXPECT_EQ(::fstat(fd, &status), 0);
  return {status.st_dev, status.st_ino};
}
std::pair<dev_t, ino_t> identity_of(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return {status.st_dev, status.st_ino};
}

TEST_F(SpawnChild, RunsTheFileItTestedWhateverIsRenamedOverItsNameOrItsDirectory) {
  // Between the start and the resume, a decoy that would end without a message takes the
  // executable's name, or its directory is moved away and another holding a decoy takes its
  // place. The child still runs the file that was tested, in the directory that held it.
  const auto rename_over = [&](const std::filesystem::path& executable) {
    const std::filesystem::path decoy = copy_shell(executable.parent_path(), "decoy");
    std::filesystem::rename(decoy, executable);
  };
  const auto move_directory = [&](const std::filesystem::path& executable) {
    const std::filesystem::path directory = executable.parent_path();
    std::filesystem::rename(directory, directory.native() + ".moved");
    copy_shell(directory, executable.filename());
  };
  struct Case {
    std::string what;
    std::filesystem::path executable;
    std::function<void(const std::filesystem::path&)> replace;
  };
  const Case cases[] = {
      {"renamed over", launcher_, rename_over},
      {"its directory moved", copy_launcher(dir_.path(), "releases/3-cc/launcher"),
       move_directory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto child = spawn_child(c.executable.native(), launcher_args(), launcher_env());
    ASSERT_TRUE(child) << child.error().text();
    const auto tested = identity_of(child->image.get());
    const auto directory = identity_of(c.executable.parent_path());
    c.replace(c.executable);
    ASSERT_NE(identity_of(c.executable), tested);
    auto resumed = resume_child(*child);
    ASSERT_TRUE(resumed) << resumed.error().text();
    const std::vector<std::uint8_t> message = read_ready_pipe(*child);
    ASSERT_EQ(message.size(), kReadinessAckBytes);
    EXPECT_TRUE(check_readiness_ack(message, kAttempt, child->identity));
    const std::string proc = "/proc/" + std::to_string(child->identity.pid);
    EXPECT_EQ(identity_of(proc + "/cwd"), directory);
    EXPECT_EQ(identity_of(proc + "/exe"), tested);
    { SpawnedChild dropped = std::move(*child); }
  }
}

TEST_F(SpawnChild, ARunningBinaryImageCannotBeWritten) {
  // What makes a proof of the image's bytes after the resume hold for as long as it runs.
  auto child = spawn_child(launcher_, launcher_args(), launcher_env("silent"));
  ASSERT_TRUE(child) << child.error().text();
  ASSERT_TRUE(resume_child(*child));
  const int writer = ::open(launcher_.c_str(), O_WRONLY);
  const int err = errno;
  if (writer >= 0) ::close(writer);
  EXPECT_EQ(writer, -1);
  EXPECT_EQ(err, ETXTBSY);
}

TEST_F(SpawnChild, RefusesAnImageThatCannotRunBeforeAnythingIsForked) {
  const auto write_file = [&](const std::string& name, const std::string& bytes,
                              std::filesystem::perms perms = std::filesystem::perms::owner_all) {
    const std::filesystem::path path = dir_ / "images" / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    std::filesystem::permissions(path, perms);
    return path.native();
  };
  // The launcher's own image with one header field changed.
  const std::string image = read_text_file(launcher_);
  const auto patched = [&](const std::string& name, std::size_t offset, std::string bytes) {
    std::string copy = image;
    copy.replace(offset, bytes.size(), bytes);
    return write_file(name, copy);
  };
  const std::string other_machine = image.substr(18, 2) == std::string("\xB7\x00", 2)
                                        ? std::string("\x3E\x00", 2)
                                        : std::string("\xB7\x00", 2);
  const std::string other_class = image[4] == 2 ? "\x01" : "\x02";

  const std::string denied = "Permission denied (os error 13)";
  const std::string format = "Exec format error (os error 8)";
  struct Case {
    std::string what;
    std::string executable;
    std::string text;  // empty: accepted
  };
  const Case cases[] = {
      {"no execute permission",
       write_file("no-x", image,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write),
       denied},
      {"text that is no program", write_file("text", "neither a script nor an image\n"), format},
      {"empty file", write_file("empty", ""), format},
      {"ELF header cut short",
       write_file("short-elf",
                  "\x7F"
                  "ELF\x02\x01\x01"),
       format},
      {"ELF of another machine", patched("other-machine", 18, other_machine), format},
      {"ELF of the other class", patched("other-class", 4, other_class), format},
      {"ELF object file", patched("object", 16, std::string("\x01\x00", 2)), format},
      {"ELF cut short of its segments", write_file("cut", image.substr(0, 4096)), format},
      // The kernel would open the interpreter from the child's working directory.
      {"ELF whose interpreter lies beside it",
       write_file("relative", platform::testing::crafted_dynamic("velquor-client.exe").bytes()),
       "program interpreter not absolute"},
      // A script is no native program, whatever its interpreter: none is looked for.
      {"shell script", write_file("script.sh", "#!/bin/sh\nexit 0\n"), format},
      {"script with a blank and an argument", write_file("args.sh", "#! /bin/sh -e\nexit 0\n"),
       format},
      {"script of a missing interpreter", write_file("missing.sh", "#!/nonexistent/sh\n"), format},
      {"native program", launcher_, ""},
  };
  for (const Case& c : cases) {
    unsigned forks = 0;
    {
      ScopedFault count(Op::fork, 1000, EIO);
      auto child = spawn_child(c.executable, launcher_args(), {});
      forks = platform::testing::calls(Op::fork);
      if (c.text.empty()) {
        EXPECT_TRUE(child) << c.what << ": " << child.error().text();
        continue;
      }
      ASSERT_FALSE(child) << c.what;
      EXPECT_EQ(child.error().text(), c.text) << c.what;
    }
    EXPECT_EQ(forks, 0u) << c.what;
    EXPECT_TRUE(no_children_left()) << c.what;
  }
}

// Every system call of a start, failed in turn: each failure is reported with its OS text, and
// none leaves a child behind. A relative path is resolved as well.
TEST_F(SpawnChild, EveryFailingCallOfAStartIsReportedAndLeavesNoChild) {
  const Op ops[] = {Op::stat, Op::open, Op::read, Op::pipe, Op::fork,
                    Op::exec, Op::proc, Op::write, Op::trace};
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  const std::string relative = std::filesystem::relative(launcher_, dir_.path()).native();
  for (const std::string& executable : {launcher_, relative}) {
    for (const Op op : ops) {
      unsigned failures = 0;
      for (unsigned nth = 1;; ++nth) {
        std::optional<Error> error;
        unsigned calls = 0;
        {
          ScopedFault fault(op, nth, EIO);
          auto child = spawn_child(executable, launcher_args(), launcher_env("exit-early"));
          if (!child) {
            error = child.error();
          } else if (auto resumed = resume_child(*child); !resumed) {
            error = resumed.error();
          }
          calls = platform::testing::calls(op);
        }
        // The child's own steps (group, standard descriptors, inherited descriptor, working
        // directory, execve) are counted in the child, not here.
        if (op == Op::exec ? nth > 5 : calls < nth) break;
        if (!error) {
          // Only a probe of the path may treat a failure as a missing entry; never the child's.
          EXPECT_NE(op, Op::exec) << nth;
          continue;
        }
        ++failures;
        EXPECT_TRUE(error->text().ends_with("Input/output error (os error 5)"))
            << static_cast<int>(op) << " call " << nth;
        EXPECT_TRUE(no_children_left()) << static_cast<int>(op) << " call " << nth;
      }
      EXPECT_GT(failures, 0u) << executable << ": " << static_cast<int>(op);
    }
  }
  std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace kq::release::runtime
