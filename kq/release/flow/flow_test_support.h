// Installation roots as an installer leaves them, for the main flow's tests: a deployment made
// by the deployment kit, a real client package built from a release directory that passes every
// public check and carries the stand-in launcher, signed metadata and a seed. Test code only.
#pragma once

#include <signal.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kq/platform/temp_dir.h"
#include "kq/release/package/package_test_support.h"
#include "kq/release/runtime/custody_test_support.h"
#include "kq/tuf/fixture_repository.h"
#include "tools/package/package_builder.h"

namespace kq::release::flow::testing {

namespace fs = std::filesystem;
using kq::tuf::testing::run_command;
using kq::tuf::testing::shell_quote;
using platform::testing::read_test_file;
using platform::testing::write_test_file;

inline std::string deploy(const std::string& arguments) {
  const auto [output, status] = run_command(shell_quote(KQ_DEPLOY_TOOL) + " " + arguments + " 2>&1");
  return status == 0 ? "" : "velquor-deploy " + arguments + ": " + output;
}

// A qualification deployment in `dir` whose seed is a package of sequence `sequence`.
inline Status make_deployment(const fs::path& dir, const fs::path& work, std::uint64_t sequence) {
  if (auto e = deploy("init " + shell_quote(dir) +
                      " --channel qualification --repository-base https://releases.invalid/q/");
      !e.empty()) {
    return fail(e);
  }
  const fs::path release = work / "release";
  Manifest header = package::testing::write_public_release(release);
  fs::copy_file(runtime::testing::kBuiltLauncher, release / "velquor-launcher.exe",
                fs::copy_options::overwrite_existing);
  const std::string root = read_test_file(dir / "repository/1.root.json").value_or("");
  header.channel = "qualification";
  header.bootstrap_sha256 = hex_lower(sha256_digest(as_bytes(root)));
  header.sequence = sequence;
  header.label = "qualification " + std::to_string(sequence);
  const fs::path package = work / "client.vqa";
  KQ_TRY(package_builder::build_package(release, header, package));
  for (const std::string verb : {"publish", "seed"}) {
    if (auto e = deploy(verb + " " + shell_quote(dir) + " --package " + shell_quote(package));
        !e.empty()) {
      return fail(e);
    }
  }
  return ok();
}

// One deployment per test program; a fresh root with its seed per test, and a drive directory
// that steers the stand-in launcher. Every launcher a test started is ended after it.
class SeededRoot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared_ = new platform::testing::TempDir();
    fs::create_directories(shared_->path() / "work");
    const Status made = make_deployment(deployment(), shared_->path() / "work", 1);
    ASSERT_TRUE(made) << made.error().text();
    root_metadata_ = new std::string(*read_test_file(deployment() / "repository/1.root.json"));
    channel_ = new std::string(*read_test_file(deployment() / "channel.json"));
  }
  static void TearDownTestSuite() {
    delete channel_;
    delete root_metadata_;
    delete shared_;
  }
  static fs::path deployment() { return shared_->path() / "deployment"; }

  void SetUp() override {
    root_ = tmp_.path() / "root";
    drive_ = tmp_.path() / "drive";
    fs::create_directories(drive_);
    fs::create_directories(root_);
    fs::copy(deployment() / "seed", root_ / "seed", fs::copy_options::recursive);
  }
  void TearDown() override { end_launchers(); }

  ByteView bootstrap() const { return as_bytes(*root_metadata_); }
  ByteView channel() const { return as_bytes(*channel_); }
  const fs::path& root() const { return root_; }

  void steer(const std::string& mode) { write_test_file(drive_ / "launcher-mode", mode + "\n"); }

  // Ends every launcher started with this test's drive.
  void end_launchers() {
    auto text = read_test_file(drive_ / "launchers");
    if (!text) return;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
      const pid_t pid = static_cast<pid_t>(std::stol(line.substr(0, line.find(' '))));
      ::kill(pid, SIGKILL);
      runtime::testing::eventually([&] { return ::kill(pid, 0) != 0; });
    }
  }

  static platform::testing::TempDir* shared_;
  static std::string* root_metadata_;
  static std::string* channel_;
  platform::testing::TempDir tmp_;
  fs::path root_, drive_;
};

inline platform::testing::TempDir* SeededRoot::shared_ = nullptr;
inline std::string* SeededRoot::root_metadata_ = nullptr;
inline std::string* SeededRoot::channel_ = nullptr;

}  // namespace kq::release::flow::testing
