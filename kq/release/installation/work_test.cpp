/*
 * Exercises admission of a seed package and the cleanup that undoes it, on real directories. An
 * admission runs create, authorize, stage_download, fill_stage (standing in for extraction) and
 * move_staged_work. Tests break it off at a named cut through a control directory that an
 * environment variable points to, or alter the tree by hand. The Installation object is then
 * dropped, so that open and complete_pending_cleanup have just the disk to go by, as a later run
 * would. The variable belongs to the whole process, so a stop stays armed until run_freely or
 * TearDown clears it.
 */
#include "kq/release/installation/work.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "kq/release/channel/qualification_hooks.h"
#include "kq/release/channel/qualification_hooks_testing.h"
#include "kq/release/installation/cleanup_checks.h"
#include "kq/release/installation/installation_tree.h"
#include "kq/release/installation/release_test_support.h"
#include "kq/release/installation/retirement.h"
#include "kq/release/records/install_frame.h"

namespace kq::release::installation {
namespace {

using namespace testing;

// Inside this namespace the fixture's name hides the work record's, which is why the record type
// is spelled release::Work further down.
class Work : public ReleaseFixture {
 protected:
  // A test that ends with a stop still armed would otherwise pass the variable on to the next test
  // in the same process.
  void TearDown() override {
    ::unsetenv("VELQUOR_RELEASE_FAULT_CONTROL");
    release::testing::reset_test_hooks(false);
    ReleaseFixture::TearDown();
  }

  // Makes the next evaluation of `cut` fail, as a qualification test does by refusing the
  // release: everything before the cut is durable, nothing after it runs.
  void stop_at(std::string_view cut) {
    // A new directory for each stop, so that no answer file of an earlier stop is found in it. The
    // fixture keeps it because the cut reads it long after this function has returned.
    controls_.emplace_back(std::make_unique<TempDir>());
    const fs::path dir = controls_.back()->path();
    write_test_file(dir / "control.json",
                    "{\"schema\":\"velquor.v4.release-fault-control/1\",\"cut\":\"" +
                        std::string(cut) + "\"}");
    // The answer file is named after this very process: pid 412 created at 99 gives
    // "release-412-99". It is in place before the cut is reached, so the cut is refused at once
    // instead of waiting for an answer.
    const auto self = platform::current_process_identity();
    write_test_file(dir / ("release-" + std::to_string(self->pid) + "-" +
                           std::to_string(self->created)),
                    "stop");
    ::setenv("VELQUOR_RELEASE_FAULT_CONTROL", dir.c_str(), 1);
    release::testing::reset_test_hooks(true);
  }
  void run_freely() {
    ::unsetenv("VELQUOR_RELEASE_FAULT_CONTROL");
    release::testing::reset_test_hooks(false);
  }

  // A new installation whose admission of the seed stopped at `cut` after the stage was filled;
  // the stage and destination directories of its work.
  void admission_stopped_at(std::string_view cut, fs::path& stage, fs::path& destination) {
    // Only state and releases go; the seed stays in the root, so create() starts from a fresh
    // deployment each time a test loops over its cases.
    fs::remove_all(root() / "state");
    fs::remove_all(root() / "releases");
    run_freely();
    auto installation = create();
    ASSERT_TRUE(installation);
    const auto authorization = authorize(*installation);
    ASSERT_TRUE(authorization);
    stage = *stage_download(*installation, seed(*authorization), *authorization, WorkSource::seed);
    // Asked for while the work is still in staging: the path follows from the work record and does
    // not need the move to have been recorded.
    destination = *release_destination(root(), *installation->selection.work);
    fill_stage(stage);
    stop_at(cut);
    // This text is how a refused cut reports itself. Any other error would mean that the admission
    // failed before it reached the cut.
    EXPECT_EQ(text_of(move_staged_work(*installation, seed(*authorization), stage, *authorization)),
              "qualification release refused");
    run_freely();
  }

  // The owned directories hold nothing; the seed is as the installer placed it.
  void expect_clean(const Installation& installation) {
    EXPECT_FALSE(installation.selection.work);
    EXPECT_TRUE(fs::is_empty(root() / "state/staging"));
    EXPECT_TRUE(fs::is_empty(root() / "releases"));
    EXPECT_EQ(seed_package(), *read_test_file(deployment() / "seed/client.vqa"));
  }

  // One entry per stop_at call, kept until the fixture is destroyed.
  std::vector<std::unique_ptr<TempDir>> controls_;
};

// The whole admission without a stop. The release's number and artifact digest must agree in three
// places: the active release, the floor (3 and the digest) and the directory name, "3-" followed
// by the digest.
TEST_F(Work, AdmissionRecordsTheReleaseAndReopens) {
  auto installation = admitted();
  ASSERT_TRUE(installation) << installation.error().text();
  const Selection& s = installation->selection;
  ASSERT_TRUE(s.active);
  EXPECT_FALSE(s.work);
  EXPECT_EQ(s.realm, (Realm{manifest().world, manifest().realm_namespace}));
  EXPECT_EQ(s.release_floor, (Floor{3, s.active->artifact_sha256}));
  const fs::path dir = release_directory(root(), *s.active);
  EXPECT_EQ(dir.filename(), "3-" + s.active->artifact_sha256);
  EXPECT_EQ(read_test_file(dir / files()[1].path), files()[1].bytes);
  EXPECT_TRUE(fs::is_empty(root() / "state/staging"));
  EXPECT_EQ(text_of(verify_selected_release(*installation, *s.active)), "ok");

  // The next run opens it: every state rule holds and the receipt verifies again.
  const Selection published = s;
  // Assigning an error destroys the Installation held by the result, so the reopening below reads
  // its state from disk. `s` referred into that object, hence the copy taken just before.
  installation = fail("dropped");
  auto reopened = open();
  ASSERT_TRUE(reopened) << reopened.error().text();
  EXPECT_EQ(reopened->selection, published);
  EXPECT_EQ(text_of(complete_pending_cleanup(*reopened)), "ok");
}

TEST_F(Work, StageDownloadRefusals) {
  auto installation = create();
  ASSERT_TRUE(installation);
  const auto authorization = authorize(*installation);
  ASSERT_TRUE(authorization) << authorization.error().text();

  package::VerifiedPackage copy = seed(*authorization);
  // The copy has the same bytes under another path and is still refused: ownership of the seed
  // hangs on where the package lies, not just on what it holds.
  fs::copy_file(root() / "seed/client.vqa", root() / "client.vqa");
  copy.path = root() / "client.vqa";
  EXPECT_EQ(text_of(stage_download(*installation, copy, *authorization, WorkSource::seed)),
            "seed stage ownership");
  package::VerifiedPackage changed = seed(*authorization);
  // One byte more than the authorized target is enough to refuse the package.
  changed.bytes += 1;
  EXPECT_EQ(text_of(stage_download(*installation, changed, *authorization, WorkSource::seed)),
            "stage target changed");
  // Read after the two refusals, so that the step of one below counts just the write that reserves
  // the stage.
  const std::uint64_t generation = installation->selection.generation;

  const auto stage = stage_download(*installation, seed(*authorization), *authorization, WorkSource::seed);
  ASSERT_TRUE(stage) << stage.error().text();
  EXPECT_EQ(installation->selection.generation, generation + 1);
  // Decoded from the file rather than taken from memory, since a later run has nothing else to
  // undo the work with.
  const Selection on_disk = *decode_install_frame(as_bytes(*read_test_file(root() / "state/install.bin")));
  ASSERT_TRUE(on_disk.work);
  EXPECT_EQ(on_disk.work->phase, WorkPhase::staging);
  EXPECT_FALSE(on_disk.work->destination);
  ASSERT_TRUE(on_disk.work->verified);
  EXPECT_EQ(on_disk.work->verified->manifest, manifest());
  EXPECT_EQ(*stage, stage_directory(root(), *on_disk.work->stage));
  EXPECT_FALSE(fs::exists(*stage));  // extraction makes it
  EXPECT_EQ(text_of(stage_download(*installation, seed(*authorization), *authorization, WorkSource::seed)),
            "seed stage ownership");

  // A destination that already exists is never moved over.
  fill_stage(*stage);
  const fs::path destination = *release_destination(root(), *on_disk.work);
  fs::create_directory(destination);
  EXPECT_EQ(text_of(move_staged_work(*installation, seed(*authorization), *stage, *authorization)),
            "unrelated destination already exists");
  // Still staging: the existing destination is found before the move intent is recorded. The work
  // therefore never claims a directory it did not make.
  EXPECT_EQ(installation->selection.work->phase, WorkPhase::staging);
  EXPECT_TRUE(fs::is_empty(destination));
  // Cleanup then refuses the unaccounted directory, and deletes nothing.
  EXPECT_EQ(text_of(complete_pending_cleanup(*installation)),
            "unknown installation work or release entry");
  // The stage is the first thing a cleanup deletes, so a file surviving there shows that the check
  // of the entries came before any deletion.
  EXPECT_TRUE(fs::exists(*stage / files()[0].path));
}

TEST_F(Work, AdmissionOnAnInstallationWithAnActiveRelease) {
  auto installation = admitted();
  ASSERT_TRUE(installation) << installation.error().text();
  const auto authorization = authorize(*installation);
  ASSERT_TRUE(authorization) << authorization.error().text();
  // The whole record is kept for comparison, so even a rewrite that changed nothing but the
  // generation would show.
  const Bytes before = to_bytes(*read_test_file(root() / "state/install.bin"));
  EXPECT_EQ(text_of(stage_download(*installation, seed(*authorization), *authorization, WorkSource::seed)),
            "seed stage ownership");
  EXPECT_EQ(to_bytes(*read_test_file(root() / "state/install.bin")), before);
}

// Every state an interrupted admission or cleanup leaves, made by stopping the real steps at a
// cut point, is undone by the next run's pending cleanup.
TEST_F(Work, EveryInterruptedAdmissionIsUndoneByTheNextRun) {
  struct Case {
    std::string name;
    std::string cut;             // where the admission stops
    std::size_t stage_keep;      // bytes of the last stage file written (npos: all)
    std::string cleanup_cut;     // where a first cleanup stops ("" for none)
  };
  // The same cleanup cut stops at different points depending on where the tree lies. After
  // "move_intent" the tree is still the stage, deleted before any record, so "work_file_deleted"
  // leaves the work in phase moving. After "work_moved" the tree is the destination, deleted after
  // cleaning_trees is recorded, so the next run accepts missing files there. The first case never
  // fills its stage, and its stage_keep of 0 is not read.
  const Case cases[] = {
      {"reserved, nothing extracted", "stage_reserved", 0, ""},
      {"partly extracted", "move_intent", 5, ""},
      {"moving, before the rename", "move_intent", std::string::npos, ""},
      {"moved, not recorded", "work_moved", std::string::npos, ""},
      {"cleanup stopped after a file", "work_moved", std::string::npos, "work_file_deleted"},
      {"cleanup stopped after a directory", "work_moved", std::string::npos,
       "work_directory_deleted"},
      {"cleanup stopped in the cache phase", "move_intent", std::string::npos, "work_cache_phase"},
      // The stage is deleted before the cleanup's first record: stopped there, the work is
      // still in its own phase with part of its stage.
      {"cleanup stopped in a whole stage", "move_intent", std::string::npos, "work_file_deleted"},
      {"cleanup stopped in a partial stage", "move_intent", 5, "work_directory_deleted"},
      {"cleanup stopped before the clear", "work_moved", std::string::npos, "work_before_clear"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root() / "state");
    fs::remove_all(root() / "releases");
    run_freely();
    {
      // The block ends this object's life before the cleanup opens the installation again, as the
      // end of a process would.
      auto installation = create();
      ASSERT_TRUE(installation) << installation.error().text();
      const auto authorization = authorize(*installation);
      ASSERT_TRUE(authorization);
      // This cut lies inside stage_download and has to be armed before the call. The others are
      // armed once the stage is filled.
      if (c.cut == "stage_reserved") stop_at(c.cut);
      const auto stage = stage_download(*installation, seed(*authorization), *authorization, WorkSource::seed);
      if (c.cut == "stage_reserved") {
        // The call fails although the staging record is already on disk: the cut comes after the
        // write, and that leftover is what the cleanup has to undo.
        EXPECT_EQ(text_of(stage), "qualification release refused");
      } else {
        ASSERT_TRUE(stage) << stage.error().text();
        if (c.stage_keep == std::string::npos) {
          fill_stage(*stage);
        } else {
          fill_stage(*stage, c.stage_keep);
        }
        stop_at(c.cut);
        if (c.stage_keep != std::string::npos) {
          // A partial stage fails its inventory check, and the work stays in staging.
          EXPECT_NE(text_of(move_staged_work(*installation, seed(*authorization), *stage, *authorization)), "ok");
        } else {
          EXPECT_EQ(text_of(move_staged_work(*installation, seed(*authorization), *stage, *authorization)),
                    "qualification release refused");
        }
      }
    }
    if (!c.cleanup_cut.empty()) {
      stop_at(c.cleanup_cut);
      auto installation = open();
      ASSERT_TRUE(installation) << installation.error().text();
      EXPECT_EQ(text_of(complete_pending_cleanup(*installation)), "qualification release refused");
    }
    run_freely();
    auto installation = open();
    ASSERT_TRUE(installation) << installation.error().text();
    ASSERT_EQ(text_of(complete_pending_cleanup(*installation)), "ok");
    expect_clean(*installation);
    // And the seed can be admitted again.
    const auto authorization = authorize(*installation);
    ASSERT_TRUE(authorization);
    const auto stage = stage_download(*installation, seed(*authorization), *authorization, WorkSource::seed);
    ASSERT_TRUE(stage) << stage.error().text();
    fill_stage(*stage);
    EXPECT_EQ(text_of(move_staged_work(*installation, seed(*authorization), *stage, *authorization)), "ok");
  }
}

TEST_F(Work, CleanupRefusesChangedTreesAndDeletesNothing) {
  struct Case {
    std::string name;
    std::string cut;
    // Gets both paths, but one tree exists at a time: the stage when stopped at "move_intent", the
    // destination when stopped at "work_moved".
    std::function<void(const fs::path& stage, const fs::path& destination)> change;
    std::string want;
  };
  const Case cases[] = {
      {"a stage file differs from the package", "move_intent",
       [](const fs::path& stage, const fs::path&) {
         write_test_file(stage / "velquor-update-helper.exe", "program velquor-update-helper.exx");
       },
       "staged prefix changed"},
      {"a stage file is longer than declared", "move_intent",
       [](const fs::path& stage, const fs::path&) {
         write_test_file(stage / "velquor-update-helper.exe", "program velquor-update-helper.exe and more");
       },
       "stage exceeds package prefix"},
      {"an undeclared file in the stage", "move_intent",
       [](const fs::path& stage, const fs::path&) { write_test_file(stage / "extra.txt", ""); },
       "unknown cleanup file"},
      {"an undeclared directory in the stage", "move_intent",
       [](const fs::path& stage, const fs::path&) { fs::create_directory(stage / "extra"); },
       "unknown cleanup directory"},
      {"a moved file changed", "work_moved",
       [](const fs::path&, const fs::path& destination) {
         write_test_file(destination / "velquor-client.exe", "program velquor-client.exx");
       },
       "remaining immutable file changed"},
      {"a moved file missing", "work_moved",
       [](const fs::path&, const fs::path& destination) {
         // A stage may lack files, since extraction can stop anywhere. A moved tree was complete
         // when it was renamed, so in phase moving a gap is refused; gaps are accepted there only
         // once cleaning_trees is recorded.
         fs::remove(destination / "certs/realm.der");
       },
       "complete retirement inventory missing"},
      {"a link in the moved tree", "work_moved",
       [](const fs::path&, const fs::path& destination) {
         fs::remove(destination / "velquor-client.exe");
         fs::create_symlink("/etc/hostname", destination / "velquor-client.exe");
       },
       "trust publication: publication alias"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path stage, destination;
    ASSERT_NO_FATAL_FAILURE(admission_stopped_at(c.cut, stage, destination));
    c.change(stage, destination);
    // Taken after the change and over the whole root, so equality below means that the cleanup
    // proved the tree before deleting any of it.
    const auto before = tree_of(root());
    auto installation = open();
    ASSERT_TRUE(installation) << installation.error().text();
    EXPECT_EQ(text_of(complete_pending_cleanup(*installation)), c.want);
    EXPECT_EQ(tree_of(root()), before);
  }
}

// A directory of the installation swapped for a link to a copy outside, while the cleanup waits
// at its cache phase cut, is refused where the cleanup looks below it, whatever the copy holds:
// what lies outside decides nothing. With the directory back, the next run finishes the cleanup.
TEST_F(Work, CleanupLooksThroughNoLinkToTheOutside) {
  struct Case {
    std::string directory;     // of the root, swapped for a link
    bool copy_holds_the_tree;  // the outside copy holds the work's stage and destination
  };
  // At this cut the trees are gone and the cleanup is about to check that they stay gone.
  // Following the link would report a reappeared tree when the copy holds one, and would clear the
  // work when it does not. Both must end in the same refusal of the link.
  const Case cases[] = {
      {"state/staging", true},
      {"state/staging", false},
      {"releases", true},
      {"releases", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory + (c.copy_holds_the_tree ? ", the copy holds the tree" : ""));
    fs::path stage, destination;
    ASSERT_NO_FATAL_FAILURE(admission_stopped_at("work_moved", stage, destination));

    // The cut waits for its release file; meanwhile the directory is swapped.
    TempDir control, outside;
    // No answer file is written here, so the cut waits, which gives the other thread time to swap
    // the directory.
    write_test_file(control.path() / "control.json",
                    "{\"schema\":\"velquor.v4.release-fault-control/1\",\"cut\":\"work_cache_phase\"}");
    const auto self = platform::current_process_identity();
    ASSERT_TRUE(self);
    const std::string process = std::to_string(self->pid) + "-" + std::to_string(self->created);
    ::setenv("VELQUOR_RELEASE_FAULT_CONTROL", control.path().c_str(), 1);
    release::testing::reset_test_hooks(true);
    const fs::path swapped = root() / c.directory;
    const fs::path copy = outside.path() / swapped.filename();
    fs::create_directory(copy);
    if (c.copy_holds_the_tree) {
      for (const fs::path& tree : {stage, destination}) {
        // Copies just the tree that belongs in the swapped directory: the stage for state/staging,
        // the destination for releases.
        if (tree.parent_path() != swapped) continue;
        fs::create_directory(copy / tree.filename());
        write_test_file(copy / tree.filename() / "velquor-launcher.exe", "outside");
      }
    }
    const auto copy_before = tree_of(copy);
    std::thread swapper([&] {
      const fs::path marker = control.path() / ("work_cache_phase-" + process + ".json");
      // Waits up to 30 seconds (3000 times 10 ms) for the file that shows the cut was reached.
      // Swapping sooner would have the cleanup meet the link in an earlier step than the one under
      // test.
      for (int i = 0; i < 3000 && !fs::exists(marker); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      fs::rename(swapped, outside.path() / "held-aside");
      fs::create_directory_symlink(copy, swapped);
      write_test_file(control.path() / "answer", "continue");
      // Written under another name and then renamed, so that the waiting cut cannot read a
      // half-written answer.
      fs::rename(control.path() / "answer", control.path() / ("release-" + process));
    });
    {
      auto installation = open();
      ASSERT_TRUE(installation) << installation.error().text();
      EXPECT_EQ(text_of(complete_pending_cleanup(*installation)),
                "trust publication: publication alias");
      // Not finished on what was seen outside either: the work stays recorded.
      EXPECT_TRUE(installation->selection.work);
    }
    swapper.join();
    run_freely();
    EXPECT_EQ(tree_of(copy), copy_before);
    // Removes the link itself, not the copy it points to, which frees the name for the real
    // directory.
    fs::remove(swapped);
    fs::rename(outside.path() / "held-aside", swapped);
    auto installation = open();
    ASSERT_TRUE(installation) << installation.error().text();
    EXPECT_EQ(text_of(complete_pending_cleanup(*installation)), "ok");
    expect_clean(*installation);
  }
}

TEST_F(Work, DownloadWorkGoesStraightToItsCacheFile) {
  struct Case {
    std::string name;
    std::size_t cache_bytes;  // npos: no cache file
    std::string want;
  };
  // The target is 5000 bytes, so 10 is an unfinished download and 5001 is one byte too many. With
  // no verified release the digest is not checked, which is why a run of x's passes as a partial
  // copy.
  const Case cases[] = {
      {"no cache file", std::string::npos, "ok"},
      {"a partial download", 10, "ok"},
      {"longer than the target", 5001, "reserved cache exceeds target"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root() / "state");
    fs::remove_all(root() / "releases");
    {
      auto installation = create();
      ASSERT_TRUE(installation);
      Selection next = installation->selection;
      // Built by hand because stage_download records seed work only. Without a verified release, a
      // stage or a destination, the cleanup has no tree to prove and turns to the cache file.
      release::Work work;
      work.id = "0123456789abcdef0123456789abcdef";
      work.target = kTarget;
      work.sha256 = std::string(64, '5');
      work.bytes = 5000;
      work.source = WorkSource::cache;
      work.phase = WorkPhase::downloading;
      next.work = work;
      ASSERT_EQ(text_of(replace_installation_state(*installation, next)), "ok");
    }
    const fs::path cache = cache_file_path(root(), std::string(64, '5'));
    if (c.cache_bytes != std::string::npos) write_test_file(cache, std::string(c.cache_bytes, 'x'));
    auto installation = open();
    ASSERT_TRUE(installation) << installation.error().text();
    EXPECT_EQ(text_of(complete_pending_cleanup(*installation)), c.want);
    if (c.want == "ok") {
      EXPECT_FALSE(installation->selection.work);
      EXPECT_FALSE(fs::exists(cache));
    } else {
      // The length is checked before the deletion, so a file that is too long stays where it is.
      EXPECT_TRUE(fs::exists(cache));
    }
  }
}

}  // namespace
}  // namespace kq::release::installation
