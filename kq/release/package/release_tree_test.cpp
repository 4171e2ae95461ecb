#include "kq/release/package/release_tree.h"

#include <gtest/gtest.h>

#include "kq/release/package/package_test_support.h"

namespace kq::release::package {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;
using platform::testing::text_of;
using platform::testing::write_test_file;

// A public release checked once, then moved or changed and checked again, as one run checks a
// stage before and after its move: whatever a second check is spared, it still gives every
// verdict a first check of the same tree would.
class ReleaseTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Manifest header = testing::write_public_release(dir_ / "first");
    manifest_ = package_builder::manifest_of(dir_ / "first", header).value();
    ASSERT_EQ(text_of(verify_release_tree(dir_ / "first", manifest_)), "ok");
  }

  TempDir dir_;
  Manifest manifest_;
};

TEST_F(ReleaseTreeTest, TheTreeIsCheckedAgainAfterItMoved) {
  fs::rename(dir_ / "first", dir_ / "moved");
  EXPECT_EQ(text_of(verify_release_tree(dir_ / "moved", manifest_)), "ok");

  // The inventory runs every time: a program file of the same length with other bytes, then
  // none at all.
  const fs::path program = dir_ / "moved/velquor-client.exe";
  std::string bytes = platform::testing::read_test_file(program).value();
  bytes[0] ^= 1;
  write_test_file(program, bytes);
  EXPECT_EQ(text_of(verify_release_tree(dir_ / "moved", manifest_)), "inventory file identity");
  fs::remove(program);
  EXPECT_EQ(text_of(verify_release_tree(dir_ / "moved", manifest_)), "inventory missing file");
}

TEST_F(ReleaseTreeTest, AnotherManifestOfTheSameFilesIsCheckedWhole) {
  // Fields that only the public part compares: the inventory alone passes each of them.
  struct Case {
    const char* what;
    void (*change)(Manifest&);
  };
  const Case cases[] = {
      {"world", [](Manifest& m) { m.world += 1; }},
      {"content identity", [](Manifest& m) { m.content_identity = std::string(64, 'c'); }},
      {"realm namespace", [](Manifest& m) { m.realm_namespace = std::string(64, 'a'); }},
  };
  for (const Case& c : cases) {
    Manifest other = manifest_;
    c.change(other);
    EXPECT_EQ(text_of(verify_release_tree(dir_ / "first", other)), "package public tuple mismatch")
        << c.what;
  }
  EXPECT_EQ(text_of(verify_release_tree(dir_ / "first", manifest_)), "ok");
}

}  // namespace
}  // namespace kq::release::package
