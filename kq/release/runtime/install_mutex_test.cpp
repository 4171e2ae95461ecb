/*
 * Checks the naming and the exclusion of installation ownership with real directories, a forked
 * holder process and injected system call failures. The fixture gives each test its own root,
 * whose name contains a space and capitals, and removes the lock file that belongs to it
 * afterwards.
 */
#include "kq/release/runtime/install_mutex.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <chrono>
#include <fstream>
#include <utility>

#include <gtest/gtest.h>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/platform/fault.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/process_tree_test_support.h"
#include "kq/platform/temp_dir.h"

namespace kq::release::runtime {
namespace {

using platform::Op;
using platform::testing::ScopedFault;
using platform::testing::TempDir;

constexpr std::string_view kOwned = "bootstrap or uninstall already owns this installation";

class InstallMutex : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    root_ = dir_ / "Install Root";
    std::filesystem::create_directories(root_);
  }
  // The lock files stay in the user's lock directory by design; this test's root is gone with
  // the test, so its lock file goes too.
  void TearDown() override {
    // The fixture destroys dir_ only after TearDown, so the root still exists here and gives the
    // name that the test locked. The backslash in that name is an ordinary character in a POSIX
    // file name, so the path means one file directly in the lock directory.
    if (auto name = install_mutex_name(root_)) {
      std::error_code ignored;
      std::filesystem::remove(std::filesystem::path(platform::NamedMutex::user_directory()) / *name,
                              ignored);
    }
  }
  TempDir dir_;
  std::filesystem::path root_;
};

TEST_F(InstallMutex, SpellingsOfOneDirectoryGiveOneName) {
  const std::string name = install_mutex_name(root_).value();
  // The prefix has 23 characters and a SHA-256 in hexadecimal has 64, which makes 87.
  EXPECT_EQ(name.size(), 87u);
  EXPECT_TRUE(name.starts_with("Local\\VelquorBootstrap-")) << name;

  std::filesystem::create_directories(dir_ / "sub");
  std::filesystem::create_directory_symlink(root_, dir_ / "alias");
  const std::filesystem::path cwd = std::filesystem::current_path();
  // The last two spellings are relative and name the root only while dir_ is the working
  // directory.
  std::filesystem::current_path(dir_.path());
  const std::filesystem::path spellings[] = {
      root_.native() + "/", root_ / ".", dir_ / "sub" / ".." / "Install Root", dir_ / "alias",
      "Install Root", "./Install Root/"};
  for (const auto& spelling : spellings) {
    auto other = install_mutex_name(spelling);
    ASSERT_TRUE(other) << spelling;
    EXPECT_EQ(*other, name) << spelling;
  }
  std::filesystem::current_path(cwd);
  // Without this check a name that ignored its argument would pass too.
  EXPECT_NE(install_mutex_name(dir_ / "sub").value(), name);
}

TEST_F(InstallMutex, NameHashesTheFullyLowerCasedCanonicalRoot) {
  // Capital sigma at the end of the root's name lower-cases to the final sigma.
  const std::filesystem::path greek = dir_ / "Game\xCE\xA3";
  std::filesystem::create_directories(greek);
  const std::string canonical = std::filesystem::canonical(dir_.path()).native();
  std::string folded;
  // Folding byte by byte agrees with the full Unicode mapping only for ASCII, so this expects a
  // temporary directory with an ASCII path.
  for (char c : canonical) folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The bytes CF 82 are the final sigma. Mapping each character without its context would give CF
  // 83, the ordinary small sigma, and so a different hash.
  folded += "/game\xCF\x82";
  EXPECT_EQ(install_mutex_name(greek).value(),
            "Local\\VelquorBootstrap-" + hex_lower(sha256_digest(as_bytes(folded))));
  // Roots that differ in case alone share the name, and so exclude each other.
  std::filesystem::create_directories(dir_ / "GAME\xCE\xA3");
  EXPECT_EQ(install_mutex_name(dir_ / "GAME\xCE\xA3").value(), install_mutex_name(greek).value());
}

TEST_F(InstallMutex, HolderExcludesEveryOtherUntilItEnds) {
  {
    auto first = acquire_install_mutex(root_);
    ASSERT_TRUE(first) << first.error().text();
    // The second attempt comes from the same process, so two separate opens must exclude each
    // other even there, and through another spelling of the root.
    auto second = acquire_install_mutex(root_.native() + "/");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().text(), kOwned);
  }
  // Released on drop.
  EXPECT_TRUE(acquire_install_mutex(root_));

  // Held by another process, which is then killed without releasing it. The holder also ends
  // when this test is gone (its hold pipe reads end of file), and is killed on every way out.
  int ready[2], hold[2];
  // The child reports over ready. Nothing is ever written to hold: the child's read on it blocks
  // until the last write end is closed.
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  // The child must close its own copy of hold[1], or its read would never reach end of file.
  if (holder == 0) {
    ::close(ready[0]);
    ::close(hold[1]);
    auto held = acquire_install_mutex(root_);
    const char answer = held ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    char byte = 0;
    (void)!::read(hold[0], &byte, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  // As a local object this also cleans up when a failing ASSERT returns early from the test.
  struct KilledAtEnd {
    pid_t pid;
    int hold, ready;
    ~KilledAtEnd() {
      if (pid > 0) platform::testing::kill_and_reap_child(pid);
      ::close(hold);
      ::close(ready);
    }
  } holding{holder, hold[1], ready[0]};
  char answer = 0;
  // Waits until the child has tried the lock, so the refusal below does not depend on timing. If
  // the child died first, the read returns 0 instead of hanging, because the parent has closed its
  // copy of ready[1].
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  const auto start = std::chrono::steady_clock::now();
  auto refused = acquire_install_mutex(root_);
  // The bound shows that a held mutex is refused at once and not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), kOwned);

  // Setting pid to -1 keeps the destructor from signalling an id that has already been reaped.
  // Death by SIGKILL proves that the child was still holding the mutex and had not ended by
  // itself.
  const int status = platform::testing::kill_and_reap_child(std::exchange(holding.pid, -1));
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  auto taken_over = acquire_install_mutex(root_);
  EXPECT_TRUE(taken_over) << taken_over.error().text();
}

TEST_F(InstallMutex, RootMustBeAnOrdinaryDirectory) {
  const std::filesystem::path file = dir_ / "file";
  std::ofstream(file) << "x";
  std::filesystem::create_directory_symlink(root_, dir_ / "link");
  for (const auto& root : {file, dir_ / "link", dir_ / "missing"}) {
    auto mutex = acquire_install_mutex(root);
    ASSERT_FALSE(mutex) << root;
    // The expected text comes from the same check, so this pins that the error passes through
    // unchanged, not its wording.
    EXPECT_EQ(mutex.error().text(), platform::require_ordinary_path(root, true).error().text());
  }
}

TEST_F(InstallMutex, FailingCallsGiveTheirTexts) {
  struct Case {
    Op op;
    int err;
    std::string text;
  };
  // EWOULDBLOCK is how a lock attempt without waiting reports another holder, so it gives the
  // ownership text, while EIO leaves the ownership unknown.
  const Case cases[] = {
      {Op::lock, EIO, "bootstrap ownership unknown"},
      {Op::lock, EWOULDBLOCK, std::string(kOwned)},
      {Op::mkdir, EACCES, "Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    ScopedFault fault(c.op, 1, c.err);
    auto mutex = acquire_install_mutex(root_);
    ASSERT_FALSE(mutex) << c.text;
    EXPECT_EQ(mutex.error().text(), c.text);
  }
  // Every open and metadata call on the way, failed in turn, gives its OS text.
  for (const Op op : {Op::open, Op::stat}) {
    unsigned failures = 0;
    // Each round fails one call later. If an acquisition makes three opens, rounds 1 to 3 each hit
    // one and round 4 ends the loop. A round may still succeed, since not every failed call has to
    // be fatal.
    for (unsigned nth = 1;; ++nth) {
      ScopedFault fault(op, nth, EIO);
      auto mutex = acquire_install_mutex(root_);
      if (platform::testing::calls(op) < nth) break;
      if (!mutex) {
        ++failures;
        EXPECT_TRUE(mutex.error().text().ends_with("Input/output error (os error 5)"))
            << static_cast<int>(op) << " call " << nth << ": " << mutex.error().text();
      }
    }
    // Keeps the loop from passing without having seen any failure.
    EXPECT_GE(failures, 2u) << static_cast<int>(op);
  }
}

}  // namespace
}  // namespace kq::release::runtime
