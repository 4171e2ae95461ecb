/*
 * Exercises the lock in temporary directories, then the choice of directory, then both under real
 * user ids. open_in gives the first tests a directory of their own, and injected faults reach its
 * system calls one after another. lock_directory_for is driven by a table of runtime and home
 * directories, and user_directory by changed environment variables. The last test needs root: it
 * runs this same program again under another uid, where ChildTakesTheMutex writes what it got to a
 * report file whose path arrives in an environment variable.
 */
#include "kq/platform/named_mutex.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include <functional>

#include <gtest/gtest.h>

#include "kq/platform/fault.h"
#include "kq/platform/temp_dir.h"

namespace kq::platform {
namespace {

using testing::ScopedFault;
using testing::TempDir;
using testing::read_test_file;

// The backslash is an ordinary character in a file name here, so the lock file bears exactly this
// name.
constexpr std::string_view kName = "Local\\VelquorBootstrap-test";

class NamedMutexTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  // Not created by the fixture, so the first open_in in a test has to make it.
  std::string locks() const { return (dir_ / "locks").native(); }
  TempDir dir_;
};

TEST_F(NamedMutexTest, OneHolderAtATimeAndTheFileStays) {
  auto first = NamedMutex::open_in(locks(), kName);
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_TRUE(first->try_lock().value());
  // A second open of the same name, even in this process, is a second holder.
  auto second = NamedMutex::open_in(locks(), kName);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->try_lock().value());
  first->unlock();
  EXPECT_TRUE(second->try_lock().value());
  second = NamedMutex::open_in(locks(), kName);  // the held one is dropped: released
  EXPECT_TRUE(second->try_lock().value());

  struct stat st {};
  ASSERT_EQ(::stat(locks().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / "locks" / std::string(kName)));
}

TEST_F(NamedMutexTest, DirectoryIsPrivateEvenUnderAWideUmask) {
  // Strips owner write as well as everything for others: mkdir's 0700 becomes 0500, and only the
  // later fchmod restores 0700. The old umask is put back before the first assertion, which could
  // leave the test.
  const mode_t old = ::umask(0277);
  auto mutex = NamedMutex::open_in(locks(), kName);
  ::umask(old);
  ASSERT_TRUE(mutex) << mutex.error().text();
  struct stat st {};
  ASSERT_EQ(::stat(locks().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(NamedMutexTest, RefusesPlacesAnotherUserCouldReach) {
  const std::filesystem::path real = dir_ / "real";
  std::filesystem::create_directory(real);
  std::filesystem::permissions(real, std::filesystem::perms::owner_all);
  std::filesystem::create_directory_symlink(real, dir_ / "link");
  std::filesystem::create_directory(dir_ / "open");
  std::filesystem::permissions(dir_ / "open", std::filesystem::perms::all);
  std::filesystem::create_directory(dir_ / "with-link");
  std::filesystem::permissions(dir_ / "with-link", std::filesystem::perms::owner_all);
  // The directory itself passes here; it is the lock file's name that is a link. Its target does
  // not exist, so following it would create a file elsewhere.
  std::filesystem::create_symlink(dir_ / "elsewhere", dir_ / "with-link" / std::string(kName));
  std::filesystem::create_directory(dir_ / "with-fifo");
  std::filesystem::permissions(dir_ / "with-fifo", std::filesystem::perms::owner_all);
  // The FIFO can be opened, so it is the check for a regular file that has to refuse it.
  ASSERT_EQ(::mkfifo((dir_ / "with-fifo" / std::string(kName)).c_str(), 0600), 0);
  // mkdir finds this name taken, and the open that insists on a directory then fails.
  std::ofstream(dir_ / "file") << "x";

  std::vector<std::filesystem::path> refused = {dir_ / "link", dir_ / "open",
                                                dir_ / "with-link", dir_ / "with-fifo",
                                                dir_ / "file"};
  // Only root can give a directory away. Its mode is right, so the owner alone decides.
  if (::geteuid() == 0) {
    std::filesystem::create_directory(dir_ / "foreign");
    std::filesystem::permissions(dir_ / "foreign", std::filesystem::perms::owner_all);
    ASSERT_EQ(::chown((dir_ / "foreign").c_str(), 12345, 12345), 0);
    refused.push_back(dir_ / "foreign");
  }
  for (const auto& directory : refused) {
    auto mutex = NamedMutex::open_in(directory.native(), kName);
    ASSERT_FALSE(mutex) << directory;
    EXPECT_EQ(mutex.error().text(), kMutexNotPrivate) << directory;
  }
  // The directory that "link" points to is accepted under its own name, so the refusal above was
  // due to the link.
  EXPECT_TRUE(NamedMutex::open_in(real.native(), kName));
}

TEST_F(NamedMutexTest, RefusesNamesThatAreNotPlainFileNames) {
  // The last name needs its length given, since a view made from the literal alone would end at
  // the NUL and be the valid name "a".
  for (const std::string_view name : {std::string_view(""), std::string_view("."),
                                      std::string_view(".."), std::string_view("a/b"),
                                      std::string_view("a\0b", 3)}) {
    auto mutex = NamedMutex::open_in(locks(), name);
    ASSERT_FALSE(mutex);
    EXPECT_EQ(mutex.error().text(), "mutex name");
  }
}

TEST_F(NamedMutexTest, FailingCallsGiveTheirTexts) {
  // Under this umask the new directory needs its mode set as well.
  const mode_t old = ::umask(0277);
  // Each round makes the nth call of one kind fail, until a round counts fewer than n calls and
  // its fault never struck. For Op::mkdir, round 1 hits mkdir, round 2 the fchmod, and round 3
  // sees two calls and stops.
  for (const Op op : {Op::mkdir, Op::open, Op::stat}) {
    unsigned failures = 0;
    for (unsigned nth = 1;; ++nth) {
      std::filesystem::remove_all(locks());  // so that the creating calls happen each time
      ScopedFault fault(op, nth, EIO);
      auto mutex = NamedMutex::open_in(locks(), kName);
      if (testing::calls(op) < nth) break;
      ++failures;
      ASSERT_FALSE(mutex) << static_cast<int>(op) << " call " << nth;
      EXPECT_EQ(mutex.error().text(), "Input/output error (os error 5)");
    }
    // Each kind occurs at least twice: mkdir and fchmod, the opens of directory and file, and the
    // fstat of each. A lower count would mean that a call had lost its injection point.
    EXPECT_GE(failures, 2u) << static_cast<int>(op);
  }
  ::umask(old);
  auto mutex = NamedMutex::open_in(locks(), kName);
  ASSERT_TRUE(mutex);
  {
    ScopedFault fault(Op::lock, 1, EIO);
    auto taken = mutex->try_lock();
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().text(), "Input/output error (os error 5)");
  }
  // The failed attempt left the mutex untaken and its descriptor usable.
  EXPECT_TRUE(mutex->try_lock().value());
}

// Folds a path and a refusal into one string, so that the table needs a single expected column.
std::string directory_text(const Result<std::string>& r) { return r ? *r : r.error().text(); }

TEST_F(NamedMutexTest, TheLockDirectoryIsTheUsersRuntimeDirectoryOrTheirHome) {
  namespace fs = std::filesystem;
  const unsigned uid = ::geteuid();
  const fs::path runtime_root = dir_ / "run-user";
  const fs::path runtime = runtime_root / std::to_string(uid);
  const fs::path home = dir_ / "home";
  fs::create_directories(home);
  // Mode 0755: others may look into the home but not write to it, which the rule allows.
  fs::permissions(home, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  const std::string in_runtime = (runtime / "velquor-bootstrap").native();
  const std::string in_home = (home / ".velquor-bootstrap").native();
  const std::string refused(kMutexNotPrivate);
  const auto make_runtime = [&](fs::perms perms) {
    fs::create_directories(runtime);
    fs::permissions(runtime, perms);
  };
  struct Case {
    const char* name;
    // Runs after the runtime root has been removed, so a case that prepares nothing has no runtime
    // directory.
    std::function<void()> prepare;
    std::string home;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"private runtime directory", [&] { make_runtime(fs::perms::owner_all); }, home.native(),
       in_runtime},
      {"no runtime directory", [] {}, home.native(), in_home},
      {"runtime directory others may enter",
       [&] { make_runtime(fs::perms::owner_all | fs::perms::others_exec); }, home.native(),
       in_home},
      {"runtime directory is a link", [&] {
         // Lies outside the runtime root and is private in itself, so only the link leading to it
         // can be what turns it down.
         fs::create_directories(dir_ / "private");
         fs::permissions(dir_ / "private", fs::perms::owner_all);
         fs::create_directories(runtime_root);
         fs::create_directory_symlink(dir_ / "private", runtime);
       }, home.native(), in_home},
      {"home missing", [] {}, (dir_ / "absent").native(), refused},
      {"no home", [] {}, "", refused},
      {"relative home", [] {}, "home", refused},
      {"home others may write to", [&] {
         fs::create_directories(dir_ / "shared");
         fs::permissions(dir_ / "shared", fs::perms::all);
       }, (dir_ / "shared").native(), refused},
  };
  if (uid == 0) {
    // The mode is still 0700; the foreign owner alone sends the choice on to the home.
    cases.push_back({"runtime directory of another user", [&] {
                       make_runtime(fs::perms::owner_all);
                       ASSERT_EQ(::chown(runtime.c_str(), 12345, 12345), 0);
                     }, home.native(), in_home});
  }
  for (const Case& c : cases) {
    std::error_code ignored;
    // A case must not inherit the runtime directory of the one before it. A root that does not
    // exist yet is no error.
    fs::remove_all(runtime_root, ignored);
    c.prepare();
    EXPECT_EQ(directory_text(NamedMutex::lock_directory_for(uid, runtime_root.native(), c.home)),
              c.expected)
        << c.name;
  }
  if (uid == 0) {
    // A home of another user's is refused for root; root's own (or root-owned) homes are not.
    ASSERT_EQ(::chown(home.c_str(), 12345, 12345), 0);
    // The last case left a runtime directory with a foreign owner, so the choice passes it by and
    // comes to the home.
    EXPECT_EQ(directory_text(NamedMutex::lock_directory_for(0, runtime_root.native(),
                                                            home.native())),
              refused);
  }
}

TEST(NamedMutexDirectory, TheEnvironmentDoesNotMoveTheLockDirectory) {
  const std::string before = NamedMutex::user_directory();
  ASSERT_FALSE(before.empty());
  EXPECT_FALSE(before.starts_with("/tmp/")) << before;
  // An empty optional marks a variable that was not set, which has to be unset again rather than
  // set to an empty text.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "TMPDIR", "USER"}) {
    const char* value = ::getenv(name);
    // Copied into a string, because the setenv that follows may invalidate the pointer from
    // getenv.
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    ::setenv(name, "/tmp/elsewhere", 1);
  }
  // An EXPECT, not an ASSERT, so the variables are restored even when it fails.
  EXPECT_EQ(NamedMutex::user_directory(), before);
  for (const auto& [name, value] : saved) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
}

// Runs `argv` with `extra_env` added to this process's environment; its exit status, or -1.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {}) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // putenv keeps the pointer instead of copying. The strings live in the child's own memory
    // until the exec, and the parent's environment is untouched.
    for (const std::string& entry : extra_env) ::putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal gives -1; one whose exec failed gives the 127 from above.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A user other than root whose home exists, is theirs and is closed to others' writes, so that
// the lock directory can be made there; none on machines without such a user.
std::optional<passwd> victim_user() {
  ::setpwent();
  std::optional<passwd> found;
  while (const passwd* entry = ::getpwent()) {
    struct stat st {};
    if (entry->pw_uid == 0 || entry->pw_dir == nullptr || ::stat(entry->pw_dir, &st) != 0) {
      continue;
    }
    // Stricter than lock_directory_for, which also accepts a home owned by root: the child running
    // as this user must be able to create a directory in it.
    if (S_ISDIR(st.st_mode) && st.st_uid == entry->pw_uid && (st.st_mode & 022) == 0) {
      found = *entry;
      break;
    }
  }
  ::endpwent();
  return found;
}

constexpr std::string_view kChildOut = "KQ_NAMED_MUTEX_CHILD_OUT";
constexpr unsigned kAttackerUid = 54321;

// The victim's side of the test below, run by it in this program under another uid: takes the
// mutex and reports where its lock file is.
TEST(NamedMutexAsAnotherUser, ChildTakesTheMutex) {
  const char* out = ::getenv(std::string(kChildOut).c_str());
  // In an ordinary run the variable is missing and nothing is locked.
  if (out == nullptr) GTEST_SKIP() << "run by OtherUsersCannotLockAUserOut under another uid";
  auto mutex = NamedMutex::open(kName);
  std::ofstream report(out);
  // The error goes into the report, where the parent's comparison shows it.
  if (!mutex) {
    report << "error " << mutex.error().text();
    return;
  }
  const Result<bool> taken = mutex->try_lock();
  report << (taken && *taken ? "locked " : "not locked ") << NamedMutex::user_directory();
}

TEST(NamedMutexAsAnotherUser, OtherUsersCannotLockAUserOut) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as other users";
  const std::optional<passwd> victim = victim_user();
  if (!victim) GTEST_SKIP() << "no user with a home of their own";
  const std::string uid = std::to_string(victim->pw_uid);
  const std::string gid = std::to_string(victim->pw_gid);
  const std::string attacker = std::to_string(kAttackerUid);
  // Computed by root for the other uid, so it can be compared with what that user's own process
  // reports.
  const auto expected = NamedMutex::lock_directory_for(victim->pw_uid, "/run/user", victim->pw_dir);
  ASSERT_TRUE(expected) << expected.error().text();
  // Remembered so that the cleanup removes only a directory that this test brought about.
  const bool lock_directory_existed = std::filesystem::exists(*expected);

  // The attacker makes the places a lock directory used to be, and tries the new one.
  const std::string old_place = "/tmp/velquor-" + uid;
  // Not asserted, as the place may already exist; the result only decides whether it is removed
  // afterwards.
  const bool old_place_made =
      run({"setpriv", "--reuid=" + attacker, "--regid=" + attacker, "--clear-groups", "mkdir",
           "-m", "700", old_place}) == 0;
  EXPECT_NE(run({"setpriv", "--reuid=" + attacker, "--regid=" + attacker, "--clear-groups",
                 "mkdir", "-m", "700", *expected}),
            0);

  TempDir reports;
  // The child runs under the other uid and must be able to create its report here.
  ASSERT_EQ(::chown(reports.path().c_str(), victim->pw_uid, victim->pw_gid), 0);
  char self[4096] = {};
  // readlink writes no NUL; the zeroed buffer and the byte held back end the path.
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const auto child = [&](const std::string& report, std::vector<std::string> env) {
    env.push_back(std::string(kChildOut) + "=" + (reports / report).native());
    const int status =
        run({"setpriv", "--reuid=" + uid, "--regid=" + gid, "--init-groups", self,
             "--gtest_filter=NamedMutexAsAnotherUser.ChildTakesTheMutex"},
            env);
    EXPECT_EQ(status, 0) << report;
    // The exit status is 0 for a skipped test too, so it is the report's text that proves the
    // mutex was taken.
    return read_test_file(reports / report).value_or("no report");
  };
  // Two runs of the user with different environments meet at one lock directory.
  const std::string plain = child("plain", {});
  // The first child has ended by now and its lock with it, so this one can take the mutex as well.
  const std::string moved =
      child("moved", {"HOME=/tmp", "XDG_RUNTIME_DIR=/tmp", "TMPDIR=/tmp"});

  std::error_code ignored;
  // Cleaned up before the comparisons, and only where this test made the directory.
  if (old_place_made) std::filesystem::remove_all(old_place, ignored);
  if (!lock_directory_existed) std::filesystem::remove_all(*expected, ignored);

  EXPECT_EQ(plain, "locked " + *expected);
  EXPECT_EQ(moved, plain);
}

}  // namespace
}  // namespace kq::platform
