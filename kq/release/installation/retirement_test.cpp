/*
 * Drives the retirement of a dropped release on an installation tree on disk and compares the
 * refusal text, the files left and the record's `retire` entry. The fixture admits a release and
 * replaces the record with one whose active slot is empty, so each test starts with that release
 * waiting in `retire`. The tests then call retire_releases, complete_pending_cleanup or
 * drain_pending_retirement on this one installation. Record and files are shared within a test, so
 * a loop over cases has to restore both before the next case runs.
 */
#include "kq/release/installation/retirement.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "kq/release/channel/qualification_hooks_testing.h"
#include "kq/release/installation/installation_tree.h"
#include "kq/release/installation/release_test_support.h"
#include "kq/release/runtime/custody_test_support.h"

namespace kq::release::installation {
namespace {

using namespace testing;

// An installation whose only release has just been dropped from the selection and waits for
// its retirement.
class Retirement : public ReleaseFixture {
 protected:
  void SetUp() override {
    ReleaseFixture::SetUp();
    auto installation = admitted();
    ASSERT_TRUE(installation) << installation.error().text();
    installation_.emplace(std::move(*installation));
    // Copied before the replacement, which empties the active slot; the paths below and later
    // comparisons still need the release.
    release_ = *installation_->selection.active;
    Selection next = installation_->selection;
    next.active.reset();
    // The test does not set `retire` itself: the replacement has to record the dropped release,
    // which the next assertion requires.
    ASSERT_EQ(text_of(replace_installation_state(*installation_, next)), "ok");
    ASSERT_TRUE(installation_->selection.retire);
    dir_ = release_directory(root(), release_);
    cache_ = cache_file_path(root(), release_.artifact_sha256);
  }
  // Also runs after a failed assertion in a test body, so the fault control variable cannot leak
  // into the next test.
  void TearDown() override {
    ::unsetenv("VELQUOR_RELEASE_FAULT_CONTROL");
    release::testing::reset_test_hooks(false);
    ReleaseFixture::TearDown();
  }
  Installation& installation() { return *installation_; }

  std::optional<Installation> installation_;
  Release release_;
  // Computed once in SetUp, so a test can still ask for them after the record has lost the
  // release.
  fs::path dir_, cache_;
};

TEST_F(Retirement, DeletesTheTreeAndTheCacheFileAndClears) {
  // The fixture's cache directory is empty, so the file has to be written here, with the package's
  // own bytes because other content is refused.
  write_test_file(cache_, seed_package());
  ASSERT_EQ(text_of(retire_releases(installation())), "ok");
  EXPECT_FALSE(installation().selection.retire);
  EXPECT_TRUE(fs::is_empty(root() / "releases"));
  EXPECT_FALSE(fs::exists(cache_));
  // Nothing left to do.
  EXPECT_EQ(text_of(complete_pending_cleanup(installation())), "ok");
}

// Each case breaks one thing and expects its own text, an untouched tree and `deleting` still
// false. That mark makes a partial tree acceptable on a later run, so it must not be set before
// the proof is complete.
TEST_F(Retirement, RefusalsDeleteNothing) {
  struct Case {
    std::string name;
    std::function<void()> change;
    std::string want;
  };
  const Case cases[] = {
      {"a declared file missing", [&] { fs::remove(dir_ / "velquor-client.exe"); },
       "complete retirement inventory missing"},
      {"an undeclared file", [&] { write_test_file(dir_ / "certs/notes.txt", ""); },
       "unknown cleanup file"},
      {"a changed file",
       [&] { write_test_file(dir_ / "velquor-update-helper.exe", "program velquor-update-helper.exx"); },
       "remaining immutable file changed"},
      {"the tree missing", [&] { fs::remove_all(dir_); }, "retired complete tree absent"},
      {"a cache file too long", [&] { write_test_file(cache_, seed_package() + "x"); },
       "reserved cache exceeds target"},
      {"a cache file too short",
       [&] { write_test_file(cache_, seed_package().substr(1)); }, "file length"},
      {"a cache file of other bytes",
       [&] {
         // Flipping the lowest bit of the last byte keeps the length, so this case passes the
         // length checks that refuse the two cases before it and reaches the comparison of
         // contents.
         std::string bytes = seed_package();
         bytes.back() ^= 1;
         write_test_file(cache_, bytes);
       },
       "immutable cache changed"},
      {"an unknown cache file", [&] { write_test_file(root() / "state/cache/other.part", ""); },
       "unknown installation work or release entry"},
      {"the release selected again",
       [&] { installation().selection.active = release_; }, "retiree is selected"},
  };
  const auto pristine = tree_of(root());
  for (const Case& c : cases) {
    c.change();
    // Taken after the change: the refusal must leave even the broken tree exactly as it found it.
    const auto before = tree_of(root());
    EXPECT_EQ(text_of(retire_releases(installation())), c.want) << c.name;
    EXPECT_EQ(tree_of(root()), before) << c.name;
    ASSERT_TRUE(installation().selection.retire);
    EXPECT_FALSE(installation().selection.retire->deleting) << c.name;
    // Put the tree back as the release left it.
    installation().selection.active.reset();
    // The cases break different things, so the release tree and the cache are rebuilt whole
    // instead of being undone case by case.
    fs::remove_all(dir_);
    fs::remove_all(root() / "state/cache");
    fs::create_directory(root() / "state/cache");
    for (const PackageFile& f : files()) {
      fs::create_directories((dir_ / f.path).parent_path());
      write_test_file(dir_ / f.path, f.bytes);
    }
    // Stops the loop when the restoration is incomplete, since later cases would then be refused
    // for the wrong reason.
    ASSERT_EQ(tree_of(root()), pristine);
  }
}

// The control file names a cut after the first deleted file, so the first call stops halfway; the
// second call, without the variable, has to finish the work.
TEST_F(Retirement, AnInterruptedRetirementResumes) {
  TempDir control;
  write_test_file(control / "control.json",
                  "{\"schema\":\"velquor.v4.release-fault-control/1\",\"cut\":\"retire_file_deleted\"}");
  const auto self = platform::current_process_identity();
  // The file name joins this process's pid and creation value: 1234 and 5678 would give
  // `release-1234-5678`.
  write_test_file(control / ("release-" + std::to_string(self->pid) + "-" +
                             std::to_string(self->created)),
                  "stop");
  ::setenv("VELQUOR_RELEASE_FAULT_CONTROL", control.path().c_str(), 1);
  release::testing::reset_test_hooks(true);
  EXPECT_EQ(text_of(retire_releases(installation())), "qualification release refused");
  ::unsetenv("VELQUOR_RELEASE_FAULT_CONTROL");
  ASSERT_TRUE(installation().selection.retire);
  // The mark outlives the refused call; without it the next call would refuse the tree for its
  // missing file.
  EXPECT_TRUE(installation().selection.retire->deleting);
  std::size_t left = 0;
  // The bool adds 1 for a regular file and 0 for a directory, so only files are counted.
  for (const auto& e : fs::recursive_directory_iterator(dir_)) left += e.is_regular_file();
  EXPECT_EQ(left, files().size() - 1);  // the first file is gone, the rest remains

  // With deleting recorded, the partial tree is what is expected; a wholly missing tree too.
  EXPECT_EQ(text_of(retire_releases(installation())), "ok");
  EXPECT_FALSE(installation().selection.retire);
  EXPECT_FALSE(fs::exists(dir_));
}

// While `deleting` is false the same missing tree is refused as "retired complete tree absent";
// once the mark is recorded, it counts as deletion already done.
TEST_F(Retirement, AMissingTreeWhileDeletingIsFinished) {
  Selection next = installation().selection;
  next.retire->deleting = true;
  ASSERT_EQ(text_of(replace_installation_state(installation(), next)), "ok");
  fs::remove_all(dir_);
  EXPECT_EQ(text_of(retire_releases(installation())), "ok");
  EXPECT_FALSE(installation().selection.retire);
}

TEST_F(Retirement, ARunningExecutableOfTheReleaseHoldsItBack) {
  runtime::testing::ProductProcessTestLock lock;
  ASSERT_TRUE(lock.held()) << lock.error();
  // The release's launcher replaced by a runnable one, started from the release directory.
  fs::remove(dir_ / "velquor-launcher.exe");
  const fs::path exe = runtime::testing::copy_launcher(dir_, "velquor-launcher.exe");
  {
    // The inner block bounds the launcher's life, because the last call below needs it to have
    // ended.
    runtime::testing::PlainLauncher launcher(exe);
    // Waits until a process entry's `exe` link names the copy; a retirement called earlier could
    // find no process. Links that cannot be read give an empty path, which does not match.
    ASSERT_TRUE(runtime::testing::eventually([&] {
      std::error_code ec;
      for (const auto& p : fs::directory_iterator("/proc", ec)) {
        if (fs::read_symlink(p.path() / "exe", ec) == exe) return true;
      }
      return false;
    }));
    // The launcher file already differs from the manifest here, so this text also shows that live
    // processes are looked for before file contents are judged.
    EXPECT_EQ(text_of(retire_releases(installation())), "retiring executable remains live");
    EXPECT_TRUE(fs::exists(exe));
    EXPECT_FALSE(installation().selection.retire->deleting);
  }
  // Once it has ended, the retirement goes on (and finds the replaced file changed).
  EXPECT_EQ(text_of(retire_releases(installation())), "file length");
}

// A replacement that drops a release while another retirement is pending is refused; the drain
// step lets the same run carry it out.
TEST_F(Retirement, DrainingBeforeADrop) {
  // `other` differs from the first release only in its digest and exists only in the record. The
  // slots now hold it as previous, while the first release waits in `retire`.
  Release other = release_;
  other.artifact_sha256 = std::string(64, '9');
  installation().selection.previous = other;
  auto dropping = [&] {
    Selection next = installation().selection;
    next.previous.reset();
    return next;
  };
  EXPECT_EQ(text_of(replace_installation_state(installation(), dropping())),
            "retirement capacity requires drainage");
  // A replacement that drops nothing leaves the retirement pending.
  Selection keeping = installation().selection;
  ASSERT_EQ(text_of(drain_pending_retirement(installation(), keeping)), "ok");
  EXPECT_TRUE(fs::exists(dir_));
  EXPECT_TRUE(installation().selection.retire);
  EXPECT_EQ(keeping, installation().selection);

  // Built while the retirement is pending, so `next` carries it too. The drain has to clear it
  // there as well, or the capacity rule would still refuse the drop.
  Selection next = dropping();
  ASSERT_EQ(text_of(drain_pending_retirement(installation(), next)), "ok");
  EXPECT_FALSE(fs::exists(dir_));
  EXPECT_FALSE(next.retire);
  ASSERT_EQ(text_of(replace_installation_state(installation(), next)), "ok");
  ASSERT_TRUE(installation().selection.retire);
  EXPECT_EQ(installation().selection.retire->release, other);
  // Without a pending retirement the drain does nothing.
  installation().selection.retire.reset();
  next = dropping();
  EXPECT_EQ(text_of(drain_pending_retirement(installation(), next)), "ok");
}

}  // namespace
}  // namespace kq::release::installation
