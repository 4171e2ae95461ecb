/*
 * Sets up an installation on disk, disturbs one thing at a time and compares the text each check
 * returns with the words expected, "ok" standing for success. A check sees two sides: the record,
 * which the tests change in memory through the fixture, and the tree, which they change through
 * the file system. Within a test the steps share one root, so a later step often relies on what an
 * earlier one left or removed. The last test instead rebuilds its root for each case, since it
 * plants tens of thousands of files around the walks' bounds.
 */
#include "kq/release/installation/cleanup_checks.h"

#include <gtest/gtest.h>

#include "kq/release/installation/installation_tree.h"
#include "kq/release/installation/installer_root_test_support.h"
#include "kq/release/installation/release_test_support.h"

namespace kq::release::installation {
namespace {

using namespace testing;

// Holds an admitted installation for the test body. A fatal failure in SetUp keeps the body from
// running, so the accessors can dereference installation_ unchecked. active() refers into the
// record itself: after a test assigns a new selection, it gives the release of that selection.
class CleanupChecks : public ReleaseFixture {
 protected:
  void SetUp() override {
    ReleaseFixture::SetUp();
    auto installation = admitted();
    ASSERT_TRUE(installation) << installation.error().text();
    installation_.emplace(std::move(*installation));
  }
  Installation& installation() { return *installation_; }
  const Release& active() { return *installation().selection.active; }
  fs::path release_dir() { return release_directory(root(), active()); }

  std::optional<Installation> installation_;
};

TEST_F(CleanupChecks, OwnedDirectoriesHoldOnlyRecordedEntries) {
  // The untouched tree must pass first, so that each refusal below is owed to its own arrangement.
  ASSERT_EQ(text_of(check_installation_entries(installation())), "ok");
  // The name the record accounts for. The directory and link cases reuse it, so there only the
  // kind of entry can be refused, not its name.
  const std::string cache_name = active().artifact_sha256 + ".part";
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::function<void()> undo;
    std::string want;
  };
  const Case cases[] = {
      {"the release's cache file", [&] { write_test_file(root() / "state/cache" / cache_name, ""); },
       [&] { fs::remove(root() / "state/cache" / cache_name); }, "ok"},
      {"a foreign cache file", [&] { write_test_file(root() / "state/cache/x.part", ""); },
       [&] { fs::remove(root() / "state/cache/x.part"); },
       "unknown installation work or release entry"},
      {"an empty foreign release directory", [&] { fs::create_directory(root() / "releases/9-x"); },
       [&] { fs::remove(root() / "releases/9-x"); }, "unknown installation work or release entry"},
      {"a name that is not UTF-8", [&] { fs::create_directory(root() / "state/staging/\xff\xfe"); },
       [&] { fs::remove(root() / "state/staging/\xff\xfe"); }, "ownership name encoding"},
      {"a directory under a cache file's name",
       [&] { fs::create_directory(root() / "state/cache" / cache_name); },
       [&] { fs::remove(root() / "state/cache" / cache_name); }, "ordinary package path required"},
      {"a link under a cache file's name",
       [&] { fs::create_symlink("/etc/hostname", root() / "state/cache" / cache_name); },
       [&] { fs::remove(root() / "state/cache" / cache_name); },
       "trust publication: publication alias"},
      {"the release directory replaced by a link",
       [&] {
         fs::rename(release_dir(), root() / "moved");
         // The link leads to the same unchanged directory, so its contents cannot be the reason
         // for the refusal.
         fs::create_directory_symlink(root() / "moved", release_dir());
       },
       [&] {
         // Removes the link alone, not what it points to; it has to go before the directory can
         // take its name back.
         fs::remove(release_dir());
         fs::rename(root() / "moved", release_dir());
       },
       "trust publication: publication alias"},
      {"no staging directory", [&] { fs::remove(root() / "state/staging"); },
       [&] { fs::create_directory(root() / "state/staging"); },
       "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    c.arrange();
    // An expectation rather than an assertion: after a mismatch undo still runs, and the next case
    // starts from the original tree.
    EXPECT_EQ(text_of(check_installation_entries(installation())), c.want) << c.name;
    c.undo();
  }
  // A work with a destination names its directory only through its verified release.
  Selection s = installation().selection;
  release::Work w;
  w.destination = true;
  s.work = w;
  installation().selection = s;
  EXPECT_EQ(text_of(check_installation_entries(installation())), "move witness absent");
}

TEST_F(CleanupChecks, PlanOfATree) {
  const fs::path tree = root() / "tree";
  fs::create_directories(tree / "a/b");
  write_test_file(tree / "a/b/f", "data");
  Manifest m = manifest();
  // Replaces the whole file list, so that a/b/f with its 4 bytes is all the manifest declares. The
  // directories a and a/b are accepted as parents of a declared file.
  m.files = {Entry{"a/b/f", 4, hex_lower(sha256_digest(as_bytes(std::string("data"))))}};
  const auto plan = collect_cleanup_tree(tree, m, false, std::nullopt);
  ASSERT_TRUE(plan) << plan.error().text();
  EXPECT_EQ(plan->files, std::vector<fs::path>{tree / "a/b/f"});
  // Walked from last to first this gives a/b, then a, then the tree itself.
  EXPECT_EQ(plan->directories, (std::vector<fs::path>{tree, tree / "a", tree / "a/b"}));

  // Absence: a missing tree is an empty plan only when allowed; a missing file likewise.
  EXPECT_EQ(text_of(collect_cleanup_tree(root() / "none", m, false, std::nullopt)),
            "retired complete tree absent");
  const auto none = collect_cleanup_tree(root() / "none", m, true, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->files.empty() && none->directories.empty());
  fs::remove(tree / "a/b/f");
  EXPECT_EQ(text_of(collect_cleanup_tree(tree, m, false, std::nullopt)),
            "complete retirement inventory missing");
  // The emptied directories a and a/b still pass, as a deletion that stopped after the files would
  // leave them.
  EXPECT_EQ(text_of(collect_cleanup_tree(tree, m, true, std::nullopt)), "ok");
  // A file name outside the package path grammar.
  write_test_file(tree / "a/b/f g", "");
  // Absence stays allowed because a/b/f is gone by now; the space in the new name is what is
  // refused.
  EXPECT_EQ(text_of(collect_cleanup_tree(tree, m, true, std::nullopt)), "package path grammar");
}

TEST_F(CleanupChecks, AStageIsComparedWithThePackage) {
  const std::string package = seed_package();
  const auto kept = package::read_cleanup_package(root() / "seed/client.vqa", active());
  ASSERT_TRUE(kept) << kept.error().text();
  // The reference carries a bare descriptor number, so `kept` must live as long as the reference
  // is used.
  const PackageReference reference{kept->file.get(), kept->body_offset};
  const fs::path stage = root() / "stage";
  fill_stage(stage, 3);  // the last file holds only its first 3 bytes
  const auto plan = collect_cleanup_tree(stage, manifest(), true, reference);
  ASSERT_TRUE(plan) << plan.error().text();
  // The file cut to 3 bytes is in the plan like the complete ones.
  EXPECT_EQ(plan->files.size(), files().size());

  const fs::path last = stage / files().back().path;
  write_test_file(last, files().back().bytes + "x");
  EXPECT_EQ(text_of(collect_cleanup_tree(stage, manifest(), true, reference)),
            "stage exceeds package prefix");
  std::string changed = files().back().bytes.substr(0, 3);
  // Flips one bit of the second byte. The length is the 3 bytes accepted above, so only the
  // content can give the change away.
  changed[1] ^= 1;
  write_test_file(last, changed);
  EXPECT_EQ(text_of(collect_cleanup_tree(stage, manifest(), true, reference)),
            "staged prefix changed");
  fs::remove(last);
  EXPECT_EQ(text_of(collect_cleanup_tree(stage, manifest(), true, reference)), "ok");
}

// The stage is compared with the package that was proven to be the release, through the
// descriptor that proved it: a file of the same length renamed over the package's path since
// changes nothing.
TEST_F(CleanupChecks, AStageIsComparedWithThePackageThatWasProven) {
  const std::string package = seed_package();
  const auto kept = package::read_cleanup_package(root() / "seed/client.vqa", active());
  ASSERT_TRUE(kept) << kept.error().text();
  std::string other = package;
  other.back() ^= 1;
  write_test_file(root() / "other.vqa", other);
  // Renaming puts another file at the path while the open descriptor keeps the old one. Writing
  // over the package in place would change the bytes behind the descriptor too, and the test would
  // prove nothing.
  fs::rename(root() / "other.vqa", root() / "seed/client.vqa");

  const fs::path stage = root() / "stage";
  fill_stage(stage);
  const PackageReference reference{kept->file.get(), kept->body_offset};
  EXPECT_EQ(text_of(collect_cleanup_tree(stage, manifest(), true, reference)), "ok");
}

TEST_F(CleanupChecks, CacheFiles) {
  const fs::path cache = root() / "state/cache/c.part";
  const std::string digest = hex_lower(sha256_digest(as_bytes(std::string("abcd"))));
  EXPECT_EQ(text_of(check_cache_file(cache, 4, digest, true)), "ok");
  EXPECT_EQ(text_of(check_cache_file(cache, 4, digest, false)), "owned cache absent");
  // The same length as "abcd", so only the digest can tell them apart.
  write_test_file(cache, "abcx");
  EXPECT_EQ(text_of(check_cache_file(cache, 4, digest, true)), "immutable cache changed");
  EXPECT_EQ(text_of(check_cache_file(cache, 4, std::nullopt, true)), "ok");
  EXPECT_EQ(text_of(check_cache_file(cache, 3, std::nullopt, true)), "reserved cache exceeds target");
  EXPECT_EQ(text_of(check_cache_file(cache, 5, std::nullopt, true)), "ok");  // a download under way
  // "abcx" fails both the length and the digest here; the text shows that the length is decided
  // first.
  EXPECT_EQ(text_of(check_cache_file(cache, 5, digest, true)), "file length");
  write_test_file(cache, "abcd");
  EXPECT_EQ(text_of(check_cache_file(cache, 4, digest, false)), "ok");
}

TEST_F(CleanupChecks, ASelectedReleaseIsVerifiedAgain) {
  EXPECT_EQ(text_of(verify_selected_release(installation(), active())), "ok");
  // The same release in another slot.
  Selection s = installation().selection;
  s.previous = s.active;
  installation().selection = s;
  EXPECT_EQ(text_of(verify_selected_release(installation(), *s.previous)), "ok");
  // A copy that differs in its label alone, which is enough to match none of the slots.
  Release relabelled = active();
  relabelled.label = "other";
  EXPECT_EQ(text_of(verify_selected_release(installation(), relabelled)),
            "release is not a selected completed installation");
  write_test_file(release_dir() / "notes.txt", "");
  EXPECT_NE(text_of(verify_selected_release(installation(), active())), "ok");
  // Put right again, so that the next refusal comes from the missing program alone.
  fs::remove(release_dir() / "notes.txt");
  fs::remove(release_dir() / "velquor-client.exe");
  EXPECT_NE(text_of(verify_selected_release(installation(), active())), "ok");
  installation().poisoned = true;
  // The client program is still missing, yet the text is about reopening: the flag is decided
  // before the release directory is looked at.
  EXPECT_EQ(text_of(verify_selected_release(installation(), active())), "installation requires reopen");
  EXPECT_EQ(text_of(check_installation_entries(installation())), "installation requires reopen");
}

// The three walks over owned trees, past the bound of one directory listing: each gives its own
// text in its own order, and nothing is deleted.
class WalkBounds : public InstallerRootFixture {};

TEST_F(WalkBounds, EachWalkGivesItsOwnTextPastTheListingBound) {
  // Every planted file is empty, so this one digest serves for all the declared entries.
  const std::string empty = hex_lower(sha256_digest({}));
  // `count` empty files in `dir`, named prefix0, prefix1, ...; declared in `m` when given.
  auto fill = [&](const fs::path& dir, int count, Manifest* m, const std::string& prefix) {
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i) {
      const std::string name = "f" + std::to_string(i);
      write_test_file(dir / name, "");
      // On disk the name is just f0, f1 and so on; the prefix goes only into the declared path,
      // which is relative to the tree: "a/" declares a/f0 for the file f0 in tree/a.
      if (m) m->files.push_back(Entry{prefix + name, 0, empty});
    }
  };
  const fs::path tree = root() / "wide";
  Manifest m;
  std::optional<Installation> installation;
  // Captures by reference, so it reads the manifest as the case's arrange has filled it.
  auto cleanup_walk = [&] { return text_of(collect_cleanup_tree(tree, m, false, std::nullopt)); };
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::function<std::string()> walk;
    std::string want;
  };
  // Up to 32,768 declared entries pass and one more meets the bound. Undeclared files give their
  // own text on either side of it.
  const Case cases[] = {
      {"cleanup: 32768 undeclared files", [&] { fill(tree, 32768, nullptr, ""); }, cleanup_walk,
       "unknown cleanup file"},
      {"cleanup: 32770 undeclared files", [&] { fill(tree, 32770, nullptr, ""); }, cleanup_walk,
       "unknown cleanup file"},
      {"cleanup: 32768 declared files", [&] { fill(tree, 32768, &m, ""); }, cleanup_walk, "ok"},
      {"cleanup: 32769 declared files", [&] { fill(tree, 32769, &m, ""); }, cleanup_walk,
       "cleanup inventory bound"},
      {"cleanup: 32769 declared entries in two directories",
       [&] {
         // 32,766 files and 1 file make 32,767, and the directories a and b bring the entries to
         // 32,769. Neither directory reaches the bound by itself, so the count must run over the
         // whole tree.
         fill(tree / "a", 32766, &m, "a/");
         fill(tree / "b", 1, &m, "b/");
       },
       cleanup_walk, "cleanup inventory bound"},
      {"entries: 32769 unknown cache files",
       [&] {
         // Admitted before the unknown files are planted, so that the refusal comes from the check
         // and not from admission.
         installation.emplace(*admitted());
         fill(root() / "state/cache", 32769, nullptr, "");
       },
       [&] { return text_of(check_installation_entries(*installation)); },
       "unknown installation work or release entry"},
      {"uninstall: 32770 extra files in seed/", [&] { fill(root() / "seed", 32770, nullptr, ""); },
       [&] { return run_uninstall(); }, "unexpected uninstall file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    installation.reset();
    m = manifest();
    // Keeps the manifest's other fields and drops its files, leaving only what fill declares.
    m.files.clear();
    // The cases have no undo: the root is removed with all its planted files and SetUp builds it
    // afresh.
    fs::remove_all(root());
    SetUp();
    c.arrange();
    // Taken after arrange, so the comparison covers the walk alone; for the uninstall case it
    // shows that the refusal came before anything was deleted.
    const auto before = tree_of(root());
    EXPECT_EQ(c.walk(), c.want);
    EXPECT_EQ(tree_of(root()), before);
  }
}

}  // namespace
}  // namespace kq::release::installation
