#include "kq/release/flow/launcher_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/platform/fault.h"
#include "kq/platform/file_digests.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/process_namespace_test_support.h"
#include "kq/platform/process_tree_test_support.h"
#include "kq/platform/settled_files_test_support.h"
#include "kq/platform/temp_dir.h"
#include "kq/platform/tracing_refusal_test_support.h"
#include "kq/release/channel/kill_campaign_test_support.h"
#include "kq/release/flow/flow_test_support.h"
#include "kq/release/flow/launcher_start_testing.h"
#include "kq/release/flow/release_runtime.h"
#include "kq/release/installation/installation.h"
#include "kq/release/runtime/custody_test_support.h"

namespace kq::release::flow {
namespace {

namespace fs = std::filesystem;
using namespace runtime::testing;
using platform::testing::TempDir;

class AwaitReadiness : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lock_.held()) << lock_.error();
    ASSERT_FALSE(dir_.path().empty());
    launcher_ = copy_launcher(dir_.path(), "releases/1-aa/velquor-launcher.exe").native();
  }
  void TearDown() override { EXPECT_TRUE(no_children_left()); }

  Result<runtime::SpawnedChild> start(const std::string& mode,
                                      const std::string& attempt = kAttempt) {
    auto child = KQ_TRY(runtime::spawn_child(launcher_, launcher_args(attempt), launcher_env(mode)));
    KQ_TRY(runtime::resume_child(child));
    return child;
  }

  // Launchers run under the product's name, which the uninstall guard's tests must not see.
  const ProductProcessTestLock lock_;
  TempDir dir_;
  std::string launcher_;
};

TEST_F(AwaitReadiness, OutcomesAndRefusals) {
  struct Case {
    std::string mode;
    std::string attempt;
    std::optional<ReadinessOutcome> outcome;
    std::string error;
  };
  const Case cases[] = {
      {"ready", kAttempt, ReadinessOutcome::Ready, ""},
      {"exit-early", kAttempt, ReadinessOutcome::ExitedEarly, ""},
      // The message in two writes is seen with only its first part waiting.
      {"split", kAttempt, std::nullopt, "readiness IPC bound"},
      {"long", kAttempt, std::nullopt, "readiness IPC bound"},
      {"bad-magic", kAttempt, std::nullopt, "readiness IPC identity"},
      {"bad-attempt", kAttempt, std::nullopt, "readiness IPC identity"},
      {"bad-status", kAttempt, std::nullopt, "readiness IPC identity"},
      {"bad-pid", kAttempt, std::nullopt, "readiness IPC identity"},
      {"bad-created", kAttempt, std::nullopt, "readiness IPC identity"},
      // Upper-case digits never match the message's lower-case text.
      {"ready", "0123456789ABCDEF00112233445566FF", std::nullopt, "readiness IPC identity"},
  };
  for (const Case& c : cases) {
    auto child = start(c.mode, c.attempt);
    ASSERT_TRUE(child) << child.error().text();
    auto outcome = await_readiness(*child, c.attempt, std::chrono::seconds(10));
    if (c.outcome) {
      ASSERT_TRUE(outcome) << c.mode << ": " << outcome.error().text();
      EXPECT_EQ(*outcome, *c.outcome) << c.mode;
    } else {
      ASSERT_FALSE(outcome) << c.mode;
      EXPECT_EQ(outcome.error().text(), c.error) << c.mode;
    }
  }
}

TEST_F(AwaitReadiness, SilentChildIsReleasedAndKeepsRunningAfterTheLimit) {
  std::optional<platform::testing::OwnProcess> launcher;
  {
    auto child = start("silent");
    ASSERT_TRUE(child);
    launcher = hold_in_own_job(child->identity.pid);
    ASSERT_TRUE(launcher);
    const auto started = std::chrono::steady_clock::now();
    auto outcome = await_readiness(*child, kAttempt, std::chrono::milliseconds(300));
    ASSERT_TRUE(outcome) << outcome.error().text();
    EXPECT_EQ(*outcome, ReadinessOutcome::Unconfirmed);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
  }
  // Released from its job: dropping the start left it running.
  EXPECT_FALSE(launcher->ended());
  EXPECT_TRUE(launcher->kill());
  EXPECT_TRUE(eventually([&] { return no_children_left(); }));
}

TEST_F(AwaitReadiness, KilledKeeperEndsTheWaitWithTheJobsFailure) {
  auto child = start("silent");
  ASSERT_TRUE(child) << child.error().text();
  const std::uint32_t pid = child->identity.pid;
  const auto launcher = hold_in_own_job(pid);
  ASSERT_TRUE(launcher);
  const auto keeper = hold_keeper_of(pid);
  ASSERT_TRUE(keeper);
  ASSERT_TRUE(keeper->kill());
  auto outcome = await_readiness(*child, kAttempt, std::chrono::seconds(10));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text(), "process custody unknown");
  // The launcher was killed with its keeper, which the drop reaps.
  { runtime::SpawnedChild dropped = std::move(*child); }
  EXPECT_TRUE(eventually([&] { return launcher->ended(); }));
}

TEST_F(AwaitReadiness, ChildThatClosesItsPipeIsWaitedForWithoutSpinning) {
  // A pipe with no writer left is always ready to be looked at; the wait must stop watching it
  // rather than wake at once for the rest of the limit.
  const std::filesystem::path shell = copy_shell(dir_.path(), "releases/2-bb/closes-pipe");
  const std::vector<std::string> closes_pipe = {
      "-c", "eval \"exec $VELQUOR_RELEASE_READY_HANDLE>&-\"; exec sleep 60"};
  auto child = runtime::spawn_child(shell.native(), closes_pipe, {});
  ASSERT_TRUE(child) << child.error().text();
  ASSERT_TRUE(runtime::resume_child(*child));
  ASSERT_TRUE(platform::testing::pipe_writers_gone(child->ready_pipe.get()));
  timespec cpu_before{}, cpu_after{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_before);
  auto outcome = await_readiness(*child, kAttempt, std::chrono::milliseconds(500));
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_after);
  ASSERT_TRUE(outcome) << outcome.error().text();
  EXPECT_EQ(*outcome, ReadinessOutcome::Unconfirmed);
  const double cpu_ms = (cpu_after.tv_sec - cpu_before.tv_sec) * 1e3 +
                        (cpu_after.tv_nsec - cpu_before.tv_nsec) / 1e6;
  EXPECT_LT(cpu_ms, 150.0);
  const auto launcher = hold_in_own_job(child->identity.pid);
  ASSERT_TRUE(launcher);
  { runtime::SpawnedChild dropped = std::move(*child); }
  EXPECT_TRUE(launcher->kill());
  EXPECT_TRUE(eventually([&] { return no_children_left(); }));
}

using platform::testing::tracing_allowed;

// The first process (of this PID namespace) for which `matches` holds, given its id.
std::optional<std::uint32_t> find_process(const std::function<bool(std::uint32_t)>& matches) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().native();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto pid = static_cast<std::uint32_t>(std::stoul(name));
    if (matches(pid)) return pid;
  }
  return std::nullopt;
}

// Whole runs of an installed root whose launcher is changed at the last moment, just before the
// start lets it run its image.
class LastMomentChange : public testing::SeededRoot {
 protected:
  void SetUp() override {
    SeededRoot::SetUp();
    steer("ready");
    ASSERT_TRUE(run());
    end_launchers();
    auto open = installation::open_installation(root(), bootstrap(), channel());
    ASSERT_TRUE(open) << open.error().text();
    for (const Entry& entry : open->selection.active->manifest.files) {
      if (entry.path == kLauncherName) declared_ = entry.sha256;
    }
    ASSERT_FALSE(declared_.empty());
    for (const auto& release : fs::directory_iterator(root() / "releases")) {
      launcher_ = release.path() / kLauncherName;
    }
    original_ = platform::testing::read_test_file(launcher_).value_or("");
    ASSERT_FALSE(original_.empty());
  }
  void TearDown() override {
    testing::set_before_launch_step({});
    SeededRoot::TearDown();
  }

  Status run() { return run_release_runtime(drive_.string(), root(), bootstrap(), channel(), false); }

  // The SHA-256 of the image that launcher `pid` of this test runs, while it runs.
  std::optional<std::string> running_image_digest(pid_t pid) const {
    const auto held = runtime::testing::hold_launcher(static_cast<std::uint32_t>(pid), drive_);
    if (!held) return std::nullopt;
    const auto image = platform::testing::read_test_file("/proc/" + std::to_string(pid) + "/exe");
    if (!image) return std::nullopt;
    return hex_lower(sha256_digest(as_bytes(*image)));
  }

  // The child of a job of this process, and its keeper: the launcher that a start holds while
  // it runs (the keepers of earlier runs' launchers ended with them).
  struct HeldChild {
    std::uint32_t pid = 0;
    std::uint32_t keeper = 0;
  };
  static std::optional<HeldChild> held_child() {
    const auto pid = find_process([](std::uint32_t p) {
      const long keeper = platform::testing::parent_of(p);
      return keeper > 0 &&
             platform::testing::parent_of(static_cast<std::uint32_t>(keeper)) == ::getpid();
    });
    if (!pid) return std::nullopt;
    return HeldChild{*pid, static_cast<std::uint32_t>(platform::testing::parent_of(*pid))};
  }

  // Whether a launcher started since this test's drive listed `before` of them has run far
  // enough to write its line, or a child of a job of this process waits stopped by its tracer.
  bool ran_or_stopped(std::size_t before) const {
    if (launchers().size() > before) return true;
    const auto held = held_child();
    return held && platform::testing::state_of(held->pid) == 't';
  }

  // Writes `bytes` into `path` at `offset`, in place.
  static void write_at(const fs::path& path, std::string_view bytes, off_t offset) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  // Changes the launcher's last byte in place: a launcher that still runs, on bytes the
  // manifest does not authorize.
  void change_last_byte() const {
    write_at(launcher_, std::string(1, static_cast<char>(~original_.back())),
             static_cast<off_t>(original_.size()) - 1);
  }

  // After a run refused a changed launcher: whatever was started on the changed bytes (of the
  // launchers beyond the first `before`) has been ended with its job, and once the release
  // holds its own launcher again, the next run starts exactly that.
  void expect_changed_ended_and_right_bytes_run(std::size_t before) {
    for (std::size_t i = before; i < launchers().size(); ++i) {
      const pid_t pid = launchers()[i];
      EXPECT_TRUE(runtime::testing::eventually([&] {
        const auto digest = running_image_digest(pid);
        return !digest || *digest == declared_;
      })) << pid;
    }
    end_launchers();
    platform::testing::write_test_file(launcher_, original_);
    const Status again = run();
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(running_image_digest(launchers().back()), declared_);
    end_launchers();
  }

  std::string declared_;  // the launcher's digest in the active release's manifest
  fs::path launcher_;     // the launcher in the active release's directory
  std::string original_;  // its bytes
};

TEST_F(LastMomentChange, NoLauncherRunsOnBytesOtherThanTheManifests) {
  const off_t end = static_cast<off_t>(original_.size());
  // Changes that a launcher still starts and confirms with.
  struct Case {
    std::string what;
    std::function<void()> change;
    std::string error;  // empty: the run confirms the launcher that was tested
  };
  const Case cases[] = {
      {"another launcher renamed over it",
       [&] {
         const fs::path other = launcher_.parent_path() / "other-launcher";
         platform::testing::write_test_file(other, original_ + "x");
         fs::permissions(other, fs::perms::owner_all);
         fs::rename(other, launcher_);
       },
       ""},
      {"its last byte written in place", [&] { change_last_byte(); }, "inventory file identity"},
      {"a byte appended in place", [&] { write_at(launcher_, "x", end); }, "file length"},
  };
  for (const Case& c : cases) {
    for (const testing::LaunchStep step : {testing::LaunchStep::proof, testing::LaunchStep::resume}) {
      SCOPED_TRACE(c.what + (step == testing::LaunchStep::proof ? ", before the proof"
                                                                : ", before the resume"));
      const std::size_t before = launchers().size();
      testing::set_before_launch_step([&](testing::LaunchStep now) {
        if (now != step) return;
        c.change();
        if (step != testing::LaunchStep::resume) return;
        // The start then goes on once the child has run its changed image far enough to write
        // its line, or waits stopped after its exec: whichever the start allows, it does before
        // the start's next read.
        platform::testing::arm_action(platform::Op::read, 1, [&] {
          EXPECT_TRUE(runtime::testing::eventually([&] { return ran_or_stopped(before); }));
        });
      });
      const Status ran = run();
      testing::set_before_launch_step({});
      platform::testing::disarm_all();
      if (c.error.empty()) {
        ASSERT_TRUE(ran) << ran.error().text();
        ASSERT_EQ(launchers().size(), before + 1);
        EXPECT_EQ(running_image_digest(launchers().back()), declared_);
      } else {
        ASSERT_FALSE(ran);
        EXPECT_EQ(ran.error().text(), c.error);
        // Changed before the proof, the launcher was never exec'd. Changed after it, it was,
        // and stopped before its first instruction where it can be traced: either way, the
        // changed launcher never ran (it would have written its line first thing).
        if (step == testing::LaunchStep::proof || tracing_allowed()) {
          EXPECT_EQ(launchers().size(), before);
        }
      }
      expect_changed_ended_and_right_bytes_run(before);
    }
  }
}

TEST_F(LastMomentChange, LauncherThatAnotherProcessTracesIsEndedBeforeItRuns) {
  // Another process of this user seizes the launcher at its gate just before the start asks to
  // trace it, and the launcher is changed after its first proof. The kernel refuses the start
  // the child as it refuses a system's tracing; taken for that, the changed launcher would run
  // until the second proof ended it.
  const std::size_t before = launchers().size();
  std::optional<platform::testing::OtherTracer> other;
  testing::set_before_launch_step([&](testing::LaunchStep now) {
    if (now != testing::LaunchStep::resume) return;
    change_last_byte();
    platform::testing::arm_action(platform::Op::trace, 1, [&] {
      const auto held = held_child();
      ASSERT_TRUE(held);
      other.emplace(static_cast<pid_t>(held->pid));
      EXPECT_TRUE(other->seized());
    });
  });
  const Status ran = run();
  testing::set_before_launch_step({});
  platform::testing::disarm_all();
  ASSERT_TRUE(other) << "the start never asked to trace its launcher";
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().text(), "child traced by another process");
  // None of it ran: it writes its line first thing.
  EXPECT_EQ(launchers().size(), before);
  other.reset();
  expect_changed_ended_and_right_bytes_run(before);
}

TEST_F(LastMomentChange, EveryRefusalOfTracingTakesTheRoadWithoutTheStop) {
  // A seccomp filter of the bootstrap's own refuses it tracing, with the EPERM of a ptrace
  // policy, the EACCES of a security module or the ENOSYS of a sandbox without the call: the
  // launcher starts all the same, proven just after its exec. The filter cannot be taken back,
  // so each run is made in a process of its own, whose PID namespace ends what it started.
  for (const int err : {EPERM, EACCES, ENOSYS}) {
    SCOPED_TRACE(err);
    const bool own = platform::testing::run_in_own_pid_namespace([&] {
      const std::size_t before = launchers().size();
      ASSERT_TRUE(platform::testing::refuse_calls({{.call = SYS_ptrace, .err = err}})) << errno;
      const platform::testing::ScopedFault counting(platform::Op::trace, 1u << 30, EIO);
      const Status ran = run();
      ASSERT_TRUE(ran) << ran.error().text();
      // Refused for the launcher, the start asked nothing more of tracing but, for an EPERM,
      // whether the filter refuses the same attach of an id that no process holds: no other
      // process was asked instead, and there was no stop to let go of.
      EXPECT_EQ(platform::testing::calls(platform::Op::trace), err == EPERM ? 2u : 1u);
      ASSERT_EQ(launchers().size(), before + 1);
      EXPECT_EQ(running_image_digest(launchers().back()), declared_);
      end_launchers();
    });
    if (!own) GTEST_SKIP() << "no PID namespace of the test's own here";
  }
}

// Whether a process that `parent` started still runs (one it has not reaped yet).
bool has_child(pid_t parent) {
  return find_process([&](std::uint32_t pid) {
           return platform::testing::parent_of(pid) == parent &&
                  platform::testing::state_of(pid) != 'Z';
         }).has_value();
}

// Runs of the bootstrap as programs of their own (the flow driver over the test's deployment).
class BootstrapProgram : public testing::SeededRoot {};

TEST_F(BootstrapProgram, StartGoesOnUnderATracerOfTheWholeProcessTree) {
  // strace -f traces every process the bootstrap starts from its first instruction on: the
  // launcher's tracer is the bootstrap's own, and the start goes on as where tracing is
  // refused. The bootstrap ends with its launcher running, which strace goes on tracing: the
  // launcher is ended once the bootstrap has, and strace then ends with the bootstrap's status.
  const std::size_t before = launchers().size();
  const auto run = release::testing::run_killable(
      {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", KQ_FLOW_DRIVER, deployment().string(),
       "--install-root", root().string()},
      // The leak checker stops the world through ptrace, which a traced process is refused.
      release::testing::run_environment(
          {"VELQUOR_RELEASE_DRIVE=" + drive_.string(), "ASAN_OPTIONS=detect_leaks=0"}),
      tmp_.path() / "strace.out",
      [&](pid_t tracer) {
        if (launchers().size() > before && !has_child(tracer)) end_launchers();
        return false;
      },
      std::chrono::milliseconds(10));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(launchers().size(), before + 1);
}

TEST_F(BootstrapProgram, StartUnderATracerOutsideItsPidNamespaceEndsTheLauncherBeforeItRuns) {
  // strace -f, outside the PID namespace in which the bootstrap runs, holds every process the
  // bootstrap starts, the launcher from its gate on, and every one it would start to ask the
  // system again; yet to the bootstrap it is nobody, since its id has no number in there. The
  // launcher is refused to the bootstrap with the EPERM of a ptrace policy that nothing of the
  // bootstrap's own explains: it is ended at its gate, before the exec at which its tracer
  // would have it first and could run code of its own in it. So it is under a seccomp filter
  // that lets tracing through, as those of container runtimes and service managers mostly do
  // (this one refuses acct alone): the filter refuses nothing of the attach, and explains
  // nothing either. The filter cannot be taken back: that run is made in a process of its own.
  const auto [unshared, unshare_status] =
      testing::run_command("/usr/bin/unshare --fork --pid --mount-proc /bin/true 2>&1");
  if (unshare_status != 0) GTEST_SKIP() << "no PID namespace for the bootstrap here: " << unshared;
  const auto start_under_tracer = [&] {
    const std::size_t before = launchers().size();
    const fs::path execs = tmp_.path() / "execs";
    const auto run = release::testing::run_killable(
        {"/usr/bin/strace", "-f", "-qq", "-s", "4096", "-e", "trace=execve,execveat", "-o",
         execs.string(),
         "/usr/bin/unshare", "--fork", "--pid", "--mount-proc", KQ_FLOW_DRIVER,
         deployment().string(), "--install-root", root().string()},
        // The leak checker stops the world through ptrace, which a traced process is refused.
        release::testing::run_environment(
            {"VELQUOR_RELEASE_DRIVE=" + drive_.string(), "ASAN_OPTIONS=detect_leaks=0"}),
        tmp_.path() / "strace.out", [](pid_t) { return false; }, std::chrono::milliseconds(10));
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("child traced by another process"), std::string::npos)
        << run.output;
    EXPECT_EQ(launchers().size(), before);
    // The tracer saw the bootstrap's own exec, and no exec of the launcher.
    const std::string seen = platform::testing::read_test_file(execs).value_or("");
    EXPECT_NE(seen.find(KQ_FLOW_DRIVER), std::string::npos) << seen;
    EXPECT_EQ(seen.find(kLauncherName), std::string::npos) << seen;
  };
  {
    SCOPED_TRACE("unfiltered");
    start_under_tracer();
  }
  SCOPED_TRACE("under a filter that refuses acct");
  const bool own = platform::testing::run_in_own_pid_namespace([&] {
    ASSERT_TRUE(platform::testing::refuse_calls({{.call = SYS_acct, .err = EPERM}})) << errno;
    start_under_tracer();
  });
  if (!own) GTEST_SKIP() << "no PID namespace of the test's own here";
}

TEST_F(LastMomentChange, KeeperKilledWhileTheLauncherWaitsAtItsExecStopNeverEndsTheRunWell) {
  struct Case {
    std::string what;
    // A keeper that is being killed may not have closed its end yet when the start tells it
    // to release the job: stopped at the exec stop, it takes no word, and it is killed once the
    // word has reached it.
    bool stopped_first;
  };
  const Case cases[] = {{"killed there", false},
                        {"stopped there, killed once told to release", true}};
  fs::copy_file(deployment() / "channel.json", drive_ / "channel.json");
  fs::copy_file(deployment() / "repository/1.root.json", drive_ / "root.json");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<platform::testing::OwnProcess> launcher, keeper;
    std::optional<platform::testing::KillWhenSpokenTo> killer;
    testing::set_before_launch_step([&](testing::LaunchStep now) {
      if (now != testing::LaunchStep::resume) return;
      // The start's next read is its proof's, made while the launcher waits at its exec stop.
      platform::testing::arm_action(platform::Op::read, 1, [&] {
        const auto held = held_child();
        ASSERT_TRUE(held);
        using platform::testing::OwnProcess;
        launcher = OwnProcess::hold_child_of(held->pid, static_cast<pid_t>(held->keeper));
        keeper = OwnProcess::hold_child_of(held->keeper, ::getpid());
        ASSERT_TRUE(launcher && keeper);
        if (!c.stopped_first) {
          EXPECT_TRUE(keeper->signal(SIGKILL));
          return;
        }
        platform::UniqueFd connection = platform::testing::socket_of(keeper->pid());
        ASSERT_TRUE(connection);
        EXPECT_TRUE(keeper->signal(SIGSTOP));
        killer.emplace(*keeper, std::move(connection));
      });
    });
    const Status ran = run();
    testing::set_before_launch_step({});
    platform::testing::disarm_all();
    killer.reset();
    ASSERT_TRUE(launcher) << "the start never proved its launcher";
    EXPECT_FALSE(ran) << "a run whose keeper was killed ended well";
    if (c.stopped_first && !ran) {
      EXPECT_EQ(ran.error().text(), "process custody unknown");
    }
    // The launcher went with its keeper; the next run starts the release's launcher again,
    // which resolves the activation as a release's launcher does.
    EXPECT_TRUE(runtime::testing::eventually([&] { return launcher->ended(); }));
    using platform::testing::read_test_file;
    platform::testing::write_test_file(drive_ / "launcher-resolve",
                                       std::string(KQ_UPDATE_HELPER) + "\n");
    const Status again = run();
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(running_image_digest(launchers().back()), declared_);
    const fs::path report = drive_ / ("resolved-" + std::to_string(launchers().back()));
    EXPECT_TRUE(runtime::testing::eventually(
        [&] { return read_test_file(report).value_or("").starts_with("resolved"); }))
        << read_test_file(report).value_or("(no report)");
    fs::remove(drive_ / "launcher-resolve");
    end_launchers();
  }
  // The uninstaller, run as the root's uninstall.exe: the flow driver without its debug
  // information, installed as both of the root's programs.
  const fs::path uninstaller = root() / "uninstall.exe";
  using testing::shell_quote;
  const auto [output, status] = testing::run_command(
      "strip -o " + shell_quote(uninstaller) + " " + shell_quote(KQ_FLOW_DRIVER) + " && cp " +
      shell_quote(uninstaller) + " " + shell_quote(root() / "velquor-bootstrap.exe") + " && " +
      shell_quote(uninstaller) + " " + shell_quote(deployment()) + " --uninstall 2>&1");
  EXPECT_EQ(status, 0) << output;
  EXPECT_FALSE(fs::exists(root() / "state"));
}

// Whole runs whose launcher is changed through a shared writable mapping: a write to a page
// that is already dirty leaves the file's times as they were, so a digest remembered for its
// state no longer tells its bytes. The roots lie on a memory file system where there is one,
// whose pages no writeback ever cleans (elsewhere one rarely comes within a run).
class SharedMappingChange : public LastMomentChange {
 protected:
  static void SetUpTestSuite() {
    const char* base = ::getenv("TMPDIR");
    saved_tmpdir_ = base != nullptr ? std::optional<std::string>(base) : std::nullopt;
    struct stat shm {};
    if (::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && ::access("/dev/shm", W_OK) == 0) {
      ::setenv("TMPDIR", "/dev/shm", 1);
    }
    LastMomentChange::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    LastMomentChange::TearDownTestSuite();
    if (saved_tmpdir_) {
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  void TearDown() override {
    if (mapped_ != nullptr) ::munmap(mapped_, length_);
    LastMomentChange::TearDown();
  }

  // Maps the launcher's last page shared and writable, kept from the processes this one forks
  // (a writable mapping of an image stops its exec), and dirties it with the byte it holds; then
  // waits until the launcher's state stands by the remembering rule, so that the run's
  // verification remembers its digest.
  void map_and_dirty() {
    const int fd = ::open(launcher_.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const long page = ::sysconf(_SC_PAGESIZE);
    offset_ = static_cast<off_t>((original_.size() - 1) / page * page);
    length_ = original_.size() - static_cast<std::size_t>(offset_);
    void* mapped = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset_);
    ::close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    mapped_ = static_cast<char*>(mapped);
    ASSERT_EQ(::madvise(mapped_, length_, MADV_DONTFORK), 0);
    volatile char* const last = mapped_ + length_ - 1;
    *last = *last;
    ASSERT_TRUE(platform::testing::files_settled({launcher_}));
    struct stat st {};
    ASSERT_EQ(::stat(launcher_.c_str(), &st), 0);
    changed_ns_ = platform::nanoseconds_since_epoch(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
  }

  // Changes the launcher's last four bytes through the mapping and unmaps it; whether its
  // times stayed as they were.
  bool change_through_mapping() {
    for (std::size_t i = length_ - 4; i < length_; ++i) mapped_[i] = static_cast<char>(~mapped_[i]);
    ::munmap(mapped_, length_);
    mapped_ = nullptr;
    struct stat st {};
    return ::stat(launcher_.c_str(), &st) == 0 &&
           platform::nanoseconds_since_epoch(st.st_ctim.tv_sec, st.st_ctim.tv_nsec) == changed_ns_;
  }

  // One warm run whose launcher is changed through the mapping after the run has verified the
  // release, just before the launcher's first proof; then the right bytes are put back and the
  // next run must start exactly the manifest's launcher.
  void run_changed_through_mapping(bool strict) {
    const std::size_t before = launchers().size();
    map_and_dirty();
    bool unstamped = false;
    testing::set_before_launch_step([&](testing::LaunchStep now) {
      if (now == testing::LaunchStep::proof) unstamped = change_through_mapping();
    });
    const Status ran = run();
    testing::set_before_launch_step({});
    EXPECT_TRUE(unstamped) << "the change through the mapping moved the file's times";
    ASSERT_FALSE(ran) << "a launcher the manifest does not authorize was confirmed";
    EXPECT_EQ(ran.error().text(), "inventory file identity");
    if (strict) {
      EXPECT_EQ(launchers().size(), before);
    }
    expect_changed_ended_and_right_bytes_run(before);
  }

  static std::optional<std::string> saved_tmpdir_;
  char* mapped_ = nullptr;
  std::size_t length_ = 0;
  off_t offset_ = 0;
  std::int64_t changed_ns_ = 0;
};

std::optional<std::string> SharedMappingChange::saved_tmpdir_;

TEST_F(SharedMappingChange, IsCaughtOnAWarmRunBeforeTheLauncherRuns) {
  run_changed_through_mapping(/*strict=*/tracing_allowed());
}

TEST_F(SharedMappingChange, IsCaughtWhereTracingIsRefused) {
  // Refused tracing (a sandbox without the call): the launcher runs from its exec on, and the
  // proof after the exec, reading its bytes, ends it.
  const platform::testing::ScopedFault refused(platform::Op::trace, 0, ENOSYS);
  run_changed_through_mapping(/*strict=*/false);
}

TEST(LauncherArguments, RootAndAttemptInOrder) {
  auto args = launcher_arguments("/opt/velquor", kAttempt);
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, (std::vector<std::string>{"--install-root", "/opt/velquor", "--attempt", kAttempt}));
  auto bad = launcher_arguments("/opt/\xff", kAttempt);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "installation path encoding");
}

}  // namespace
}  // namespace kq::release::flow
