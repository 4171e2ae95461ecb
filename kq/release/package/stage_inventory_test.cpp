/*
 * Runs the inventory on real directories in a temporary folder and compares the resulting text,
 * "ok" or the first error. The fixture writes a stage and derives the manifest from it; each table
 * row then alters the stage, or leaves it alone, while the manifest stays as it was. The whole
 * table is repeated for each thread setting, since the verdict must not depend on how many threads
 * hash. A separate test fills a tree to the entry bound and then one past it.
 */
#include "kq/release/package/stage_inventory.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include "kq/platform/fault.h"
#include "kq/release/package/package_test_support.h"

namespace kq::release::package {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;
using platform::testing::text_of;
using platform::testing::write_test_file;

class StageInventoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(stage() / "data/x");
    testing::write_required_files(stage());
    write_test_file(stage() / "data/x/a.bin", "a");
    write_test_file(stage() / "data/b.bin", "b");
    write_test_file(stage() / "readme.txt", "read me");
    // The manifest records the files present at this moment, so whatever the cases treat as
    // declared has to be written before it.
    auto manifest = package_builder::manifest_of(stage(), testing::test_header());
    ASSERT_TRUE(manifest) << manifest.error().text();
    manifest_ = *manifest;
  }
  // One level below dir_, so a case can put link targets and second links beside the stage, where
  // the walk does not see them.
  fs::path stage() const { return dir_ / "stage"; }

  TempDir dir_;
  Manifest manifest_;
};

TEST_F(StageInventoryTest, StageAgainstItsManifest) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    const char* text;
  };
  const Case cases[] = {
      {"as declared", [](const fs::path&) {}, "ok"},
      {"extra file", [](const fs::path& s) { write_test_file(s / "data/c.bin", ""); },
       "undeclared file"},
      {"extra empty directory", [](const fs::path& s) { fs::create_directory(s / "data/y"); },
       "undeclared directory"},
      {"missing file", [](const fs::path& s) { fs::remove(s / "data/b.bin"); },
       "inventory missing file"},
      {"missing directory", [](const fs::path& s) { fs::remove_all(s / "data/x"); },
       "inventory missing file"},
      {"changed byte", [](const fs::path& s) { write_test_file(s / "data/b.bin", "c"); },
       "inventory file identity"},
      {"longer file", [](const fs::path& s) { write_test_file(s / "data/b.bin", "bb"); },
       "file length"},
      {"symbolic link",
       [](const fs::path& s) {
         // The file moves out and is linked back, so the bytes behind the link still match the
         // manifest and only the link itself can be refused.
         fs::rename(s / "data/b.bin", s / "../b.bin");
         fs::create_symlink(s / "../b.bin", s / "data/b.bin");
       },
       "trust publication: publication alias"},
      {"linked directory",
       [](const fs::path& s) {
         fs::rename(s / "data/x", s / "../x");
         fs::create_directory_symlink(s / "../x", s / "data/x");
       },
       "trust publication: publication alias"},
      {"second hard link",
       [](const fs::path& s) { fs::create_hard_link(s / "data/b.bin", s / "../b.bin"); },
       "package hardlink"},
      // The entry's own tests come before its name is looked up, and a file refused by them
      // comes before a later undeclared one.
      {"extra file with a second hard link",
       [](const fs::path& s) {
         write_test_file(s / "data/c.bin", "");
         fs::create_hard_link(s / "data/c.bin", s / "../c.bin");
       },
       "package hardlink"},
      {"second hard link before an extra file",
       [](const fs::path& s) {
         // The walk only queues data/b.bin for hashing and then stops at data/c.bin; the queued
         // files are checked before the stop is reported, so the hard link wins.
         fs::create_hard_link(s / "data/b.bin", s / "../b.bin");
         write_test_file(s / "data/c.bin", "");
       },
       "package hardlink"},
      {"FIFO in place of a file",
       [](const fs::path& s) {
         // The path is declared, but the entry is not listed as a regular file, so the walk tests
         // it at once and does not leave it to the hashing.
         fs::remove(s / "data/b.bin");
         ::mkfifo((s / "data/b.bin").c_str(), 0644);
       },
       "ordinary package path required"},
      {"directory in place of a file",
       [](const fs::path& s) {
         // Declared directories are the parents of declared files, here "data" and "data/x" among
         // them; "data/b.bin" is only a file path, so the walk stops there before any count of
         // missing files.
         fs::remove(s / "data/b.bin");
         fs::create_directory(s / "data/b.bin");
       },
       "undeclared directory"},
      {"name in another case",
       [](const fs::path& s) { fs::rename(s / "readme.txt", s / "Readme.TXT"); },
       "undeclared file"},
      {"non-UTF-8 name", [](const fs::path& s) { write_test_file(s / "data/\xff", ""); },
       "inventory ASCII"},
      {"name outside the grammar", [](const fs::path& s) { write_test_file(s / "a b", ""); },
       "package path grammar"},
      // Listed in the root, it stands for data/b.bin, which is then met a second time.
      {"backslash in a name", [](const fs::path& s) { write_test_file(s / "data\\b.bin", "b"); },
       "inventory file identity"},
      // The changed file comes first in walk order, before the undeclared one.
      {"changed byte before an extra file",
       [](const fs::path& s) {
         // "changed" has seven bytes, as "read me" has, so the digest decides and not "file
         // length".
         write_test_file(s / "readme.txt", "changed");
         write_test_file(s / "zz.bin", "");
       },
       "inventory file identity"},
  };
  // The same verdicts and first errors whether the hashing threads start, the system refuses
  // one of them, or it refuses every one and the caller's thread hashes alone.
  for (const unsigned refused : {~0u, 2u, 0u}) {
    for (const Case& c : cases) {
      // Clears all of dir_, not just the stage: earlier cases leave b.bin, c.bin or x beside it,
      // and making a hard link over a leftover name would throw.
      fs::remove_all(dir_.path());
      fs::create_directory(dir_.path());
      SetUp();
      c.change(stage());
      // Declared inside the loop and set after SetUp and the change, so the fault object lives
      // only for this one check.
      std::optional<platform::testing::ScopedFault> fault;
      if (refused != ~0u) fault.emplace(platform::Op::thread, refused, EAGAIN);
      EXPECT_EQ(text_of(verify_stage_inventory(stage(), manifest_)), c.text)
          << c.what << ", thread refused: " << refused;
    }
  }
  EXPECT_EQ(text_of(verify_stage_inventory(dir_ / "absent", manifest_)),
            "No such file or directory (os error 2)");
}

TEST_F(StageInventoryTest, EntryBound) {
  // The directory "many" and 32767 files in it: 32768 entries in all.
  fs::remove_all(stage());
  fs::create_directories(stage() / "many");
  // Lists files only; "many" counts as declared because it is the parent in their paths.
  Manifest manifest;
  const std::string empty_sha256 =
      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  for (int i = 0; i < 32767; ++i) {
    // Names run from 100000 to 132766, so none repeats and 200000 below is a new one.
    const std::string name = "many/" + std::to_string(100000 + i);
    write_test_file(stage() / name, "");
    manifest.files.push_back({name, 0, empty_sha256});
  }
  EXPECT_EQ(text_of(verify_stage_inventory(stage(), manifest)), "ok");
  // Entry 32769. The walk tests its count before it looks up a name, so the bound is reported
  // there whether or not that entry is declared.
  write_test_file(stage() / "many/200000", "");
  EXPECT_EQ(text_of(verify_stage_inventory(stage(), manifest)), "inventory entry bound");
}

}  // namespace
}  // namespace kq::release::package
