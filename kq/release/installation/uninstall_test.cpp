/*
 * Runs the uninstaller as a separate process on a root built by the fixture, then compares its
 * result text and the tree it leaves. Successful runs must leave just the two executables, while
 * refused runs must leave the tree exactly as it was before the start. The final test skips the
 * process and calls check_inventory_entry directly, to reach rules one at a time.
 */
#include "kq/release/installation/uninstall.h"

#include <gtest/gtest.h>

#include "kq/platform/process_namespace_test_support.h"
#include "kq/release/installation/installation_tree.h"
#include "kq/release/installation/inventory_entry.h"
#include "kq/release/installation/installer_root_test_support.h"

namespace kq::release::installation {
namespace {

using namespace testing;

// Each uninstall runs as its own program, started as the root's uninstall.exe, a copy of the
// installed bootstrap.
class Uninstall : public InstallerRootFixture {
 protected:
  // The deletion phase skips both names, and no directory is left once the files are gone.
  static std::vector<std::string> what_remains() {
    return {"uninstall.exe", "velquor-bootstrap.exe"};
  }

};

TEST_F(Uninstall, ASeedOnlyRoot) {
  EXPECT_EQ(run_uninstall(), "ok");
  EXPECT_EQ(tree_of(root()), what_remains());
}

// The identity check compares bytes rather than names, so the installed bootstrap matches itself.
TEST_F(Uninstall, TheInstalledBootstrapItselfMayUninstall) {
  EXPECT_EQ(run_uninstall(root() / "velquor-bootstrap.exe"), "ok");
  EXPECT_EQ(tree_of(root()), what_remains());
}

TEST_F(Uninstall, AFullRoot) {
  {
    // The enclosing block closes this installation before the uninstaller opens the same root from
    // another process.
    auto installation = admitted();
    ASSERT_TRUE(installation) << installation.error().text();
    // A cache file of the release is accounted for and removed too.
    write_test_file(cache_file_path(root(), installation->selection.active->artifact_sha256),
                    seed_package());
  }
  EXPECT_EQ(run_uninstall(), "ok");
  EXPECT_EQ(tree_of(root()), what_remains());
}

TEST_F(Uninstall, RefusalsDeleteNothing) {
  // Each case makes one change to a fresh root and names the exact refusal, so a case cannot pass
  // because some other check stopped it first.
  struct Case {
    std::string name;
    bool install;  // with an admitted installation
    std::function<void()> change;
    std::string want;
  };
  // Computed once, before the root is rebuilt for each case, so it relies on root() keeping the
  // same path.
  const fs::path seed = root() / "seed/metadata/timestamp.json";
  const Case cases[] = {
      {"an extra file at the root", false, [&] { write_test_file(root() / "debug.log", ""); },
       "unexpected uninstall file"},
      {"releases without an installation", false,
       [&] { fs::create_directory(root() / "releases"); }, "unexpected uninstall directory"},
      {"a link in place of a seed file", false,
       [&] {
         // The link leads to the same bytes, so the refusal comes from the link and not from
         // changed contents.
         const std::string bytes = *read_test_file(seed);
         fs::remove(seed);
         write_test_file(root() / "elsewhere.json", bytes);
         fs::create_symlink(root() / "elsewhere.json", seed);
       },
       "trust publication: publication alias"},
      {"a hard link in place of a seed file", false,
       [&] { fs::create_hard_link(seed, root() / "second.json"); }, "package hardlink"},
      {"a seed file changed in place", false,
       [&] {
         std::string bytes = *read_test_file(seed);
         // Swaps the last byte for a different one and keeps the length, so the digest comparison
         // has to notice it, not the length check tested next.
         bytes.back() = bytes.back() == ' ' ? '\n' : ' ';
         write_test_file(seed, bytes);
       },
       "installer-owned file changed"},
      {"a seed file of another length", false,
       [&] { write_test_file(seed, *read_test_file(seed) + " "); }, "file length"},
      {"a bootstrap of other bytes", false,
       [&] {
         std::string bytes = *read_test_file(root() / "velquor-bootstrap.exe");
         // Flips one bit in the middle; the size stays the same and just the hash differs.
         bytes[bytes.size() / 2] ^= 1;
         write_test_file(root() / "velquor-bootstrap.exe", bytes);
       },
       "uninstaller bootstrap copy differs"},
      {"uninstall.exe with a second link", false,
       [&] { fs::create_hard_link(root() / "uninstall.exe", root() / "uninstall.lnk"); },
       "package hardlink"},
      {"an extra file under releases", true,
       [&] { write_test_file(root() / "releases/notes.txt", ""); },
       "unknown installation work or release entry"},
      {"a changed release file", true,
       [&] {
         // The release directory's name is not fixed here, so the loop finds it by listing.
         for (const auto& e : fs::directory_iterator(root() / "releases")) {
           write_test_file(e.path() / "velquor-client.exe", "program velquor-client.exx");
         }
       },
       "inventory file identity"},
      {"a non-empty owner file", true, [&] { write_test_file(root() / "state/install.owner", "x"); },
       "uninstall owner shape"},
      {"a corrupt install.previous", true,
       [&] { write_test_file(root() / "state/install.previous", "VLQINST2"); },
       "installation frame"},
      {"a corrupt trust.previous", true,
       [&] { write_test_file(root() / "state/trust/trust.previous", "VLQTRST1"); },
       "trust frame"},
      {"a partial cache file", true,
       [&] {
         for (const auto& e : fs::directory_iterator(root() / "releases")) {
           const std::string name = e.path().filename().string();
           // Takes the digest from the directory name, the part after the first '-': "7-abc" gives
           // "abc.part". This must be the name the uninstaller builds from the release digest, or
           // the file would be refused as unexpected instead.
           write_test_file(root() / "state/cache" / (name.substr(name.find('-') + 1) + ".part"),
                           "partial");
         }
       },
       "uninstall cache is incomplete or changed"},
      {"a recorded handoff", true,
       [&] {
         auto installation = open();
         // A failed ASSERT in this lambda leaves just the lambda; the loop below still runs the
         // uninstaller for the case.
         ASSERT_TRUE(installation) << installation.error().text();
         Selection next = installation->selection;
         const std::string a = next.active->artifact_sha256;
         // The handoff names the active release on both sides. A recorded transition is enough for
         // the refusal, whatever it leads to.
         next.transition = Handoff{"0123456789abcdef0123456789abcdef", a, a,
                                   HandoffPhase::pending_launch, {1, 2}, {}};
         ASSERT_EQ(text_of(replace_installation_state(*installation, next)), "ok");
       },
       "resolve activation before uninstall"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops what the previous case changed and builds the root again; SetUp is called by hand
    // because the cases share one test.
    fs::remove_all(root());
    SetUp();
    if (c.install) {
      // Closed at the end of this block, so neither the change nor the uninstaller meets an
      // installation still open here.
      auto installation = admitted();
      ASSERT_TRUE(installation) << installation.error().text();
    }
    c.change();
    // Taken after the change, so the added or altered file must survive the refusal too.
    const auto before = tree_of(root());
    EXPECT_EQ(run_uninstall(), c.want);
    EXPECT_EQ(tree_of(root()), before);
  }
}

TEST_F(Uninstall, ALiveProductProcessHoldsItBack) {
  // The client lives outside the root, so starting it does not alter the tree being compared.
  TempDir elsewhere;
  const fs::path exe = runtime::testing::copy_launcher(elsewhere.path(), "velquor-client.exe");
  const auto before = tree_of(root());
  // The guard reads the machine's whole process list: in a PID namespace of its own (where the
  // kernel allows one) the client started here is the only product process it can find.
  platform::testing::run_with_own_processes_only([&] {
    {
      runtime::testing::PlainLauncher client(exe);
      // The new process takes a moment to show its own executable under /proc, so the test polls
      // until it does. Otherwise the uninstaller could look too early and succeed.
      ASSERT_TRUE(runtime::testing::eventually([&] {
        std::error_code ec;
        for (const auto& p : fs::directory_iterator("/proc", ec)) {
          // With an error code, an entry that is no process or has just exited gives an empty path
          // and is passed over instead of throwing.
          if (fs::read_symlink(p.path() / "exe", ec) == exe) return true;
        }
        return false;
      }));
      EXPECT_EQ(run_uninstall({}, /*wait_for_quiet=*/false), "close all Velquor clients before uninstall");
      EXPECT_EQ(tree_of(root()), before);
    }
    // The client's scope has ended, and the same root can now be removed: the earlier refusal left
    // it usable.
    EXPECT_EQ(run_uninstall(), "ok");
  });
}

TEST_F(Uninstall, TheLeftoverOfAFailedCreationIsNoInstallation) {
  fs::create_directories(root() / "state/trust");
  write_test_file(root() / "state/instance.owner", "");
  // The same eight bytes in install.previous are refused as a bad frame in the table above. Here
  // the run succeeds because the failed creation is discarded before the state directory would be
  // opened.
  write_test_file(root() / "state/install.bin", "VLQINST2");
  EXPECT_EQ(run_uninstall(), "ok");
  EXPECT_EQ(tree_of(root()), what_remains());
}

TEST_F(Uninstall, InventoryEntryRules) {
  // Both files exist with known contents, so a row that passes the path rules goes on to the
  // length and digest checks.
  write_test_file(root() / "native.dll", "dll");
  write_test_file(root() / "seed/extra.bin", "abc");
  const std::string abc = hex_lower(sha256_digest(as_bytes(std::string("abc"))));
  const std::string dll = hex_lower(sha256_digest(as_bytes(std::string("dll"))));
  struct Case {
    Entry entry;
    // The path of the entry before this one, empty for the first.
    std::string previous;
    std::string want;
  };
  // "seed/extra.bin" sorts before "seed/f", so it may not follow it, nor may it follow itself.
  // "seedling/a" shows that the scope is the directory "seed/" and not the bare letters. Sizes 4
  // and 2 lie either side of the real 3, while 4294967297, one above 2^32, is refused before the
  // length is compared.
  const Case cases[] = {
      {{"seed/extra.bin", 3, abc}, "", "ok"},
      {{"native.dll", 3, dll}, "", "ok"},
      {{"seed/extra.bin", 3, abc}, "seed/f", "installer inventory scope/order"},
      {{"seed/extra.bin", 3, abc}, "seed/extra.bin", "installer inventory scope/order"},
      {{"lib/native.dll", 3, dll}, "", "installer inventory scope/order"},
      {{"seedling/a", 3, abc}, "", "installer inventory scope/order"},
      {{"NATIVE.DLL", 3, dll}, "", "installer inventory scope/order"},
      {{"seed/extra.bin", 4294967297, abc}, "", "installer inventory scope/order"},
      {{"seed/extra.bin", 4, abc}, "", "file length"},
      {{"seed/extra.bin", 2, abc}, "", "file length"},
      {{"seed/extra.bin", 3, dll}, "", "installer-owned file changed"},
      {{"seed/extra.bin", 3, "ABC"}, "", "public digest grammar"},
      {{"seed//extra.bin", 3, abc}, "", "package path grammar"},
  };
  for (const Case& c : cases) {
    // The path is added to the message because the rows carry no name of their own.
    EXPECT_EQ(text_of(check_inventory_entry(root(), c.entry, c.previous)), c.want) << c.entry.path;
  }
}

}  // namespace
}  // namespace kq::release::installation
