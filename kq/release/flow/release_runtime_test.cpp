#include "kq/release/flow/release_runtime.h"

#include <gtest/gtest.h>

#include "kq/release/flow/flow_test_support.h"
#include "kq/release/installation/installation.h"
#include "kq/release/runtime/install_mutex.h"
#include "kq/release/runtime/process_custody.h"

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

}  // namespace
}  // namespace kq::release::flow
