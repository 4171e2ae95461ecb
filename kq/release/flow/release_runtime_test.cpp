#include "kq/release/flow/release_runtime.h"

#include <gtest/gtest.h>

#include "kq/release/flow/flow_test_support.h"
#include "kq/release/flow/launcher_start.h"
#include "kq/release/flow/launcher_start_testing.h"
#include "kq/release/installation/installation.h"
#include "kq/release/runtime/install_mutex.h"
#include "kq/release/runtime/process_custody.h"
#include "kq/release/runtime/custody_test_support.h"

namespace kq::release::flow {
namespace {

using namespace testing;

class Runs : public SeededRoot {
 protected:
  Status run(bool recover_previous = false) {
    return run_release_runtime(drive_.string(), root(), bootstrap(), channel(), recover_previous);
  }
  Result<Selection> stored() {
    auto open = KQ_TRY(installation::open_installation(root(), bootstrap(), channel()));
    return open.selection;
  }
  // The first run, its launcher ended.
  void installed() {
    steer("ready");
    Status first = run();
    ASSERT_TRUE(first) << first.error().text();
    end_launchers();
  }
};

TEST_F(Runs, ReadyLauncherIsRecordedAsTheTransitionsChild) {
  installed();
  auto state = stored();
  ASSERT_TRUE(state) << state.error().text();
  ASSERT_TRUE(state->transition);
  EXPECT_EQ(state->transition->phase, HandoffPhase::pending_launch);
  // No previous release: the transition goes from the active release to itself.
  EXPECT_EQ(state->transition->from_artifact, state->active->artifact_sha256);
  EXPECT_EQ(state->transition->to_artifact, state->active->artifact_sha256);
  ASSERT_TRUE(state->transition->child);
  EXPECT_EQ(state->transition->parent, *runtime::current_process_identity());
}

TEST_F(Runs, LaunchersThatDoNotConfirmGiveTheirTexts) {
  installed();
  const std::pair<std::string, std::string> cases[] = {
      {"exit-early", "launcher exited before readiness; use startup recovery"},
      {"bad-attempt", "readiness IPC identity"},
      {"long", "readiness IPC bound"},
  };
  for (const auto& [mode, text] : cases) {
    steer(mode);
    Status ran = run();
    ASSERT_FALSE(ran) << mode;
    EXPECT_EQ(ran.error().text(), text) << mode;
  }
}

TEST_F(Runs, ASilentLauncherLeavesTheRunUnconfirmedWithItsChildOwnedAndLive) {
  installed();
  steer("silent");
  testing::set_readiness_limit(std::chrono::milliseconds(300));
  Status ran = run();
  testing::set_readiness_limit(kReadinessLimit);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().text(), "launcher readiness unknown; exact child remains owned and live");
  // Released from its job, the launcher outlives the run, and the state names it.
  ASSERT_EQ(launchers().size(), 2u);
  const pid_t silent = launchers().back();
  const auto launcher = runtime::testing::hold_launcher(static_cast<std::uint32_t>(silent), drive_);
  ASSERT_TRUE(launcher);
  EXPECT_FALSE(launcher->ended());
  auto state = stored();
  ASSERT_TRUE(state) << state.error().text();
  ASSERT_TRUE(state->transition && state->transition->child);
  EXPECT_EQ(state->transition->child->pid, static_cast<std::uint32_t>(silent));
  // While it runs, no later run may start another launcher.
  steer("ready");
  Status again = run();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "exact prior process is still live");
  ASSERT_TRUE(launcher->kill());
  Status after = run();
  EXPECT_TRUE(after) << after.error().text();
}

TEST_F(Runs, TryAgainAfterAFailedLaunchInThisProcessMakesProgress) {
  installed();
  steer("exit-early");
  ASSERT_FALSE(run());
  // The transition names this process as its parent; the next pass must not refuse it.
  steer("ready");
  Status again = run();
  ASSERT_TRUE(again) << again.error().text();
}

TEST_F(Runs, ALiveRecordedChildOrASecondOwnerRefusesTheRunAndChangesNothing) {
  installed();
  steer("ready");
  ASSERT_TRUE(run());
  const Result<Selection> launched = stored();
  ASSERT_TRUE(launched);
  Status second = run();  // the launcher of the run before still runs
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(), "exact prior process is still live");
  EXPECT_EQ(*stored(), *launched);

  end_launchers();
  auto owner = runtime::acquire_install_mutex(root());
  ASSERT_TRUE(owner) << owner.error().text();
  Status blocked = run();
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().text(), "bootstrap or uninstall already owns this installation");
  EXPECT_EQ(*stored(), *launched);
}

TEST_F(Runs, RecoveryWithoutAPreviousReleaseIsRefused) {
  installed();
  Status ran = run(true);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().text(), "no registered previous release");
}

class Handoff : public Runs {
 protected:
  void SetUp() override {
    Runs::SetUp();
    fs::copy_file(deployment() / "channel.json", drive_ / "channel.json");
    fs::copy_file(deployment() / "repository/1.root.json", drive_ / "root.json");
  }
  // Whether the launchers started from now on resolve their activation.
  void resolving(bool on) {
    if (on) {
      write_test_file(drive_ / "launcher-resolve", std::string(KQ_UPDATE_HELPER) + "\n");
    } else {
      fs::remove(drive_ / "launcher-resolve");
    }
  }
  // Waits until the newest launcher has resolved its activation, as a release's launcher does
  // once the bootstrap that started it has ended: the transition and a prepared release that
  // is now the active one are cleared.
  void resolve_activation() {
    ASSERT_FALSE(launchers().empty());
    const fs::path report = drive_ / ("resolved-" + std::to_string(launchers().back()));
    ASSERT_TRUE(runtime::testing::eventually(
        [&] { return read_test_file(report).value_or("").starts_with("resolved"); }))
        << read_test_file(report).value_or("(no report)");
  }
  std::string update(std::uint64_t sequence = 2) {
    return stage_update(root(), update_dir(sequence), package_path(sequence),
                        deployment() / "channel.json", deployment() / "repository/1.root.json");
  }
  // A hand-off to release `sequence` staged by the update helper, run to readiness.
  void hand_off_to(std::uint64_t sequence) {
    ASSERT_EQ(update(sequence), "");
    steer("ready");
    Status handed = run();
    ASSERT_TRUE(handed) << handed.error().text();
    resolve_activation();
    auto state = stored();
    ASSERT_TRUE(state);
    ASSERT_EQ(state->active->sequence, sequence);
    EXPECT_FALSE(state->transition);
  }
  // Releases 1, 2 and 3 in turn: release 1 leaves the slots, and its retirement cannot finish
  // while its first launcher still runs from its directory, so it stays pending. That launcher
  // and the state.
  void hold_retirement_of_release_1(pid_t& first_launcher, Selection& pending) {
    resolving(true);
    steer("ready");
    ASSERT_TRUE(run());
    resolve_activation();
    first_launcher = launchers().front();
    hand_off_to(2);
    hand_off_to(3);
    auto state = stored();
    ASSERT_TRUE(state) << state.error().text();
    ASSERT_TRUE(state->retire);
    ASSERT_EQ(state->retire->release.sequence, 1u);
    pending = *state;
  }
};

TEST_F(Handoff, TheUpdateHelpersReleaseBecomesActiveAndContinueFallsBackFromIt) {
  resolving(true);
  steer("ready");
  ASSERT_TRUE(run());
  resolve_activation();
  ASSERT_EQ(update(), "");
  auto waiting = stored();
  ASSERT_TRUE(waiting) << waiting.error().text();
  ASSERT_TRUE(waiting->prepared && waiting->transition);
  EXPECT_EQ(waiting->transition->phase, HandoffPhase::waiting_parent);

  // This launcher leaves its activation unresolved, as one that failed to start its client.
  resolving(false);
  Status handed = run();
  ASSERT_TRUE(handed) << handed.error().text();
  auto after = stored();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->active->sequence, 2u);
  EXPECT_EQ(after->previous->sequence, 1u);
  EXPECT_EQ(after->transition->phase, HandoffPhase::pending_launch);
  EXPECT_NE(after->transition->from_artifact, after->transition->to_artifact);
  end_launchers();

  // Continue: the release that ran before the hand-off is active again, the candidate kept
  // as previous and its failure recorded.
  Status fallen = run(true);
  ASSERT_TRUE(fallen) << fallen.error().text();
  auto back = stored();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->active->sequence, 1u);
  EXPECT_EQ(back->previous->sequence, 2u);
  ASSERT_TRUE(back->last_failure);
  EXPECT_EQ(back->last_failure->reason, FailureReason::startup_exited);
  EXPECT_EQ(back->last_failure->artifact_sha256, after->active->artifact_sha256);
  EXPECT_FALSE(back->prepared);
}

TEST_F(Handoff, AHandoffThatDropsAReleaseWhileARetirementIsPendingDrainsItFirst) {
  pid_t first_launcher = 0;
  Selection pending;
  ASSERT_NO_FATAL_FAILURE(hold_retirement_of_release_1(first_launcher, pending));

  // While it is pending, the hand-off to 4 would drop release 2 too: the retirement is drained
  // first. Its own failure stands as the run's error...
  ASSERT_EQ(update(4), "");
  Status blocked = run();
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().text(), "retiring executable remains live");
  // ... and once its launcher has ended, the hand-off goes through.
  end_launcher(first_launcher);
  Status handed = run();
  ASSERT_TRUE(handed) << handed.error().text();
  auto after = stored();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->active->sequence, 4u);
  EXPECT_EQ(after->previous->sequence, 3u);
  ASSERT_TRUE(after->retire);
  EXPECT_EQ(after->retire->release.sequence, 2u);
  EXPECT_FALSE(fs::exists(root() / "releases" / ("1-" + pending.retire->release.artifact_sha256)));
}

TEST_F(Handoff, ContinueOnAWaitingHandoffWhileARetirementIsPendingDrainsItFirst) {
  pid_t first_launcher = 0;
  Selection pending;
  ASSERT_NO_FATAL_FAILURE(hold_retirement_of_release_1(first_launcher, pending));

  // Continue on the waiting hand-off to 4 keeps 3 active and sets 4 aside as previous, which
  // drops release 2: the pending retirement is drained first, and its failure stands.
  ASSERT_EQ(update(4), "");
  resolving(false);
  const Result<Selection> waiting = stored();
  Status blocked = run(true);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().text(), "retiring executable remains live");
  EXPECT_EQ(*stored(), *waiting);
  end_launcher(first_launcher);
  Status fallen = run(true);
  ASSERT_TRUE(fallen) << fallen.error().text();
  auto after = stored();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->active->sequence, 3u);
  EXPECT_EQ(after->previous->sequence, 4u);
  ASSERT_TRUE(after->retire);
  EXPECT_EQ(after->retire->release.sequence, 2u);
  ASSERT_TRUE(after->last_failure);
  EXPECT_EQ(after->last_failure->artifact_sha256, waiting->prepared->artifact_sha256);
  EXPECT_FALSE(fs::exists(root() / "releases" / ("1-" + pending.retire->release.artifact_sha256)));
}

// A replacement that drops no release does not wait for a pending retirement: the user can fall
// back, or hand off to the previous release, while a process of the retiring release runs.
TEST_F(Handoff, AReplacementThatDropsNoReleaseLeavesThePendingRetirementAlone) {
  for (const bool handoff : {false, true}) {
    SCOPED_TRACE(handoff ? "a hand-off to the previous release" : "Continue after an early exit");
    pid_t first_launcher = 0;
    Selection pending;
    ASSERT_NO_FATAL_FAILURE(hold_retirement_of_release_1(first_launcher, pending));
    resolving(false);
    if (handoff) {
      // A waiting hand-off from 3 to 2, recorded by a parent that has ended.
      auto open = installation::open_installation(root(), bootstrap(), channel());
      ASSERT_TRUE(open) << open.error().text();
      const ProcessIdentity self = *runtime::current_process_identity();
      Selection next = open->selection;
      next.prepared = next.previous;
      next.transition = release::Handoff{
          "0123456789abcdef0123456789abcdef", next.active->artifact_sha256,
          next.previous->artifact_sha256, HandoffPhase::waiting_parent,
          ProcessIdentity{self.pid, self.created + 1}, std::nullopt};
      Status recorded = installation::replace_installation_state(*open, std::move(next));
      ASSERT_TRUE(recorded) << recorded.error().text();
    } else {
      steer("exit-early");
      Status exited = run();
      ASSERT_FALSE(exited);
      EXPECT_EQ(exited.error().text(), "launcher exited before readiness; use startup recovery");
    }
    steer("ready");
    Status ran = run(/*recover_previous=*/!handoff);
    ASSERT_TRUE(ran) << ran.error().text();
    auto after = stored();
    ASSERT_TRUE(after) << after.error().text();
    EXPECT_EQ(after->active->sequence, 2u);
    EXPECT_EQ(after->previous->sequence, 3u);
    ASSERT_TRUE(after->retire);
    EXPECT_EQ(after->retire->release, pending.retire->release);
    EXPECT_FALSE(after->retire->deleting);
    EXPECT_TRUE(fs::exists(root() / "releases" / ("1-" + pending.retire->release.artifact_sha256)));
    end_launchers();
    fs::remove_all(root());
    fs::remove_all(drive_);
    SetUp();
  }
}

TEST_F(Handoff, ContinueOnAWaitingHandoffKeepsTheActiveReleaseAndSetsTheCandidateAside) {
  resolving(true);
  steer("ready");
  ASSERT_TRUE(run());
  resolve_activation();
  ASSERT_EQ(update(), "");
  const Result<Selection> waiting = stored();
  ASSERT_TRUE(waiting);
  resolving(false);
  Status ran = run(true);
  ASSERT_TRUE(ran) << ran.error().text();
  auto after = stored();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->active->sequence, 1u);
  ASSERT_TRUE(after->previous);
  EXPECT_EQ(after->previous->sequence, 2u);
  EXPECT_FALSE(after->prepared);
  ASSERT_TRUE(after->last_failure);
  EXPECT_EQ(after->last_failure->attempt, waiting->transition->attempt);
  EXPECT_EQ(after->last_failure->artifact_sha256, waiting->prepared->artifact_sha256);
  EXPECT_EQ(after->last_failure->reason, FailureReason::startup_exited);
}

TEST_F(Handoff, AWaitingHandoffWhoseParentStillRunsIsRefused) {
  resolving(true);
  steer("ready");
  ASSERT_TRUE(run());
  resolve_activation();
  ASSERT_EQ(update(), "");
  // The transition's parent is made a process that runs.
  auto child = runtime::testing::run_idle_launcher(runtime::testing::copy_launcher(tmp_.path(), "idle/velquor-launcher.exe"));
  ASSERT_TRUE(child) << child.error().text();
  {
    auto open = installation::open_installation(root(), bootstrap(), channel());
    ASSERT_TRUE(open);
    Selection next = open->selection;
    next.transition->parent = child->identity;
    ASSERT_TRUE(installation::replace_installation_state(*open, std::move(next)));
  }
  const Result<Selection> before = stored();
  for (bool recover : {false, true}) {
    Status ran = run(recover);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().text(), "exact prior process is still live");
    EXPECT_EQ(*stored(), *before);
  }
}

}  // namespace
}  // namespace kq::release::flow
