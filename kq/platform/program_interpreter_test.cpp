/*
 * Runs check_interpreter_outside against real files and links in a temporary directory and
 * compares its verdict as text: ok, kInterpreterInside or an OS error. The fixture lays out a
 * root, a directory outside it and a sibling with a similar name, with links leading both into and
 * out of the root. One test goes through a table of names; the other changes the working directory
 * and holds a descriptor to show that names under /proc and /dev/fd follow them.
 */
#include "kq/platform/program_interpreter.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "kq/platform/temp_dir.h"

namespace kq::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::text_of;
using testing::write_test_file;

const std::string kInside(kInterpreterInside);

// A root with a file and links in it, and a directory beside it with the same.
class InterpreterResolution : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp stops here when the temporary directory has no path, before anything is created.
    ASSERT_FALSE(dir_.path().empty());
    fs::create_directories(root() / "releases/1");
    fs::create_directories(outside());
    // A sibling whose name begins with the root's is no part of it.
    fs::create_directories(dir_ / "root-beside");
    for (const fs::path& file : {root() / "releases/1/ld.so", outside() / "ld.so",
                                 dir_ / "root-beside/ld.so"}) {
      write_test_file(file, "an interpreter");
    }
    fs::create_symlink(root() / "releases/1/ld.so", outside() / "into-root");
    // A relative target counts from the link's own directory: from root/releases/1, three steps up
    // reach the temporary directory, then outside/ld.so.
    fs::create_symlink("../../../outside/ld.so", root() / "releases/1/to-outside");
    // The target is never created, so opening this link gives ENOENT.
    fs::create_symlink(root() / "releases/1/missing", outside() / "dangling-into-root");
    fs::create_symlink(root(), dir_ / "root-link");
  }

  fs::path root() const { return dir_ / "root"; }
  fs::path outside() const { return dir_ / "outside"; }

  TempDir dir_;
};

TEST_F(InterpreterResolution, RefusesWhatResolvesBelowTheRootWhateverTheName) {
  struct Case {
    std::string what;
    std::string name;
    fs::path root;  // empty: the root itself
    std::string text;
  };
  // The verdict follows the opened file, not the spelling: outside/into-root is refused though its
  // name lies outside, and releases/1/to-outside passes though its name lies inside.
  const Case cases[] = {
      {"a file below the root", (root() / "releases/1/ld.so").native(), {}, kInside},
      {"the same through a link outside the root", (outside() / "into-root").native(), {}, kInside},
      {"through a link to the root", (dir_ / "root-link/releases/1/ld.so").native(), {}, kInside},
      {"with the root named through a link", (root() / "releases/1/ld.so").native(),
       dir_ / "root-link", kInside},
      {"a name that climbs back into the root",
       (outside() / "../root/releases/1/ld.so").native(), {}, kInside},
      {"a link inside the root to a file outside", (root() / "releases/1/to-outside").native(), {},
       "ok"},
      {"a file outside", (outside() / "ld.so").native(), {}, "ok"},
      {"a file beside the root under a longer name", (dir_ / "root-beside/ld.so").native(), {},
       "ok"},
      {"the system's", "/lib64/ld-linux-x86-64.so.2", {}, "ok"},
      // The exec fails there as it finds nothing, whatever the link names.
      {"a missing file below the root", (root() / "releases/1/missing").native(), {}, "ok"},
      {"a link into the root to nothing", (outside() / "dangling-into-root").native(), {}, "ok"},
      {"a file where a directory is needed", (outside() / "ld.so/x").native(), {},
       "Not a directory (os error 20)"},
      {"a root that is not there", (outside() / "ld.so").native(), dir_ / "no-root",
       "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(check_interpreter_outside(c.name, c.root.empty() ? root() : c.root)), c.text)
        << c.what;
  }
}

TEST_F(InterpreterResolution, NamesThroughThisProcessResolveFromItsOwnState) {
  // /proc/self/cwd names this process's working directory, wherever the program's name is
  // read, and /dev/fd the descriptors it holds: both resolve into the root from in there.
  const fs::path before = fs::current_path();
  // From here /proc/self/cwd/ld.so opens the root's ld.so, and cwd/../1/ld.so climbs to releases
  // and comes back down to the same file.
  fs::current_path(root() / "releases/1");
  const std::string through_cwd =
      text_of(check_interpreter_outside("/proc/self/cwd/ld.so", root()));
  const std::string through_thread = text_of(
      check_interpreter_outside("/proc/thread-self/cwd/../1/ld.so", root()));
  // The same name now opens outside/ld.so: only the working directory has changed, and the verdict
  // with it.
  fs::current_path(outside());
  const std::string elsewhere = text_of(check_interpreter_outside("/proc/self/cwd/ld.so", root()));
  // The working directory belongs to the whole process, so it is put back before the fixture's
  // directory goes away.
  fs::current_path(before);
  EXPECT_EQ(through_cwd, kInside);
  EXPECT_EQ(through_thread, kInside);
  EXPECT_EQ(elsewhere, "ok");

  // O_PATH is enough for a directory that a name starts from; with descriptor 5 the name below is
  // /dev/fd/5/1/ld.so, which opens releases/1/ld.so.
  const int held = ::open((root() / "releases").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::string through_fd =
      text_of(check_interpreter_outside("/dev/fd/" + std::to_string(held) + "/1/ld.so", root()));
  ::close(held);
  EXPECT_EQ(through_fd, kInside);
}

}  // namespace
}  // namespace kq::platform
