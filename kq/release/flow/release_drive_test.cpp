/*
 * Checks, through real environment variables, that the drive value counts only under the
 * qualification channel and that a launcher's environment is empty while the hooks are off. The
 * variables and the hook gate are process-wide, so the fixture puts both back after each test.
 */
#include "kq/release/flow/release_drive.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "kq/platform/temp_dir.h"
#include "kq/release/channel/qualification_hooks_testing.h"
#include "kq/release/flow/launcher_start.h"

namespace kq::release::flow {
namespace {

// The channel goes in twice: "alpha" also gives the target
// channels/alpha/windows-x86_64/client.vqa. Nothing is escaped, so pass only text that is plain
// inside JSON.
std::string channel_document(const std::string& channel, const std::string& base) {
  return R"({"schema":"velquor.v4.release-channel/1","channel":")" + channel +
         R"(","platform":"windows-x86_64","bootstrap_abi":2,"repository_base":")" + base +
         R"(","target":"channels/)" + channel + R"(/windows-x86_64/client.vqa"})";
}

const std::string kQualification = channel_document("qualification", "https://r.example/q/");
const std::string kAlpha = channel_document("alpha", "https://r.example/releases/alpha/");

class HookVariables : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* name : {"VELQUOR_RELEASE_DRIVE", "VELQUOR_RELEASE_FAULT_CONTROL"}) {
      ::unsetenv(name);
    }
    testing::reset_test_hooks(false);
  }
};

TEST_F(HookVariables, DrivePathCountsOnlyOnTheQualificationChannel) {
  ::setenv("VELQUOR_RELEASE_DRIVE", "", 1);
  EXPECT_EQ(read_release_drive(as_bytes(kQualification)), std::optional<std::string>(""));
  // The variable is still set and the line above turned the hooks on, so nothing here shows that
  // each read evaluates the gate anew.
  EXPECT_EQ(read_release_drive(as_bytes(kAlpha)), std::nullopt);
  ::setenv("VELQUOR_RELEASE_DRIVE", "/tmp/drive", 1);
  EXPECT_EQ(read_release_drive(as_bytes(kQualification)), std::optional<std::string>("/tmp/drive"));
  ::unsetenv("VELQUOR_RELEASE_DRIVE");
  EXPECT_EQ(read_release_drive(as_bytes(kQualification)), std::nullopt);
}

TEST_F(HookVariables, LauncherEnvironmentCarriesTheHooksAndTheDrive) {
  platform::testing::TempDir control;
  ::setenv("VELQUOR_RELEASE_FAULT_CONTROL", control.path().c_str(), 1);
  testing::reset_test_hooks(true);
  auto on = launcher_environment(std::string("/tmp/drive"));
  ASSERT_TRUE(on) << on.error().text();
  EXPECT_EQ(*on, (runtime::ChildEnvironment{{"VELQUOR_RELEASE_DRIVE", "/tmp/drive"},
                                            {"VELQUOR_RELEASE_FAULT_CONTROL", control.path()}}));
  // The byte 0xff can never occur in UTF-8, so this drive path has to be refused with an error.
  auto bad = launcher_environment(std::string("/tmp/\xff"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "installation path encoding");

  testing::reset_test_hooks(false);
  // The fault control variable is still set in this process; only the closed gate keeps it out.
  auto off = launcher_environment(std::nullopt);
  ASSERT_TRUE(off);
  EXPECT_TRUE(off->empty());
}

}  // namespace
}  // namespace kq::release::flow
