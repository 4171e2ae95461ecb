// A root as the installer leaves it, whose bootstrap and uninstall.exe are copies of the
// installation driver, so tests run the uninstaller and whole runs as programs of their own.
// Holds the lock of the tests that run or expect no product processes: the uninstaller's
// process guard sees every process of the machine. Test code only.
#pragma once

#include "kq/release/installation/release_test_support.h"
#include "kq/release/runtime/custody_test_support.h"
#include "kq/release/runtime/process_guards.h"

namespace kq::release::installation::testing {

class InstallerRootFixture : public ReleaseFixture {
 protected:
  static void SetUpTestSuite() {
    ReleaseFixture::SetUpTestSuite();
    driver_ = new fs::path(deployment_dir_->path() / "driver");
    // Without its debug information the copy is a quarter of the size.
    const auto [output, status] = run_command("strip -o " + shell_quote(*driver_) + " " +
                                              shell_quote(KQ_INSTALL_DRIVER) + " 2>&1");
    ASSERT_EQ(status, 0) << output;
    write_test_file(channel_file(), *channel_);
  }
  static void TearDownTestSuite() {
    delete driver_;
    ReleaseFixture::TearDownTestSuite();
  }
  void SetUp() override {
    ASSERT_TRUE(lock_.held()) << lock_.error();
    ReleaseFixture::SetUp();
    for (const char* name : {"velquor-bootstrap.exe", "uninstall.exe"}) {
      fs::copy_file(*driver_, root() / name);
      fs::permissions(root() / name, fs::perms::owner_all);
    }
  }
  static fs::path channel_file() { return deployment_dir_->path() / "channel.json"; }

  // Runs the uninstaller over the root as a program of its own (the root's uninstall.exe unless
  // another `program` is given); its last line, "ok" or the error text.
  std::string run_uninstall(const fs::path& program = {}, bool wait_for_quiet = true) {
    const fs::path exe = program.empty() ? root() / "uninstall.exe" : program;
    if (wait_for_quiet) {
      EXPECT_TRUE(no_product_processes());
    }
    const fs::path d = deployment();
    const auto [output, status] = run_command(
        shell_quote(exe) + " uninstall " + shell_quote(root()) + " " +
        shell_quote(d / "repository/1.root.json") + " " +
        shell_quote(channel_file()) + " " +
        shell_quote(d / "inventory.json") + " 2>&1");
    std::string text = output;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    EXPECT_EQ(status == 0, text == "ok") << text;
    return text;
  }

  // Waits (at most 30 s) until no process runs under a product name. Tests of other programs
  // that start product processes without the lock would otherwise make the process guard
  // refuse; the guard's own refusal is tested with a process started under the lock.
  static bool no_product_processes() {
    return runtime::testing::eventually(
        [] {
          std::error_code ec;
          for (const auto& p : fs::directory_iterator("/proc", ec)) {
            const std::string name = fs::read_symlink(p.path() / "exe", ec).filename().string();
            for (const std::string_view product : runtime::kProductExecutables) {
              if (name == product) return false;
            }
          }
          return true;
        },
        std::chrono::seconds(30));
  }

  static inline fs::path* driver_ = nullptr;
  runtime::testing::ProductProcessTestLock lock_;
};

}  // namespace kq::release::installation::testing
