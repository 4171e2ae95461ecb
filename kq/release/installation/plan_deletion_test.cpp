#include "kq/release/installation/plan_deletion.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "kq/release/installation/failed_creation.h"
#include "kq/release/installation/installation_tree.h"
#include "kq/release/installation/installer_root_test_support.h"
#include "kq/release/installation/retirement.h"
#include "kq/release/installation/uninstall.h"

namespace kq::release::installation {
namespace {

using namespace testing;

// Each file's bytes (as their digest) and every entry's modification time below `dir`, `dir`
// itself included.
std::map<std::string, std::pair<std::string, fs::file_time_type>> contents_of(const fs::path& dir) {
  std::map<std::string, std::pair<std::string, fs::file_time_type>> contents;
  contents[""] = {"/", fs::last_write_time(dir)};
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string bytes =
        e.is_regular_file()
            ? hex_lower(sha256_digest(as_bytes(read_test_file(e.path()).value_or(""))))
            : "/";
    contents[e.path().lexically_relative(dir).string()] = {bytes, e.last_write_time()};
  }
  return contents;
}

// Installations in the middle of a deletion, whose directory being emptied is swapped for a link
// to an outside directory of the same shape just before the first unlink: what has been checked
// is what is deleted, and the link stops the deletion when its own entry is tested.
class Deletions : public InstallerRootFixture {
 protected:
  // The uninstaller compares the running program with the installed bootstrap: in this process
  // that is the test program itself.
  void install_this_program_as_bootstrap() {
    fs::remove(root() / "velquor-bootstrap.exe");
    fs::copy_file(fs::read_symlink("/proc/self/exe"), root() / "velquor-bootstrap.exe");
  }

  // Copies `dir` outside the root and arms the swap: just before the next unlink, `dir` moves
  // aside within its parent and a link to the copy takes its place.
  void swap_before_first_unlink(const fs::path& dir) {
    outside_ = outside_root_.path() / dir.filename();
    fs::copy(dir, outside_, fs::copy_options::recursive);
    outside_before_ = contents_of(outside_);
    platform::testing::arm_action(platform::Op::unlink, 1, [dir, outside = outside_] {
      fs::rename(dir, fs::path(dir.native() + ".moved"));
      fs::create_directory_symlink(outside, dir);
    });
  }

  TempDir outside_root_;
  fs::path outside_;
  std::map<std::string, std::pair<std::string, fs::file_time_type>> outside_before_;
};

TEST_F(Deletions, ADirectorySwappedForALinkDeletesNothingOutside) {
  std::optional<Installation> held;
  struct Case {
    std::string name;
    std::function<fs::path()> arrange;  // returns the directory the deletion empties first
    std::function<Status()> run;
  };
  const Case cases[] = {
      {"work cleanup",
       [&]() -> fs::path {
         held.emplace(*create());
         const auto authorization = authorize(*held);
         EXPECT_TRUE(authorization) << authorization.error().text();
         const auto stage =
             stage_download(*held, seed(*authorization), *authorization, WorkSource::seed);
         EXPECT_TRUE(stage) << stage.error().text();
         fill_stage(*stage);
         // Already in the trees phase, so that the first unlink is the stage's first file.
         Selection next = held->selection;
         next.work->phase = WorkPhase::cleaning_trees;
         EXPECT_EQ(text_of(replace_installation_state(*held, next)), "ok");
         return *stage;
       },
       [&] { return complete_pending_cleanup(*held); }},
      {"retirement",
       [&]() -> fs::path {
         held.emplace(*admitted());
         const Release release = *held->selection.active;
         Selection next = held->selection;
         next.active.reset();
         EXPECT_EQ(text_of(replace_installation_state(*held, next)), "ok");
         // Already deleting, so that the first unlink is the tree's first file.
         next = held->selection;
         next.retire->deleting = true;
         EXPECT_EQ(text_of(replace_installation_state(*held, next)), "ok");
         return release_directory(root(), release);
       },
       [&] { return retire_releases(*held); }},
      {"uninstall",
       [&]() -> fs::path {
         install_this_program_as_bootstrap();
         const Release release = *admitted()->selection.active;
         // The first file the uninstaller deletes is the first release file by path.
         std::set<std::string> files;
         for (const Entry& e : release.manifest.files) files.insert(e.path);
         return (release_directory(root(), release) / *files.begin()).parent_path();
       },
       [&] {
         EXPECT_TRUE(no_product_processes());
         const std::string inventory = *read_test_file(deployment() / "inventory.json");
         return uninstall(root(), bootstrap(), channel(), as_bytes(inventory));
       }},
      {"discard of a failed creation",
       [&]() -> fs::path {
         fs::create_directories(root() / "state/trust");
         write_test_file(root() / "state/trust/trust.bin", "VLQTRST1");
         write_test_file(root() / "state/trust/trust.owner", "");
         write_test_file(root() / "state/instance.owner", "");
         write_test_file(root() / "state/install.bin", "VLQINST2");
         return root() / "state/trust";
       },
       [&]() -> Status {
         KQ_TRY(discard_failed_creation(root()));
         return ok();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    held.reset();
    fs::remove_all(root());
    fs::remove_all(outside_root_.path());
    fs::create_directory(outside_root_.path());
    SetUp();
    const fs::path emptied = c.arrange();
    ASSERT_FALSE(HasFailure());
    swap_before_first_unlink(emptied);
    const Status status = c.run();
    platform::testing::disarm_all();
    ASSERT_TRUE(fs::is_symlink(emptied)) << "the swap did not happen: " << text_of(status);
    EXPECT_EQ(contents_of(outside_), outside_before_);
    EXPECT_EQ(text_of(status), "trust publication: publication alias");
    // What was checked was emptied in its own place.
    std::size_t left = 0;
    for (const auto& e : fs::recursive_directory_iterator(emptied.native() + ".moved")) {
      left += !e.is_directory();
    }
    EXPECT_EQ(left, 0u);
  }
}

}  // namespace
}  // namespace kq::release::installation
