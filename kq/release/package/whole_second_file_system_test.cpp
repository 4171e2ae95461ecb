// The checks that reuse what they read earlier, on a file system that stamps whole seconds: a
// file rewritten within the second of its check keeps its device, inode, size and both times.
// Each check must still judge the bytes the file holds.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "kq/content/chain/same_second_walk_test_support.h"
#include "kq/platform/file_time_grain.h"
#include "kq/platform/same_second_test_support.h"
#include "kq/release/package/package_test_support.h"
#include "kq/release/package/release_tree.h"

namespace kq::release::package {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;
using platform::testing::text_of;

// A public release written to `dir`/release, checked whole; then each of a program, the realm
// certificate, the launch settings and a content file is rewritten within one second.
void expect_release_sees_same_second_changes(const fs::path& dir) {
  const fs::path root = dir / "release";
  const Manifest header = testing::write_public_release(root);
  const Manifest manifest = package_builder::manifest_of(root, header).value();
  ASSERT_EQ(text_of(verify_release_tree(root, manifest)), "ok");
  std::string content_file;
  for (const Entry& entry : manifest.files) {
    if (entry.path.starts_with("content/")) content_file = entry.path;
  }
  ASSERT_FALSE(content_file.empty());
  for (const std::string& name :
       {std::string("velquor-client.exe"), std::string("certs/realm.der"), std::string("rookmarle-client.json"),
        content_file}) {
    SCOPED_TRACE(name);
    const fs::path file = root / name;
    const std::string right = platform::testing::read_test_file(file).value();
    std::string other = right;
    other[other.size() / 2] ^= 1;
    platform::testing::expect_same_second_changes_seen(
        right, other, [&](std::string_view bytes) { platform::testing::write_test_file(file, bytes); },
        [&] { return text_of(verify_release_tree(root, manifest)); }, "ok", "inventory file identity");
  }
}

TEST(ReleaseTreeOnACoarseClock, SeesChangesWithinOneSecond) {
  const platform::testing::FileTimeGrain whole_seconds(1'000'000'000);
  TempDir dir;
  expect_release_sees_same_second_changes(dir.path());
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// An ext4 file system made with 128-byte inodes, whose times have no sub-second part,
// loop-mounted in a mount namespace of the test's own; skipped where the machine does not allow
// that.
class WholeSecondFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path image = dir_ / "image";
    fs::create_directory(mounted_);
    std::ofstream(image).close();
    fs::resize_file(image, 64 << 20);
    if (std::system(("mkfs.ext4 -q -F -I 128 " + quoted(image) + " >/dev/null 2>&1").c_str()) != 0) {
      GTEST_SKIP() << "mkfs.ext4 (e2fsprogs) cannot make an ext4 image here";
    }
    if (::unshare(CLONE_NEWNS) != 0) {
      GTEST_SKIP() << "no mount namespace of the test's own: " << std::strerror(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      GTEST_SKIP() << "mounts cannot be made private: " << std::strerror(errno);
    }
    if (std::system(("mount -o loop " + quoted(image) + " " + quoted(mounted_) + " >/dev/null 2>&1").c_str()) != 0) {
      GTEST_SKIP() << "this machine does not allow a loop mount (root and a loop device are needed)";
    }
    mounted_ok_ = true;
    // What the tests below prove holds only where the times are whole seconds.
    platform::testing::write_test_file(mounted_ / "probe", "probe");
    struct stat st {};
    ASSERT_EQ(::stat((mounted_ / "probe").c_str(), &st), 0);
    ASSERT_EQ(st.st_ctim.tv_nsec, 0) << "an ext4 file system with 128-byte inodes stamps whole seconds";
  }
  void TearDown() override {
    if (mounted_ok_) ::umount2(mounted_.c_str(), MNT_DETACH);
  }

  TempDir dir_;
  fs::path mounted_ = dir_ / "mounted";
  bool mounted_ok_ = false;
};

TEST_F(WholeSecondFileSystem, HashOrdinaryFileSeesChangesWithinOneSecond) {
  platform::testing::expect_hashes_see_same_second_changes(mounted_);
}

TEST_F(WholeSecondFileSystem, WalksSeeChangesWithinOneSecond) {
  content::testing::expect_walks_see_same_second_changes(mounted_);
}

TEST_F(WholeSecondFileSystem, BytesReadAheadStandOnlyForTheFilesState) {
  content::testing::expect_read_ahead_sees_same_second_changes(mounted_);
}

TEST_F(WholeSecondFileSystem, ReleaseTreeSeesChangesWithinOneSecond) {
  expect_release_sees_same_second_changes(mounted_);
}

}  // namespace
}  // namespace kq::release::package
