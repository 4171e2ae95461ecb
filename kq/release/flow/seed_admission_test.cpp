#include "kq/release/flow/seed_admission.h"

#include <gtest/gtest.h>

#include "kq/release/flow/flow_test_support.h"
#include "kq/release/flow/release_runtime.h"
#include "kq/release/installation/installation.h"

namespace kq::release::flow {
namespace {

using namespace testing;

class FirstRun : public SeededRoot {
 protected:
  Status run(bool recover = false) {
    return run_release_runtime(drive_.string(), root(), bootstrap(), channel(), recover);
  }
};

TEST_F(FirstRun, AdmitsTheSeedAndReachesReadyThenTheNextRunLaunchesIt) {
  steer("ready");
  Status first = run();
  ASSERT_TRUE(first) << first.error().text();
  auto open = installation::open_installation(root(), bootstrap(), channel());
  ASSERT_TRUE(open) << open.error().text();
  ASSERT_TRUE(open->selection.active);
  EXPECT_EQ(open->selection.active->sequence, 1u);
  EXPECT_FALSE(open->selection.work);
  ASSERT_TRUE(open->selection.transition);
  const std::string attempt = open->selection.transition->attempt;
  open = Result<installation::Installation>(fail("closed"));

  end_launchers();
  Status second = run();
  ASSERT_TRUE(second) << second.error().text();
  // A pending launch is started again under its attempt.
  auto reopened = installation::open_installation(root(), bootstrap(), channel());
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->selection.transition->attempt, attempt);
}

TEST_F(FirstRun, AMissingSeedFileStopsItBeforeAnythingIsMade) {
  fs::remove(root() / "seed/metadata/snapshot.json");
  Status ran = run();
  ASSERT_FALSE(ran);
  EXPECT_NE(ran.error().text().find("No such file or directory"), std::string::npos)
      << ran.error().text();
  EXPECT_FALSE(fs::exists(root() / "state"));
}

TEST_F(FirstRun, AnAdmittedInstallationRefusesASecondAdmission) {
  steer("ready");
  ASSERT_TRUE(run());
  auto open = installation::open_installation(root(), bootstrap(), channel());
  ASSERT_TRUE(open);
  Status again = admit_seed(*open);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "seed already admitted");
}

}  // namespace
}  // namespace kq::release::flow
