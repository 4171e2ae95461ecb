/*
 * Checks the qualification hooks against real files in a temporary directory, with the hook
 * variables set in the test process's own environment. The fixture forces the hooks on, shortens
 * the release wait and points the control variable at its directory, leaving a test to write
 * control.json and the release file before it calls a cut. Results are compared by their exact
 * text. Hook state, wait time and environment outlive a single test, so TearDown puts them back.
 */
#include "kq/release/channel/qualification_hooks.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "kq/platform/process_identity.h"
#include "kq/platform/temp_dir.h"
#include "kq/release/channel/qualification_hooks_testing.h"

namespace kq::release {
namespace {

namespace fs = std::filesystem;
using platform::testing::read_test_file;
using platform::testing::TempDir;
using platform::testing::text_of;
using platform::testing::write_test_file;

constexpr const char* kVariables[] = {"VELQUOR_RELEASE_FAULT_CONTROL", "VELQUOR_RELEASE_GAME_DRIVE",
                                      "VELQUOR_RELEASE_BROWSER_HANDOFF", "VELQUOR_RELEASE_DRIVE"};

std::string control(std::string_view cut) {
  return "{\"schema\":\"velquor.v4.release-fault-control/1\",\"cut\":\"" + std::string(cut) + "\"}";
}

// Marker and release names end in the pid and creation value of this very process, so the cuts
// under test have to run in the test process itself.
std::string process_suffix() {
  const auto self = platform::current_process_identity();
  return std::to_string(self->pid) + "-" + std::to_string(self->created);
}

class QualificationHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) ::unsetenv(name);
    // Forces the hooks on without a channel document, so tests that never call enable_test_hooks
    // do not depend on channel parsing.
    testing::reset_test_hooks(true);
    testing::set_qualification_release_wait(std::chrono::milliseconds(2000));
    ::setenv("VELQUOR_RELEASE_FAULT_CONTROL", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    for (const char* name : kVariables) ::unsetenv(name);
    // The hook state and the wait belong to the process, not to the fixture object, so a later
    // test would otherwise start with these values.
    testing::reset_test_hooks(false);
    testing::set_qualification_release_wait(std::chrono::milliseconds(30000));
  }
  fs::path marker(std::string_view cut) const {
    return dir_.path() / (std::string(cut) + "-" + process_suffix() + ".json");
  }
  fs::path release_file() const { return dir_.path() / ("release-" + process_suffix()); }

  // gtest constructs a new fixture for each test, so markers and control files of one test do not
  // disturb the next.
  TempDir dir_;
};

const std::string kAlpha =
    "{\"schema\":\"velquor.v4.release-channel/1\",\"channel\":\"alpha\",\"platform\":"
    "\"windows-x86_64\",\"bootstrap_abi\":2,\"repository_base\":\"https://h/releases/alpha/\","
    "\"target\":\"channels/alpha/windows-x86_64/client.vqa\"}";
const std::string kQualification =
    "{\"schema\":\"velquor.v4.release-channel/1\",\"channel\":\"qualification\",\"platform\":"
    "\"windows-x86_64\",\"bootstrap_abi\":2,\"repository_base\":\"http://127.0.0.1:9/\","
    "\"target\":\"channels/qualification/windows-x86_64/client.vqa\"}";

TEST_F(QualificationHooks, OtherChannelsIgnoreHooksAndWarnOnce) {
  ::unsetenv("VELQUOR_RELEASE_FAULT_CONTROL");
  ::setenv("VELQUOR_RELEASE_GAME_DRIVE", "relative", 1);
  ::setenv("VELQUOR_RELEASE_DRIVE", "", 1);
  ::testing::internal::CaptureStderr();
  // The captured text must hold one line for these two calls. VELQUOR_RELEASE_DRIVE is set but
  // empty and still has to be named.
  enable_test_hooks(as_bytes(kAlpha));
  enable_test_hooks(as_bytes(kAlpha));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "release_hooks_ignored: this release channel ignores test hooks: "
            "VELQUOR_RELEASE_GAME_DRIVE VELQUOR_RELEASE_DRIVE\n");
  EXPECT_FALSE(test_hooks_enabled());
  // Off, a control naming the cut is not even looked at.
  ::setenv("VELQUOR_RELEASE_FAULT_CONTROL", dir_.path().c_str(), 1);
  // No release file is written, so with the hooks on this cut would leave a marker and wait out
  // the pause instead of returning ok.
  write_test_file(dir_ / "control.json", control("work_moved"));
  EXPECT_EQ(text_of(qualification_cut("work_moved", "w")), "ok");
  EXPECT_TRUE(qualification_hook_environment()->empty());
  EXPECT_FALSE(fs::exists(marker("work_moved")));

  // A channel document that does not parse turns the hooks off as well.
  testing::reset_test_hooks(true);
  ::testing::internal::CaptureStderr();
  // The reset above forgot the earlier warning and the control variable is still set, so this call
  // has something to name and may warn again.
  enable_test_hooks(as_bytes(std::string("{}")));
  EXPECT_FALSE(test_hooks_enabled());
  EXPECT_NE(::testing::internal::GetCapturedStderr(), "");

  ::testing::internal::CaptureStderr();
  enable_test_hooks(as_bytes(kQualification));
  EXPECT_TRUE(test_hooks_enabled());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(QualificationHooks, HookEnvironmentRules) {
  // Only the parent of link/missing is a link, and the path itself does not exist; the alias check
  // must still catch it, while a plain missing path is accepted.
  const fs::path link = dir_ / "link";
  fs::create_directory(dir_ / "real");
  fs::create_directory_symlink(dir_ / "real", link);
  struct Case {
    const char* name;
    std::string value;
    std::string want;
  };
  const Case cases[] = {
      {"VELQUOR_RELEASE_FAULT_CONTROL", "relative/dir", "absolute qualification path required"},
      {"VELQUOR_RELEASE_FAULT_CONTROL", "", "absolute qualification path required"},
      {"VELQUOR_RELEASE_GAME_DRIVE", "game", "absolute qualification path required"},
      {"VELQUOR_RELEASE_BROWSER_HANDOFF", "", "absolute qualification path required"},
      {"VELQUOR_RELEASE_GAME_DRIVE", (link / "missing").string(),
       "trust publication: publication alias"},
      {"VELQUOR_RELEASE_GAME_DRIVE", (dir_ / "missing" / "deeper").string(), "ok"},
      {"VELQUOR_RELEASE_BROWSER_HANDOFF", dir_.path().string() + "/\xff", "qualification path encoding"},
      // The drive override is the entry's business, not validated here.
      {"VELQUOR_RELEASE_DRIVE", "not absolute", "ok"},
  };
  for (const Case& c : cases) {
    ::setenv(c.name, c.value.c_str(), 1);
    EXPECT_EQ(text_of(qualification_hook_environment()), c.want) << c.name << "=" << c.value;
    // Every cut validates the whole environment first.
    EXPECT_EQ(text_of(qualification_cut("work_moved", "w")), c.want) << c.name;
    // A bad value left behind would fail the following cases too. The control variable needs no
    // unset because the next line overwrites it.
    if (std::string_view(c.name) != "VELQUOR_RELEASE_FAULT_CONTROL") ::unsetenv(c.name);
    ::setenv("VELQUOR_RELEASE_FAULT_CONTROL", dir_.path().c_str(), 1);
  }
  ::setenv("VELQUOR_RELEASE_GAME_DRIVE", "/games", 1);
  const auto hooks = qualification_hook_environment();
  ASSERT_TRUE(hooks);
  EXPECT_EQ(hooks->size(), 2u);
  EXPECT_EQ(hooks->at("VELQUOR_RELEASE_GAME_DRIVE"), "/games");
  EXPECT_EQ(hooks->at("VELQUOR_RELEASE_FAULT_CONTROL"), dir_.path().string());
}

TEST_F(QualificationHooks, ControlDirectoryAndDocument) {
  // No control document: every cut passes.
  EXPECT_EQ(text_of(qualification_cut("work_moved", "w")), "ok");

  struct Case {
    std::string document;
    std::string want;
  };
  // Columns count from 1: the schema string ends at column 46, so the brace closing the document
  // without a cut is column 47, and the quote ending the name `x` is column 63. A positional array
  // is accepted like an object, but needs both elements.
  const Case cases[] = {
      {control("none"), "ok"},
      {control("launcher_before_ack"), "ok"},  // valid, stops nowhere in this program
      {control("stage_reserved"), "ok"},       // another cut point
      {"[\"velquor.v4.release-fault-control/1\",\"stage_reserved\"]", "ok"},
      {control("work_moved "), "qualification cut control refused"},
      {control("WORK_MOVED"), "qualification cut control refused"},
      {"{\"schema\":\"velquor.v4.release-fault-control/2\",\"cut\":\"none\"}",
       "qualification cut control refused"},
      {"{\"schema\":\"velquor.v4.release-fault-control/1\",\"cut\":\"none\",\"x\":1}",
       "unknown field `x`, expected `schema` or `cut` at line 1 column 63"},
      {"{\"schema\":\"velquor.v4.release-fault-control/1\"}",
       "missing field `cut` at line 1 column 47"},
      {"[\"velquor.v4.release-fault-control/1\"]",
       "invalid length 1, expected struct Control with 2 elements at line 1 column 38"},
      {"7", "invalid type: integer `7`, expected struct Control at line 1 column 1"},
      {control("none") + " x", "trailing characters at line 1 column 62"},
      {std::string(4097, ' '), "public file bound"},
  };
  // The loop asks for work_moved throughout, and the accepted documents name other cuts, so "ok"
  // here means no match rather than a completed pause.
  for (const Case& c : cases) {
    write_test_file(dir_ / "control.json", c.document);
    EXPECT_EQ(text_of(qualification_cut("work_moved", "w")), c.want) << c.document.substr(0, 100);
  }
  EXPECT_FALSE(fs::exists(marker("work_moved")));

  // The directory must exist and be an ordinary directory; control.json an ordinary file.
  fs::remove(dir_ / "control.json");
  fs::create_directory(dir_ / "control.json");
  EXPECT_EQ(text_of(qualification_cut("work_moved", "w")), "ordinary package path required");
  ::setenv("VELQUOR_RELEASE_FAULT_CONTROL", (dir_ / "absent").c_str(), 1);
  // The directory itself is absent here, which fails with the system's error, although an absent
  // control.json in an existing directory lets the cut pass.
  EXPECT_EQ(text_of(qualification_cut("work_moved", "w")),
            "No such file or directory (os error 2)");
}

TEST_F(QualificationHooks, MatchedCutWritesMarkerAndHonoursRelease) {
  write_test_file(dir_ / "control.json", control("work_moved"));
  // Written before the cut is reached, so the call needs no second thread to release it.
  write_test_file(release_file(), "continue");
  ASSERT_EQ(text_of(qualification_cut("work_moved", "attempt \"7\"")), "ok");

  const auto self = platform::current_process_identity();
  const std::string image = fs::read_symlink("/proc/self/exe").string();
  // Compared byte for byte: keys in alphabetical order at both levels, no spaces, and the quotes
  // in the attempt escaped.
  EXPECT_EQ(read_test_file(marker("work_moved")),
            "{\"attempt\":\"attempt \\\"7\\\"\",\"cut\":\"work_moved\",\"image\":\"" + image +
                "\",\"process\":{\"created\":" + std::to_string(self->created) +
                ",\"pid\":" + std::to_string(self->pid) +
                "},\"schema\":\"velquor.v4.release-fault-marker/1\"}");
  // The marker and the release file stay for the test to read.
  EXPECT_TRUE(fs::exists(release_file()));

  // A second arrival at the same cut fails creating its marker; another cut reads the present
  // release file at once.
  EXPECT_EQ(text_of(qualification_cut("work_moved", "again")), "File exists (os error 17)");
  // Replacing the document is enough to select another cut, because control.json is read again on
  // a later call.
  write_test_file(dir_ / "control.json", control("move_intent"));
  EXPECT_EQ(text_of(qualification_cut("move_intent", "m")), "ok");
  EXPECT_TRUE(fs::exists(marker("move_intent")));
}

TEST_F(QualificationHooks, ReleaseFileContent) {
  struct Case {
    std::string cut;
    std::string content;
    std::string want;
  };
  // Each case takes a cut of its own: markers stay in the directory, and a second arrival at the
  // same cut would fail on its marker instead of testing the release file. "continue" is 8 bytes
  // and passes, while a trailing newline makes 9 and already exceeds the size bound.
  const Case cases[] = {
      {"retire_deleting", "continue\n", "public file bound"},
      {"retire_file_deleted", "", "qualification release refused"},
      {"retire_directory_deleted", "fail", "qualification release refused"},
      {"retire_before_clear", "Continue", "qualification release refused"},
      {"work_file_deleted", "continue", "ok"},
  };
  for (const Case& c : cases) {
    write_test_file(dir_ / "control.json", control(c.cut));
    write_test_file(release_file(), c.content);
    EXPECT_EQ(text_of(qualification_cut(c.cut, "w")), c.want) << c.content;
  }
  // A link in place of the release file is refused.
  fs::remove(release_file());
  // The target holds the accepted word, so only the link itself can cause the refusal.
  write_test_file(dir_ / "target", "continue");
  fs::create_symlink(dir_ / "target", release_file());
  write_test_file(dir_ / "control.json", control("work_cache_phase"));
  EXPECT_EQ(text_of(qualification_cut("work_cache_phase", "w")),
            "trust publication: publication alias");
}

TEST_F(QualificationHooks, PauseWaitsForTheReleaseUntilTheDeadline) {
  testing::set_qualification_release_wait(std::chrono::milliseconds(600));
  write_test_file(dir_ / "control.json", control("work_cache_deleted"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(text_of(qualification_cut("work_cache_deleted", "w")),
            "qualification pause expired without explicit release");
  // Only a lower bound is checked, since a loaded machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
  EXPECT_TRUE(fs::exists(marker("work_cache_deleted")));

  // A release written while the pause waits, well after its first look, is honoured. The wait is
  // long enough that a loaded machine still writes it in time.
  testing::set_qualification_release_wait(std::chrono::milliseconds(5000));
  write_test_file(dir_ / "control.json", control("work_before_clear"));
  std::thread releaser([&] {
    // The marker shows that the cut has matched; the further 400 ms then put the release after the
    // first look for it.
    while (!fs::exists(marker("work_before_clear"))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    write_test_file(release_file(), "continue");
  });
  // EXPECT rather than ASSERT matters here: a fatal failure would return before join, and
  // destroying a joinable std::thread ends the process.
  EXPECT_EQ(text_of(qualification_cut("work_before_clear", "w")), "ok");
  releaser.join();
}

}  // namespace
}  // namespace kq::release
