// A release whose launcher passes every check of its image but cannot start, staged by the
// stand-in update helper and handed off by the next run: one that dies as soon as it runs, and
// one whose interpreter the kernel cannot find. The run that hands off fails; Continue (the
// run with the recovery request) makes the release before it active again and starts it, and
// the uninstaller then removes the installation. Nothing is left stuck.
//
// A release whose launcher the kernel would not run at all, prepared by a helper that does not
// judge launchers: the hand-off refuses it while the release before it stays active, and
// Continue drops it.
#include <gtest/gtest.h>

#include <set>

#include "kq/platform/elf_image_test_support.h"
#include "kq/release/flow/bootstrap_entry.h"
#include "kq/release/flow/flow_test_support.h"
#include "kq/release/flow/release_runtime.h"
#include "kq/release/flow/signed_release_test_support.h"
#include "kq/release/installation/installation.h"

namespace kq::release::flow {
namespace {

using namespace testing;

class LauncherRecovery : public SeededRoot {
 protected:
  static void SetUpTestSuite() {
    SeededRoot::SetUpTestSuite();
    if (::testing::Test::HasFatalFailure()) return;
    // Release 2 again, with a launcher that cannot get ready: one that starts no process that
    // could, which the kit publishes (nothing in the image tells), and one the kernel would not
    // run, released by a signer that does not judge launchers (the kit would refuse it).
    std::string cut_short = platform::testing::crafted_static_pie(4096).bytes();
    cut_short.resize(2048);
    struct Unstartable {
      const char* name;
      std::string bytes;
      bool published;
    };
    const Unstartable launchers[] = {
        // Its entry point is the first byte of its header, in a segment that may not be run.
        {"dies-at-once", platform::testing::crafted_static_pie().bytes(), true},
        {"missing-interpreter",
         platform::testing::crafted_dynamic("/nonexistent/velquor-ld.so").bytes(), true},
        {"relative-interpreter", platform::testing::crafted_dynamic("velquor-ld.so").bytes(), false},
        {"cut-short", cut_short, false},
    };
    for (const auto& [name, bytes, published] : launchers) {
      const fs::path dir = shared_->path() / "unstartable" / name;
      auto header = write_release(dir, *root_metadata_, 2, *realm_);
      ASSERT_TRUE(header) << header.error().text();
      write_test_file(dir / "velquor-launcher.exe", bytes);
      auto built = package_builder::build_package(dir, *header, package_of(name));
      ASSERT_TRUE(built) << built.error().text();
      Status authorized = authorize_update(deployment(), package_of(name), published, metadata_of(name));
      ASSERT_TRUE(authorized) << authorized.error().text();
    }
  }
  static fs::path package_of(const std::string& name) {
    return shared_->path() / "unstartable" / (name + ".vqa");
  }
  static fs::path metadata_of(const std::string& name) {
    return shared_->path() / "unstartable" / ("update-" + name);
  }

  void SetUp() override {
    SeededRoot::SetUp();
    fs::copy_file(deployment() / "channel.json", drive_ / "channel.json");
    fs::copy_file(deployment() / "repository/1.root.json", drive_ / "root.json");
    // Every launcher resolves its activation once the run that started it has ended.
    write_test_file(drive_ / "launcher-resolve", std::string(KQ_UPDATE_HELPER) + "\n");
    steer("ready");
  }

  Status run(bool recover_previous = false) {
    return run_release_runtime(drive_.string(), root(), bootstrap(), channel(), recover_previous);
  }
  Result<Selection> stored() {
    auto open = KQ_TRY(installation::open_installation(root(), bootstrap(), channel()));
    return open.selection;
  }
  // Runs the bootstrap with `recover_previous` and waits until the launcher it started has
  // resolved its activation.
  void run_to_resolution(bool recover_previous = false) {
    const std::size_t before = launchers().size();
    Status ran = run(recover_previous);
    ASSERT_TRUE(ran) << ran.error().text();
    ASSERT_EQ(launchers().size(), before + 1);
    const fs::path report = drive_ / ("resolved-" + std::to_string(launchers().back()));
    ASSERT_TRUE(runtime::testing::eventually(
        [&] { return read_test_file(report).value_or("").starts_with("resolved"); }))
        << read_test_file(report).value_or("(no report)");
    end_launchers();
  }
  // Uninstalls the root with the bootstrap installed beside its copy uninstall.exe: "" once
  // only the two are left, else what it said.
  std::string uninstall() {
    for (const char* name : {"velquor-bootstrap.exe", "uninstall.exe"}) {
      fs::copy_file(KQ_FLOW_DRIVER, root() / name, fs::copy_options::overwrite_existing);
    }
    const auto [output, status] = run_command(shell_quote(root() / "uninstall.exe") + " " +
                                              shell_quote(deployment()) + " --uninstall 2>&1");
    if (status != 0) return output;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root())) names.insert(entry.path().filename());
    if (names != std::set<std::string>{"uninstall.exe", "velquor-bootstrap.exe"}) return "entries left";
    return "";
  }

  // Release 1 runs, `name` is staged and handed off, its start fails with `failure`, then
  // Continue brings release 1 back and the uninstaller removes everything.
  void recover_from(const std::string& name, const std::string& failure) {
    ASSERT_NO_FATAL_FAILURE(run_to_resolution());
    ASSERT_EQ(stage_update(root(), metadata_of(name), package_of(name),
                           deployment() / "channel.json", deployment() / "repository/1.root.json"),
              "");
    auto staged = stored();
    ASSERT_TRUE(staged) << staged.error().text();
    ASSERT_TRUE(staged->prepared);
    const std::string candidate = staged->prepared->artifact_sha256;

    // The hand-off makes it active; its start fails, and so does every later one.
    for (int attempt = 0; attempt < 2; ++attempt) {
      Status handed = run();
      ASSERT_FALSE(handed);
      EXPECT_EQ(handed.error().text(), failure);
      auto failed = stored();
      ASSERT_TRUE(failed) << failed.error().text();
      EXPECT_EQ(failed->active->artifact_sha256, candidate);
      EXPECT_TRUE(failed->transition);
    }
    // Until the activation is resolved the uninstaller refuses.
    EXPECT_NE(uninstall().find("resolve activation before uninstall"), std::string::npos);

    ASSERT_NO_FATAL_FAILURE(run_to_resolution(true));
    auto back = stored();
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back->active->sequence, 1u);
    ASSERT_TRUE(back->previous);
    EXPECT_EQ(back->previous->artifact_sha256, candidate);
    ASSERT_TRUE(back->last_failure);
    EXPECT_EQ(back->last_failure->artifact_sha256, candidate);
    EXPECT_FALSE(back->transition);
    EXPECT_FALSE(back->prepared);

    EXPECT_EQ(uninstall(), "");
  }

  // Release 1 runs and `name` is prepared without its launcher judged. Every hand-off to it
  // fails with `failure` before anything is recorded or started, and says so in one line; Continue keeps release 1
  // active and drops the candidate, later runs start release 1, and the uninstaller removes
  // everything.
  void refuse_handoff_to(const std::string& name, const std::string& failure) {
    ASSERT_NO_FATAL_FAILURE(run_to_resolution());
    const auto [output, status] = run_command(
        shell_quote(KQ_UNCHECKED_UPDATE_HELPER) + " " + shell_quote(root()) + " " +
        shell_quote(metadata_of(name)) + " " + shell_quote(package_of(name)) + " " +
        shell_quote(deployment() / "channel.json") + " " +
        shell_quote(deployment() / "repository/1.root.json") + " 2>&1");
    ASSERT_EQ(status, 0) << output;
    auto staged = stored();
    ASSERT_TRUE(staged) << staged.error().text();
    ASSERT_TRUE(staged->prepared);
    ASSERT_TRUE(staged->transition);
    const Selection prepared = *staged;

    // The bootstrap itself, as a user runs it: its one line, and nothing started or recorded.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const std::size_t started = launchers().size();
      const auto [said, exit_status] =
          run_command(shell_quote(KQ_FLOW_DRIVER) + " " + shell_quote(deployment()) +
                      " --install-root " + shell_quote(root()) + " 2>&1");
      EXPECT_NE(exit_status, 0);
      EXPECT_EQ(said, std::string(kFailurePrefix) + failure + "\n");
      EXPECT_EQ(launchers().size(), started);
      auto refused = stored();
      ASSERT_TRUE(refused) << refused.error().text();
      EXPECT_EQ(refused->active->sequence, 1u);
      refused->generation = prepared.generation;
      EXPECT_EQ(*refused, prepared);
    }

    ASSERT_NO_FATAL_FAILURE(run_to_resolution(true));
    auto back = stored();
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back->active, prepared.active);
    EXPECT_EQ(back->previous, prepared.prepared);
    ASSERT_TRUE(back->last_failure);
    EXPECT_EQ(back->last_failure->artifact_sha256, prepared.prepared->artifact_sha256);
    EXPECT_FALSE(back->transition);
    EXPECT_FALSE(back->prepared);
    ASSERT_NO_FATAL_FAILURE(run_to_resolution());

    EXPECT_EQ(uninstall(), "");
  }
};

TEST_F(LauncherRecovery, AHandOffToALauncherWithARelativeInterpreterIsRefusedAndRecoveredFrom) {
  refuse_handoff_to("relative-interpreter", "velquor-launcher.exe: program interpreter not absolute");
}

TEST_F(LauncherRecovery, AHandOffToALauncherCutShortIsRefusedAndRecoveredFrom) {
  refuse_handoff_to("cut-short", "velquor-launcher.exe: Exec format error (os error 8)");
}

TEST_F(LauncherRecovery, ALauncherThatDiesAtOnceIsRecoveredFromAndUninstalled) {
  recover_from("dies-at-once", "launcher exited before readiness; use startup recovery");
}

TEST_F(LauncherRecovery, ALauncherTheKernelCannotStartIsRecoveredFromAndUninstalled) {
  recover_from("missing-interpreter", "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace kq::release::flow
