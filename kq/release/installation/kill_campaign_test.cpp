// Kills a process that goes through the life of an installation (create, seed staging and
// extraction, move, cleanup, uninstall) with SIGKILL, at each reachable cut point and at random
// moments, and proves that the next run always finishes or undoes what the killed one left.
//
// KQ_KILL_CAMPAIGN_SECONDS and KQ_KILL_CAMPAIGN_KILLS raise the bounds (60 s, 300 kills) for
// longer local runs; KQ_KILL_CAMPAIGN_SEED repeats a run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>

#include "kq/platform/process_namespace_test_support.h"
#include "kq/release/channel/kill_campaign_test_support.h"
#include "kq/release/installation/installer_root_test_support.h"

namespace kq::release::installation {
namespace {

using namespace testing;
using release::testing::campaign_setting;
using release::testing::cut_marker_written;
using release::testing::KilledRun;
using Clock = std::chrono::steady_clock;

// The cut points this program reaches: the admission's, extraction's and cleanup's. The others
// belong to the launcher start, the main flow, retirement or download work, which this driver
// does not run.
const char* const kReachableCuts[] = {
    "stage_reserved", "stage_file_written", "move_intent", "work_moved",
    "work_file_deleted", "work_directory_deleted", "work_cache_phase", "work_before_clear",
};

// One cycle of cut rounds: each cleanup cut follows a kill that leaves the trees it deletes.
const char* const kCutCycle[] = {
    "stage_reserved", "move_intent",        "work_file_deleted", "work_moved",
    "work_directory_deleted", "stage_file_written", "work_cache_phase", "work_moved",
    "work_before_clear",
};

class KillCampaign : public InstallerRootFixture {
 protected:

  // Everything but the two programs goes; the seed comes back as the installer placed it.
  void reset_root() {
    for (const auto& e : fs::directory_iterator(root())) {
      const std::string name = e.path().filename().string();
      if (name != "velquor-bootstrap.exe" && name != "uninstall.exe") fs::remove_all(e.path());
    }
    fs::copy(deployment() / "seed", root() / "seed", fs::copy_options::recursive);
  }

  void write_control(std::string_view cut) { release::testing::write_fault_control(control_.path(), cut); }

  // Starts the driver; `kill_when` decides, polled every millisecond, when to kill it.
  KilledRun run_driver(const std::function<bool(pid_t)>& kill_when) {
    return release::testing::run_killable(
        {(root() / "uninstall.exe").string(), "run", root().string(),
         (deployment() / "repository/1.root.json").string(), channel_file().string(),
         (deployment() / "inventory.json").string()},
        release::testing::run_environment({"VELQUOR_RELEASE_FAULT_CONTROL=" + control_.path().string()}),
        output_.path() / "driver.out", kill_when);
  }

  // Whether any file the uninstaller expects is gone, so its deletion phase had begun: a seed
  // file, or a file of the admitted release when its directory is still there.
  bool expected_files_incomplete() const {
    for (const auto& e : fs::recursive_directory_iterator(deployment() / "seed")) {
      const fs::path relative = e.path().lexically_relative(deployment());
      if (e.is_regular_file() && !fs::exists(root() / relative)) return true;
    }
    if (!fs::exists(root() / "releases")) return false;
    for (const auto& dir : fs::directory_iterator(root() / "releases")) {
      for (const Entry& entry : manifest().files) {
        if (!fs::exists(dir.path() / entry.path)) return true;
      }
    }
    return false;
  }

  void run_campaign();

  TempDir control_;
  TempDir output_;
};

// The uninstaller's guard reads the machine's whole process list: in a PID namespace of its own
// (where the kernel allows one) the campaign's runs see only its own processes, whatever other
// programs of the machine run.
TEST_F(KillCampaign, EveryKilledRunIsFinishedOrUndoneByTheNext) {
  platform::testing::run_with_own_processes_only([&] { run_campaign(); });
}

void KillCampaign::run_campaign() {
  const auto budget = std::chrono::seconds(campaign_setting("KQ_KILL_CAMPAIGN_SECONDS", 60));
  const std::uint64_t max_kills = campaign_setting("KQ_KILL_CAMPAIGN_KILLS", 300);
  const std::uint64_t seed = campaign_setting("KQ_KILL_CAMPAIGN_SEED", std::random_device{}());
  std::printf("kill campaign seed %llu\n", static_cast<unsigned long long>(seed));
  std::mt19937_64 random(seed);
  const auto start = Clock::now();

  // One run that nothing stops gives the length the random kills spread over.
  write_control("none");
  const auto measured_start = Clock::now();
  const KilledRun whole = run_driver([](pid_t) { return false; });
  const auto measured = Clock::now() - measured_start;
  ASSERT_EQ(whole.status, 0) << whole.output;
  ASSERT_TRUE(whole.reached("admitted") && whole.reached("ok")) << whole.output;
  reset_root();

  std::map<std::string, int> kills;      // per cut point, "random" for the random moments
  std::map<std::string, int> markers;    // cut points whose marker was seen
  int recoveries = 0, unusable = 0, in_uninstall_deletion = 0, rounds = 0, total_kills = 0;
  // At least one whole cycle of cut rounds, however long it takes; then rounds until the
  // budget or the kills run out.
  const auto more = [&] {
    if (static_cast<std::size_t>(rounds) < std::size(kCutCycle)) return true;
    return Clock::now() - start < budget && static_cast<std::uint64_t>(total_kills) < max_kills;
  };
  while (more()) {
    ++rounds;
    // A cycle of cut rounds, then as many rounds killed at random moments.
    const std::size_t position = (rounds - 1) % (2 * std::size(kCutCycle));
    const bool at_cut = position < std::size(kCutCycle);
    const std::string cut = at_cut ? kCutCycle[position] : "none";
    write_control(cut);
    EXPECT_TRUE(no_product_processes());
    std::string seen;
    const auto delay = std::chrono::nanoseconds(std::uniform_int_distribution<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::nanoseconds>(measured).count())(random));
    const auto launched = Clock::now();
    const KilledRun outcome = run_driver([&](pid_t pid) {
      if (!at_cut) return Clock::now() - launched >= delay;
      // However long the run takes to reach its cut; one that ends first is not killed.
      if (!cut_marker_written(control_.path(), cut, pid)) return false;
      seen = cut;
      return true;
    });
    if (!seen.empty()) ++markers[seen];
    if (outcome.reached("recovered") && (outcome.reached("pending") || outcome.reached("discarded"))) {
      ++recoveries;
    }
    if (outcome.killed) {
      ++total_kills;
      ++kills[at_cut ? cut : "random"];
      if (outcome.reached("uninstall") && expected_files_incomplete()) {
        // What an interrupted uninstall leaves is not resumed: start over from the installer.
        ++in_uninstall_deletion;
        reset_root();
      }
      continue;
    }
    if (outcome.status == 0) {
      reset_root();  // uninstalled; install again
      continue;
    }
    // A run that failed on its own: before its cleanup finished, the root was left unusable.
    if (!outcome.reached("recovered")) {
      ++unusable;
      ADD_FAILURE() << "root left unusable after round " << rounds << ":\n" << outcome.output;
    } else {
      ADD_FAILURE() << "run failed after its cleanup in round " << rounds << ":\n" << outcome.output;
    }
    reset_root();
  }

  std::printf("kill campaign: %d rounds, %d kills in %.1f s (an unkilled run takes %.0f ms)\n",
              rounds, total_kills,
              std::chrono::duration<double>(Clock::now() - start).count(),
              std::chrono::duration<double, std::milli>(measured).count());
  for (const auto& [cut, n] : kills) std::printf("  kills at %-24s %d\n", cut.c_str(), n);
  std::printf("  recoveries %d, roots left unusable %d, kills inside the uninstaller's deletion %d\n",
              recoveries, unusable, in_uninstall_deletion);
  EXPECT_EQ(unusable, 0);
  for (const char* cut : kReachableCuts) EXPECT_GE(markers[cut], 1) << cut << " never reached";
  EXPECT_GT(recoveries, 0);
}

}  // namespace
}  // namespace kq::release::installation
