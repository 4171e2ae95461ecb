#include "tools/files/undo_on_signal.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kq/platform/directory_ops.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/temp_dir.h"
#include "tools/files/output_directory.h"
#include "tools/files/output_file.h"

namespace {

namespace fs = std::filesystem;
using kq::tools::OutputDirectory;
using kq::tools::OutputFile;
using kq::tools::UndoOnSignal;

// Every entry below `dir`, "/" after a directory's name.
std::set<std::string> entries_below(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.insert(fs::relative(entry.path(), dir).string() + (entry.is_directory() ? "/" : ""));
  }
  return names;
}

// A child process that runs `steps` (which may leave outputs half made) and then, once it has
// said so on a pipe, waits for a signal. Returns the child's pid, its steps done.
pid_t child_after(const std::function<bool()>& steps) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    const char done = steps() ? 'y' : 'n';
    if (::write(ready[1], &done, 1) != 1) ::_exit(3);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char done = 0;
  const bool said = ::read(ready[0], &done, 1) == 1 && done == 'y';
  ::close(ready[0]);
  if (!said && pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

// The signal that ended `pid`, or 0 when something else did.
int ended_by(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return 0;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Each of the three signals ends a tool with its default action once what the tool was making is
// undone: a file written under a fresh name, a fresh directory and what it holds, a directory
// made with its missing parents and one that was found empty, each as far as it got; what was
// committed before stays.
TEST(UndoOnSignal, TheSignalsUndoWhatIsUnderWayAndEndTheTool) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    kq::platform::testing::TempDir tmp;
    const fs::path dir = tmp.path();
    fs::create_directories(dir / "empty");
    kq::platform::testing::write_test_file(dir / "kept", "kept before");
    const auto before = entries_below(dir);
    const pid_t child = child_after([&] {
      auto committed = OutputFile::create(dir / "committed");
      if (!committed || !committed->write(std::string_view("done")) || !committed->commit()) return false;
      // Each output under way is kept alive (never destroyed) until the signal comes.
      auto partial = OutputFile::create(dir / "kept");
      if (!partial || !partial->write(std::string_view("half"))) return false;
      new OutputFile(std::move(*partial));
      auto made = OutputDirectory::make(dir / "a/b/out");
      if (!made || !made->write_file("sub/file", "x")) return false;
      auto inside = made->file("sub/partial");
      if (!inside) return false;
      new OutputFile(std::move(*inside));
      new OutputDirectory(std::move(*made));
      auto found = OutputDirectory::make(dir / "empty");
      if (!found || !found->write_file("deep/er/file", "y")) return false;
      new OutputDirectory(std::move(*found));
      const auto at = kq::platform::open_file(dir, {.follow_final_link = true});
      if (!at) return false;
      auto fresh = OutputDirectory::make_fresh(at->get(), "seed", dir);
      if (!fresh || !fresh->write_file("metadata/root.json", "{}")) return false;
      new OutputDirectory(std::move(*fresh));
      return true;
    });
    ASSERT_GT(child, 0);
    ASSERT_TRUE(fs::exists(dir / "a/b/out/sub/file"));
    ASSERT_TRUE(fs::exists(dir / "seed.partial/metadata/root.json"));
    ASSERT_EQ(::kill(child, signal), 0);
    EXPECT_EQ(ended_by(child), signal);
    auto expected = before;
    expected.insert("committed");
    EXPECT_EQ(entries_below(dir), expected);
    EXPECT_EQ(kq::platform::testing::read_test_file(dir / "kept"), "kept before");
  }
}

// A rename undone on a signal, newest step first: a directory put in place of one moved aside
// goes, and the one moved aside is back under its name.
TEST(UndoOnSignal, ARenameIsUndoneBeforeWhatItRenamedGoes) {
  kq::platform::testing::TempDir tmp;
  const fs::path dir = tmp.path();
  fs::create_directories(dir / "seed");
  kq::platform::testing::write_test_file(dir / "seed/old", "the old seed");
  const pid_t child = child_after([&] {
    const auto at = kq::platform::open_file(dir, {.follow_final_link = true});
    if (!at) return false;
    auto staged = OutputDirectory::make_fresh(at->get(), "seed", dir);
    if (!staged || !staged->write_file("new", "the new seed")) return false;
    static UndoOnSignal back;
    {
      const UndoOnSignal::Held held;
      if (!kq::platform::rename_no_replace_at(at->get(), "seed", at->get(), "seed.previous")) return false;
      auto registered = UndoOnSignal::rename_back(at->get(), "seed.previous", "seed");
      if (!registered) return false;
      back = std::move(*registered);
    }
    if (!staged->rename_to("seed")) return false;
    new OutputDirectory(std::move(*staged));  // kept alive until the signal comes
    return true;
  });
  ASSERT_GT(child, 0);
  ASSERT_TRUE(fs::exists(dir / "seed/new"));
  ASSERT_EQ(::kill(child, SIGTERM), 0);
  EXPECT_EQ(ended_by(child), SIGTERM);
  EXPECT_EQ(entries_below(dir), (std::set<std::string>{"seed/", "seed/old"}));
}

// What the handler leaves alone: a signal the tool was started to ignore stays ignored, and a
// child the tool forks undoes nothing of the tool's when a signal ends it.
TEST(UndoOnSignal, AnIgnoredSignalAndAForkedChildUndoNothing) {
  kq::platform::testing::TempDir tmp;
  const fs::path dir = tmp.path();
  int grandchild_signal = -1;
  const pid_t child = child_after([&] {
    ::signal(SIGHUP, SIG_IGN);
    static auto partial = OutputFile::create(dir / "out");
    if (!partial) return false;
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      for (;;) ::pause();
    }
    if (grandchild < 0 || ::kill(grandchild, SIGTERM) != 0) return false;
    grandchild_signal = ended_by(grandchild);
    return grandchild_signal == SIGTERM;
  });
  ASSERT_GT(child, 0) << "the forked child did not end by its signal";
  EXPECT_TRUE(fs::exists(dir / "out.partial"));
  ASSERT_EQ(::kill(child, SIGHUP), 0);
  // Still running, its file still there: SIGTERM then ends it and takes the file.
  EXPECT_TRUE(fs::exists(dir / "out.partial"));
  ASSERT_EQ(::kill(child, SIGTERM), 0);
  EXPECT_EQ(ended_by(child), SIGTERM);
  EXPECT_FALSE(fs::exists(dir / "out.partial"));
}

}  // namespace
