// Kills the whole flow, run as a process of its own, with SIGKILL at every cut point it reaches
// and at random moments, across a first install, an interrupted first install, a hand-off, a
// fall-back and a hand-off that retires a release. After each kill the launchers left running
// are ended and the next plain run must bring the root to a verified release whose launcher
// confirms its readiness: no kill may leave a root unusable.
//
// Every cut point is killed once; random kills (at least five) then fill the campaign's time,
// 30 s in all unless KQ_FLOW_KILL_CAMPAIGN_SECONDS says otherwise (a longer run off CI);
// KQ_FLOW_KILL_CAMPAIGN_SEED repeats a run's random moments.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>

#include "kq/platform/process_handle.h"
#include "kq/platform/process_tree_test_support.h"
#include "kq/release/channel/kill_campaign_test_support.h"
#include "kq/release/flow/flow_test_support.h"
#include "kq/release/installation/installation.h"

namespace kq::release::flow {
namespace {

using namespace testing;
using release::testing::campaign_setting;
using release::testing::KilledRun;
using release::testing::release_cut;
using Clock = std::chrono::steady_clock;
using platform::testing::OwnProcess;

enum class Scenario {
  first_install,
  interrupted_install,
  interrupted_download,
  handoff,
  fallback,
  retirement
};

const char* name_of(Scenario scenario) {
  switch (scenario) {
    case Scenario::first_install: return "first install";
    case Scenario::interrupted_install: return "interrupted install";
    case Scenario::interrupted_download: return "interrupted download";
    case Scenario::handoff: return "hand-off";
    case Scenario::fallback: return "fall-back";
    case Scenario::retirement: return "retirement";
  }
  return "?";
}

constexpr Scenario kScenarios[] = {Scenario::first_install,        Scenario::interrupted_install,
                                   Scenario::interrupted_download, Scenario::handoff,
                                   Scenario::fallback,             Scenario::retirement};

// Every cut point the flow reaches, each in a scenario whose run reaches it. The cleanup cuts
// are reached by the run after an install killed once its release tree was complete, and by
// the run after an update helper stopped in the middle of a download.
const std::pair<Scenario, const char*> kCutRounds[] = {
    {Scenario::first_install, "stage_reserved"},
    {Scenario::first_install, "stage_file_written"},
    {Scenario::first_install, "move_intent"},
    {Scenario::first_install, "work_moved"},
    {Scenario::first_install, "launcher_spawned"},
    {Scenario::interrupted_install, "work_file_deleted"},
    {Scenario::interrupted_install, "work_directory_deleted"},
    {Scenario::interrupted_install, "work_cache_phase"},
    {Scenario::interrupted_install, "work_before_clear"},
    {Scenario::interrupted_download, "work_cache_deleted"},
    {Scenario::handoff, "candidate_selected"},
    {Scenario::handoff, "launcher_recorded"},
    {Scenario::fallback, "launcher_spawned"},
    {Scenario::fallback, "launcher_resumed"},
    {Scenario::retirement, "candidate_selected"},
    {Scenario::retirement, "retire_deleting"},
    {Scenario::retirement, "retire_file_deleted"},
    {Scenario::retirement, "retire_directory_deleted"},
    {Scenario::retirement, "retire_before_clear"},
    {Scenario::retirement, "launcher_resumed"},
};

class KillCampaign : public SeededRoot {
 protected:
  void SetUp() override {
    // Processes orphaned below this one (launchers and their jobs' keepers) become its children.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    SeededRoot::SetUp();
    fs::copy_file(deployment() / "channel.json", drive_ / "channel.json");
    fs::copy_file(deployment() / "repository/1.root.json", drive_ / "root.json");
    fs::create_directories(control_);
    fs::create_directories(snapshots_);
  }
  void TearDown() override {
    forget_launchers();
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }

  void write_control(std::string_view cut) { release::testing::write_fault_control(control_, cut); }

  // Runs the flow over the root; `kill_when`, asked every 2 ms with the process id, decides
  // when to kill it.
  KilledRun run_flow(bool recover_previous, const std::function<bool(pid_t)>& kill_when) {
    std::vector<std::string> args{KQ_FLOW_DRIVER, deployment().string(), "--install-root", root().string()};
    if (recover_previous) args.push_back("--recover-previous");
    return release::testing::run_killable(
        std::move(args),
        release::testing::run_environment({"VELQUOR_RELEASE_FAULT_CONTROL=" + control_.string(),
                                           "VELQUOR_RELEASE_DRIVE=" + drive_.string()}),
        tmp_.path() / "flow.out", kill_when, std::chrono::milliseconds(2));
  }
  KilledRun run_flow(bool recover_previous = false) {
    return run_flow(recover_previous, [](pid_t) { return false; });
  }
  // Whether the run with this process id has reached `cut`.
  bool marker_written(std::string_view cut, pid_t pid) const {
    return release::testing::cut_marker_written(control_, cut, pid);
  }

  // The launcher with this id that a run of this test started, held while it runs; nothing
  // once it has ended, when its id may be another process's.
  std::optional<platform::testing::OwnProcess> running_launcher(pid_t pid) const {
    return runtime::testing::hold_launcher(static_cast<std::uint32_t>(pid), drive_);
  }

  // Ends every launcher a run started that still runs, and forgets them all. A launcher whose
  // job was released stays below its keeper, which ends after it and is orphaned to this
  // process (see SetUp); it is reaped here, so nothing of a run is left.
  void forget_launchers() {
    for (pid_t pid : launchers()) {
      if (auto launcher = running_launcher(pid)) {
        EXPECT_TRUE(launcher->kill()) << pid;
      }
    }
    runtime::testing::eventually(
        [] {
          reap_orphans();
          return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
        },
        std::chrono::seconds(5));
    fs::remove(drive_ / "launchers");
  }
  // Only called while no flow run or update helper of this test is running, so that it never
  // takes the status of a process that a run waits for.
  static void reap_orphans() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }

  // The run resolves its launcher's activation when `resolving`, and waits for it.
  ::testing::AssertionResult run_ready(bool resolving, bool recover_previous = false) {
    write_control("none");
    if (resolving) {
      write_test_file(drive_ / "launcher-resolve", std::string(KQ_UPDATE_HELPER) + "\n");
    } else {
      fs::remove(drive_ / "launcher-resolve");
    }
    const KilledRun run = run_flow(recover_previous);
    if (run.status != 0) return ::testing::AssertionFailure() << run.failure();
    if (resolving) {
      const fs::path report = drive_ / ("resolved-" + std::to_string(launchers().back()));
      if (!runtime::testing::eventually(
              [&] { return read_test_file(report).value_or("").starts_with("resolved"); })) {
        return ::testing::AssertionFailure() << "unresolved: " << read_test_file(report).value_or("");
      }
      fs::remove(drive_ / "launcher-resolve");
    }
    forget_launchers();
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult update(std::uint64_t sequence) {
    const std::string failed =
        stage_update(root(), update_dir(sequence), package_path(sequence),
                     deployment() / "channel.json", deployment() / "repository/1.root.json");
    if (!failed.empty()) return ::testing::AssertionFailure() << failed;
    return ::testing::AssertionSuccess();
  }

  fs::path snapshot(Scenario scenario) const {
    return snapshots_ / std::to_string(static_cast<int>(scenario));
  }
  void save(Scenario scenario) {
    fs::copy(root(), snapshot(scenario), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  void restore(Scenario scenario) {
    fs::remove_all(root());
    fs::copy(snapshot(scenario), root(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }

  // The root each scenario's run starts from, made once by running the flow without kills.
  void prepare_scenarios() {
    save(Scenario::first_install);

    write_control("work_moved");
    const KilledRun killed = run_flow(false, [&](pid_t pid) { return marker_written("work_moved", pid); });
    ASSERT_TRUE(killed.killed) << killed.failure();
    save(Scenario::interrupted_install);

    ASSERT_TRUE(run_ready(true));
    const auto [output, status] = run_command(
        shell_quote(KQ_UPDATE_HELPER) + " --begin-download --install-root " + shell_quote(root()) +
        " --package " + shell_quote(package_path(2)) + " --channel " +
        shell_quote(deployment() / "channel.json") + " --root " +
        shell_quote(deployment() / "repository/1.root.json") + " 2>&1");
    ASSERT_EQ(status, 0) << output;
    save(Scenario::interrupted_download);

    ASSERT_TRUE(run_ready(true));  // cleans the download up
    ASSERT_TRUE(update(2));
    save(Scenario::handoff);

    // The hand-off whose launcher never resolves its activation: Continue falls back from it.
    ASSERT_TRUE(run_ready(false));
    save(Scenario::fallback);

    restore(Scenario::handoff);
    ASSERT_TRUE(run_ready(true));
    ASSERT_TRUE(update(3));
    save(Scenario::retirement);
  }
  static bool recovers_previous(Scenario scenario) { return scenario == Scenario::fallback; }

  fs::path control_ = tmp_.path() / "control";
  fs::path snapshots_ = tmp_.path() / "snapshots";
};

TEST_F(KillCampaign, EveryKilledRunIsRecoveredByTheNext) {
  const auto budget = std::chrono::seconds(campaign_setting("KQ_FLOW_KILL_CAMPAIGN_SECONDS", 30));
  const std::uint64_t seed = campaign_setting("KQ_FLOW_KILL_CAMPAIGN_SEED", std::random_device{}());
  std::printf("flow kill campaign seed %llu\n", static_cast<unsigned long long>(seed));
  std::mt19937_64 random(seed);
  const auto start = Clock::now();

  prepare_scenarios();
  if (HasFatalFailure()) return;
  // One unkilled run of each scenario: it must succeed, and its length bounds the random kills.
  std::map<Scenario, Clock::duration> measured;
  for (Scenario scenario : kScenarios) {
    restore(scenario);
    write_control("none");
    const auto begun = Clock::now();
    const KilledRun whole = run_flow(recovers_previous(scenario));
    measured[scenario] = Clock::now() - begun;
    ASSERT_EQ(whole.status, 0) << name_of(scenario) << ": " << whole.failure();
    forget_launchers();
  }

  std::map<std::string, int> kills;  // per cut point, "random" for the random moments
  int rounds = 0, recoveries = 0, unusable = 0, finished_before_kill = 0;
  // One round: the scenario's run killed when `kill_when` says so, then a plain run that must
  // recover the root.
  auto round = [&](Scenario scenario, std::string_view cut,
                   const std::function<bool(pid_t)>& kill_when) {
    ++rounds;
    restore(scenario);
    write_control(cut);
    const KilledRun killed = run_flow(recovers_previous(scenario), kill_when);
    if (!killed.killed) {
      // A random moment after the run's end, or a cut point the run never reached.
      EXPECT_EQ(killed.status, 0) << name_of(scenario) << " at " << cut << ": " << killed.failure();
      ++finished_before_kill;
      forget_launchers();
      return false;
    }
    forget_launchers();
    write_control("none");
    const KilledRun next = run_flow();
    if (next.status == 0) {
      ++recoveries;
    } else {
      ++unusable;
      ADD_FAILURE() << name_of(scenario) << " killed at " << cut << " left the root unusable: "
                    << next.failure();
    }
    forget_launchers();
    return true;
  };

  // A cut round waits for its cut however long the run takes to get there: a run that ends
  // without reaching it fails the round.
  for (const auto& [scenario, cut] : kCutRounds) {
    const std::string at = cut;
    bool reached = false;
    round(scenario, at, [&](pid_t pid) {
      reached = marker_written(at, pid);
      return reached;
    });
    EXPECT_TRUE(reached) << name_of(scenario) << " never reached " << at;
    if (reached) ++kills[at];
  }
  for (int n = 0; n < 5 || Clock::now() - start < budget; ++n) {
    const Scenario scenario = kScenarios[random() % std::size(kScenarios)];
    const auto length = std::chrono::duration_cast<std::chrono::microseconds>(measured[scenario]);
    const auto delay = std::chrono::microseconds(
        std::uniform_int_distribution<std::int64_t>(0, length.count())(random));
    const auto begun = Clock::now();
    if (round(scenario, "none", [&](pid_t) { return Clock::now() - begun >= delay; })) {
      ++kills["random"];
    }
  }

  std::printf("flow kill campaign: %d rounds in %.1f s\n", rounds,
              std::chrono::duration<double>(Clock::now() - start).count());
  for (Scenario scenario : kScenarios) {
    std::printf("  unkilled %-20s %.0f ms\n", name_of(scenario),
                std::chrono::duration<double, std::milli>(measured[scenario]).count());
  }
  for (const auto& [cut, n] : kills) std::printf("  kills at %-26s %d\n", cut.c_str(), n);
  std::printf("  runs that ended before their random moment %d\n", finished_before_kill);
  std::printf("  recoveries %d, roots left unusable %d\n", recoveries, unusable);
  EXPECT_EQ(unusable, 0);
}

// The processes whose parent is `pid`.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto child = static_cast<pid_t>(std::stol(name));
    if (platform::testing::parent_of(static_cast<std::uint32_t>(child)) == pid) {
      children.push_back(child);
    }
  }
  return children;
}

TEST_F(KillCampaign, AKilledKeeperTakesItsLauncherWithIt) {
  // The job's keeper killed while the launcher waits to run, once it runs its image, and while
  // the run waits for its readiness: the run fails with the job's own failure, no process of
  // the job survives, and the next run starts exactly one launcher.
  struct Moment {
    const char* name;
    std::string_view cut;  // where the run pauses, or "none"
    std::string mode;      // the launcher's
    bool ran;              // whether the launcher has run its image (and said so) by then
  };
  const Moment moments[] = {
      {"at the launcher's fork", "launcher_spawned", "ready", false},
      {"at the launcher's exec", "launcher_resumed", "ready", true},
      {"while the run waits for readiness", "none", "silent", true},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    write_control(m.cut);
    steer(m.mode);
    const std::size_t started = launchers().size();
    pid_t keeper = 0;
    std::optional<OwnProcess> held_keeper, held_launcher;
    const KilledRun run = run_flow(false, [&](pid_t pid) {
      if (keeper != 0) return false;
      const bool paused = m.cut != "none";
      if (paused && !marker_written(m.cut, pid)) return false;
      if (m.ran && launchers().size() == started) return false;
      // The run's one child is the keeper, whose one child is the launcher.
      const std::vector<pid_t> keepers = children_of(pid);
      if (keepers.size() != 1) return false;
      const std::vector<pid_t> below = children_of(keepers[0]);
      if (below.size() != 1) return false;
      held_keeper = OwnProcess::hold_child_of(static_cast<std::uint32_t>(keepers[0]), pid);
      held_launcher =
          OwnProcess::hold_child_of(static_cast<std::uint32_t>(below[0]), keepers[0]);
      if (!held_keeper || !held_launcher) return false;
      keeper = keepers[0];
      // The run goes on only once the keeper has ended, not merely been signalled.
      EXPECT_TRUE(held_keeper->kill());
      if (paused) release_cut(control_, m.cut, pid);
      return false;
    });
    ASSERT_NE(keeper, 0) << run.failure();
    EXPECT_EQ(run.status, 1) << run.failure();
    EXPECT_TRUE(run.reached("bootstrap_refused: process custody unknown")) << run.output;
    // Both ended, and were handed to this process, the nearest reaper.
    EXPECT_TRUE(runtime::testing::eventually([&] {
      reap_orphans();
      return held_keeper->ended() && held_launcher->ended();
    })) << "the job's processes survived";

    write_control("none");
    steer("ready");
    const KilledRun next = run_flow();
    EXPECT_EQ(next.status, 0) << next.failure();
    const std::vector<pid_t> now = launchers();
    ASSERT_EQ(now.size(), started + (m.ran ? 2 : 1));
    for (const pid_t pid : now) {
      EXPECT_EQ(running_launcher(pid).has_value(), pid == now.back()) << pid;
    }
    forget_launchers();
  }
}

}  // namespace
}  // namespace kq::release::flow
