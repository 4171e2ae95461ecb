// The stand-in update helper, run as a process over a root whose first release is active: a
// release it refuses, or a helper killed part way, leaves nothing below the root that the
// bootstrap's next run does not undo, a good release staged after it is handed off by that run,
// and the uninstaller then removes the installation.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "kq/platform/elf_image_test_support.h"
#include "kq/release/channel/kill_campaign_test_support.h"
#include "kq/release/flow/flow_test_support.h"
#include "kq/release/flow/signed_release_test_support.h"
#include "kq/release/flow/release_runtime.h"
#include "kq/release/installation/installation.h"
#include "kq/release/installation/installation_tree.h"
#include "tools/deploy/deployment.h"

namespace kq::release::flow {
namespace {

using namespace testing;

// A release the helper must refuse, published after the fixture's own releases, each in the
// order of this table, which is the order a test stages them in: the trust store never goes
// back to older metadata.
struct Refused {
  const char* name;
  const char* text;
};
const Refused kRefused[] = {
    {"non-public", "non-public package payload"},
    // The last byte of the client program differs from its declared digest: the extraction
    // has written the files before it when it meets it.
    {"corrupt", "extracted file identity"},
    // Recorded, it would leave a record that no later run could open.
    {"other-realm", "completed release differs from installation realm"},
    // Signed by a signer that does not judge the launcher: no start of it could ever succeed,
    // or its interpreter would be read from the release directory, which nothing proves.
    {"script-launcher", "velquor-launcher.exe: Exec format error (os error 8)"},
    {"relative-interpreter", "velquor-launcher.exe: program interpreter not absolute"},
};

class UpdateHelper : public SeededRoot {
 protected:
  static void SetUpTestSuite() {
    SeededRoot::SetUpTestSuite();
    if (::testing::Test::HasFatalFailure()) return;
    const fs::path work = shared_->path() / "refused";
    fs::create_directories(work);
    for (const Refused& refused : kRefused) {
      const std::string name = refused.name;
      const fs::path dir = work / name;
      auto header = write_release(dir, *root_metadata_, 2, *realm_);
      ASSERT_TRUE(header) << header.error().text();
      if (name == "non-public") write_test_file(dir / "content/extra.bin", "not pinned by any document");
      if (name == "other-realm") {
        // Another world, as the launch record and the realm's identity name it.
        auto launch = json::read<package::Launch>(*read_test_file(dir / "rookmarle-client.json"));
        ASSERT_TRUE(launch) << launch.error().text();
        header->world = launch->world = header->world + 1;
        header->realm_namespace =
            hex_lower(package::derive_realm_identity(launch->provider, launch->world));
        write_test_file(dir / "rookmarle-client.json", json::write_canonical(*launch));
      }
      if (name == "script-launcher") write_test_file(dir / "velquor-launcher.exe", "#!/bin/sh\nexit 0\n");
      if (name == "relative-interpreter") {
        write_test_file(dir / "velquor-launcher.exe",
                        platform::testing::crafted_dynamic("velquor-client.exe").bytes());
      }
      auto built = package_builder::build_package(dir, *header, package_of(name));
      ASSERT_TRUE(built) << built.error().text();
      if (name == "corrupt") {
        std::uint64_t end = built->body_offset;
        for (const Entry& entry : built->manifest.files) {
          end += entry.bytes;
          if (entry.path == "velquor-client.exe") break;
        }
        std::string bytes = *read_test_file(package_of(name));
        bytes[end - 1] ^= 1;
        write_test_file(package_of(name), bytes);
      }
      // The kit publishes none of these but "other-realm", which only the installation's own
      // realm tells apart: the others are signed without its checks, so that what refuses them
      // is the helper's own admission.
      publish_update(name, /*checked=*/name == "other-realm");
    }
    // Release 2 once more, authorized by metadata newer than every refused release's.
    fs::copy_file(package_path(2), package_of("good"));
    publish_update("good");
  }
  static fs::path package_of(const std::string& name) {
    return shared_->path() / "refused" / (name + ".vqa");
  }
  static fs::path metadata_of(const std::string& name) {
    return shared_->path() / "refused" / ("update-" + name);
  }
  // Signs the package `name` into the deployment, published with the kit's checks or, unless
  // `checked`, signed without them, and keeps the repository as its update's metadata.
  static void publish_update(const std::string& name, bool checked = true) {
    Status authorized = authorize_update(deployment(), package_of(name), checked, metadata_of(name));
    ASSERT_TRUE(authorized) << authorized.error().text();
  }

  void SetUp() override {
    SeededRoot::SetUp();
    fs::copy_file(deployment() / "channel.json", drive_ / "channel.json");
    fs::copy_file(deployment() / "repository/1.root.json", drive_ / "root.json");
    // Every launcher resolves its activation once the run that started it has ended.
    write_test_file(drive_ / "launcher-resolve", std::string(KQ_UPDATE_HELPER) + "\n");
    steer("ready");
  }

  Status run() { return run_release_runtime(drive_.string(), root(), bootstrap(), channel(), false); }
  Result<Selection> stored() {
    auto open = KQ_TRY(installation::open_installation(root(), bootstrap(), channel()));
    return open.selection;
  }
  // Runs the update helper on release "good" over the root laid out from `installed`, and kills
  // it once its stage holds a file. A helper that ends before it is seen to has staged the
  // release; the root is then laid out again and the helper run once more.
  void kill_the_helper_in_its_extraction(const fs::path& installed) {
    auto stage_entered = [&](pid_t) {
      std::error_code ec;
      for (const auto& stage : fs::directory_iterator(root() / installation::kStagingDirectory, ec)) {
        if (!fs::is_empty(stage.path(), ec)) return true;
      }
      return false;
    };
    release::testing::KilledRun helper;
    for (int attempt = 0; attempt < 5 && !helper.killed; ++attempt) {
      // The root's entries, not the root, which may be a mount point of its own.
      for (const auto& entry : fs::directory_iterator(root())) fs::remove_all(entry.path());
      fs::copy(installed, root(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
      helper = release::testing::run_killable(
          {KQ_UPDATE_HELPER, "--install-root", root().string(), "--metadata",
           metadata_of("good").string(), "--package", package_of("good").string(), "--channel",
           (deployment() / "channel.json").string(), "--root",
           (deployment() / "repository/1.root.json").string()},
          release::testing::run_environment({}), tmp_.path() / "helper.out", stage_entered,
          std::chrono::milliseconds(0));
      ASSERT_TRUE(helper.killed || helper.status == 0) << helper.failure();
    }
    ASSERT_TRUE(helper.killed);
  }
  // Runs the bootstrap and waits until its launcher has resolved the activation.
  void run_to_resolution() {
    Status ran = run();
    ASSERT_TRUE(ran) << ran.error().text();
    ASSERT_FALSE(launchers().empty());
    const fs::path report = drive_ / ("resolved-" + std::to_string(launchers().back()));
    ASSERT_TRUE(runtime::testing::eventually(
        [&] { return read_test_file(report).value_or("").starts_with("resolved"); }))
        << read_test_file(report).value_or("(no report)");
    end_launchers();
  }
  // The helper's standard error, or "" once it has staged the package.
  std::string stage(const fs::path& metadata, const fs::path& package) {
    return stage_update(root(), metadata, package, deployment() / "channel.json",
                        deployment() / "repository/1.root.json");
  }

  // Uninstalls the root with the bootstrap installed beside its copy uninstall.exe: "" once
  // only the two are left, else what it said.
  std::string uninstall() {
    for (const char* name : {"velquor-bootstrap.exe", "uninstall.exe"}) {
      if (!fs::exists(root() / name)) fs::copy_file(KQ_FLOW_DRIVER, root() / name);
    }
    const auto [output, status] = run_command(shell_quote(root() / "uninstall.exe") + " " +
                                              shell_quote(deployment()) + " --uninstall 2>&1");
    if (status != 0) return output;
    if (entries("") != std::set<std::string>{"uninstall.exe", "velquor-bootstrap.exe"}) {
      return "entries left";
    }
    return "";
  }

  // The entries of a directory below the root.
  std::set<std::string> entries(std::string_view relative) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root() / relative)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // The installation once a run has undone the helper's work: no work recorded, release 1
  // active, and nothing left in the stage or the download cache.
  void expect_the_work_undone() {
    auto after = stored();
    ASSERT_TRUE(after) << after.error().text();
    EXPECT_FALSE(after->work);
    EXPECT_EQ(after->active->sequence, 1u);
    EXPECT_EQ(entries(installation::kStagingDirectory), std::set<std::string>{});
    EXPECT_EQ(entries(installation::kCacheDirectory), std::set<std::string>{});
  }
};

// The installed root moved onto a file system of its own, a tmpfs in a mount namespace private
// to this test process (and the processes it starts), whose size the test then sets.
class FullDisk : public UpdateHelper {
 protected:
  void SetUp() override {
    UpdateHelper::SetUp();
    ASSERT_NO_FATAL_FAILURE(run_to_resolution());
    // The uninstaller's two programs are in place before the disk is sized.
    for (const char* name : {"velquor-bootstrap.exe", "uninstall.exe"}) {
      fs::copy_file(KQ_FLOW_DRIVER, root() / name);
    }
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    const fs::path installed = tmp_.path() / "installed";
    fs::rename(root(), installed);
    fs::create_directory(root());
    ASSERT_EQ(::mount("tmpfs", root().c_str(), "tmpfs", 0, "size=1g"), 0) << std::strerror(errno);
    fs::copy(installed, root(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  void TearDown() override {
    end_launchers();
    (void)::umount2(root().c_str(), MNT_DETACH);
    UpdateHelper::TearDown();
  }

  // The bytes the file system holds now.
  std::uint64_t used() const {
    struct statvfs info{};
    if (::statvfs(root().c_str(), &info) != 0) return 0;
    return (info.f_blocks - info.f_bfree) * info.f_frsize;
  }
  // Sets the size of the file system to `bytes`, rounded up to whole pages.
  void resize(std::uint64_t bytes) {
    const std::uint64_t page = 4096;
    const std::string size = "size=" + std::to_string((bytes + page - 1) / page * page);
    ASSERT_EQ(::mount("tmpfs", root().c_str(), "tmpfs", MS_REMOUNT, size.c_str()), 0)
        << std::strerror(errno);
  }
};

TEST_F(FullDisk, AnUpdateThatFillsTheDiskRemovesItsOwnFilesAndTheNextRunAndUninstallerSucceed) {
  // Room for the helper's cache copy of the package and half of its extraction.
  const std::uint64_t package = fs::file_size(package_of("good"));
  ASSERT_NO_FATAL_FAILURE(resize(used() + package + package / 2));

  const std::string refused = stage(metadata_of("good"), package_of("good"));
  EXPECT_EQ(refused, "update_refused: No space left on device (os error 28)\n");
  EXPECT_EQ(entries(installation::kStagingDirectory), std::set<std::string>{});
  EXPECT_EQ(entries(installation::kCacheDirectory), std::set<std::string>{});
  auto left = stored();
  ASSERT_TRUE(left) << left.error().text();
  EXPECT_FALSE(left->work);

  ASSERT_NO_FATAL_FAILURE(run_to_resolution());
  EXPECT_EQ(uninstall(), "");
}

// A helper killed in its extraction leaves its stage on a disk that is then full: the next run,
// or the uninstaller straight away, removes the work's own files before it writes anything. A
// cleanup stopped once it has deleted them, before its first record, leaves a work with neither
// its stage nor its cache copy, which the next run clears.
enum class AfterKill { next_run_on_full_disk, uninstall_on_full_disk, next_run_after_deletions };
class FullDiskAfterKill : public FullDisk, public ::testing::WithParamInterface<AfterKill> {};

TEST_P(FullDiskAfterKill, TheWorkIsRemovedFirst) {
  const fs::path installed = tmp_.path() / "installed-full";
  fs::copy(root(), installed, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  ASSERT_NO_FATAL_FAILURE(kill_the_helper_in_its_extraction(installed));
  if (GetParam() == AfterKill::next_run_after_deletions) {
    for (const std::string_view directory :
         {installation::kStagingDirectory, installation::kCacheDirectory}) {
      for (const auto& entry : fs::directory_iterator(root() / directory)) fs::remove_all(entry.path());
    }
  } else {
    ASSERT_NO_FATAL_FAILURE(resize(used()));
  }

  if (GetParam() != AfterKill::uninstall_on_full_disk) {
    ASSERT_NO_FATAL_FAILURE(run_to_resolution());
    ASSERT_NO_FATAL_FAILURE(expect_the_work_undone());
  }
  EXPECT_EQ(uninstall(), "");
}

INSTANTIATE_TEST_SUITE_P(NextRunOrUninstall, FullDiskAfterKill,
                         ::testing::Values(AfterKill::next_run_on_full_disk,
                                           AfterKill::uninstall_on_full_disk,
                                           AfterKill::next_run_after_deletions),
                         [](const auto& info) {
                           switch (info.param) {
                             case AfterKill::next_run_on_full_disk: return "NextRun";
                             case AfterKill::uninstall_on_full_disk: return "Uninstall";
                             default: return "NextRunAfterDeletions";
                           }
                         });

TEST_F(UpdateHelper, ARefusedReleaseLeavesNothingAndTheNextOneIsHandedOffAndUninstalled) {
  ASSERT_NO_FATAL_FAILURE(run_to_resolution());
  auto installed = stored();
  ASSERT_TRUE(installed) << installed.error().text();
  const std::set<std::string> releases = entries(installation::kReleasesDirectory);

  for (const Refused& refused : kRefused) {
    SCOPED_TRACE(refused.name);
    EXPECT_EQ(stage(metadata_of(refused.name), package_of(refused.name)),
              std::string("update_refused: ") + refused.text + "\n");
    EXPECT_EQ(entries(installation::kStagingDirectory), std::set<std::string>{});
    EXPECT_EQ(entries(installation::kCacheDirectory), std::set<std::string>{});
    EXPECT_EQ(entries(installation::kReleasesDirectory), releases);
    auto after = stored();
    ASSERT_TRUE(after) << after.error().text();
    after->generation = installed->generation;
    EXPECT_EQ(*after, *installed);
  }

  ASSERT_EQ(stage(metadata_of("good"), package_of("good")), "");
  ASSERT_NO_FATAL_FAILURE(run_to_resolution());
  auto handed = stored();
  ASSERT_TRUE(handed) << handed.error().text();
  EXPECT_EQ(handed->active->sequence, 2u);
  EXPECT_EQ(handed->previous->sequence, 1u);
  EXPECT_FALSE(handed->transition);
  EXPECT_FALSE(handed->work);

  EXPECT_EQ(uninstall(), "");
}

TEST_F(UpdateHelper, AnInterruptedDownloadIsNeverWrittenThroughALinkInTheCache) {
  ASSERT_NO_FATAL_FAILURE(run_to_resolution());
  auto installed = stored();
  ASSERT_TRUE(installed) << installed.error().text();
  const std::string digest = hex_lower(sha256_digest(as_bytes(*read_test_file(package_path(2)))));
  const fs::path outside = tmp_.path() / "outside";
  write_test_file(outside, "kept");
  fs::create_symlink(outside, installation::cache_file_path(root(), digest));

  const auto [output, status] = run_command(
      shell_quote(KQ_UPDATE_HELPER) + " --begin-download --install-root " + shell_quote(root()) +
      " --package " + shell_quote(package_path(2)) + " --channel " +
      shell_quote(deployment() / "channel.json") + " --root " +
      shell_quote(deployment() / "repository/1.root.json") + " 2>&1");
  EXPECT_NE(status, 0);
  EXPECT_EQ(output, "update_refused: unknown installation work or release entry\n");
  EXPECT_TRUE(read_test_file(outside).value_or("") == "kept") << "written through the link";
  auto after = stored();
  ASSERT_TRUE(after) << after.error().text();
  EXPECT_EQ(*after, *installed);
}

TEST_F(UpdateHelper, AHelperKilledInItsExtractionIsUndoneByTheNextRunAndUninstalled) {
  ASSERT_NO_FATAL_FAILURE(run_to_resolution());
  const fs::path installed = tmp_.path() / "installed";
  fs::copy(root(), installed, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  ASSERT_NO_FATAL_FAILURE(kill_the_helper_in_its_extraction(installed));
  auto left = stored();
  ASSERT_TRUE(left) << left.error().text();
  ASSERT_TRUE(left->work);

  ASSERT_NO_FATAL_FAILURE(run_to_resolution());
  ASSERT_NO_FATAL_FAILURE(expect_the_work_undone());
  EXPECT_EQ(uninstall(), "");
}

}  // namespace
}  // namespace kq::release::flow
