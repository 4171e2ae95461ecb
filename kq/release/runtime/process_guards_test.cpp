#include "kq/release/runtime/process_guards.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include <gtest/gtest.h>

#include "kq/platform/fault.h"
#include "kq/platform/process_list.h"
#include "kq/platform/process_namespace_test_support.h"
#include "kq/platform/temp_dir.h"
#include "kq/release/runtime/custody_test_support.h"

namespace kq::release::runtime {
namespace {

using namespace testing;
using platform::Op;
using platform::testing::ScopedFault;
using platform::testing::TempDir;

constexpr std::string_view kCloseClients = "close all Velquor clients before uninstall";
constexpr std::string_view kRetiringLive = "retiring executable remains live";

// Runs `check` in a forked process that has given up root, and returns its error text (empty on
// success). Such a process cannot read the executable paths of this user's processes.
std::string as_unprivileged(const std::function<Status()>& check) {
  int out[2];
  if (::pipe(out) != 0) return "pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::string text = "setuid";
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
      auto status = check();
      text = status ? "" : status.error().text();
    }
    (void)!::write(out[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(out[0]);
  ::waitpid(pid, nullptr, 0);
  return text;
}

TEST(LowercaseUtf8Names, TakesTheFinalNameOfEachDeclaredFile) {
  const std::vector<std::string> paths = {
      "bin/Velquor-Client.EXE", "tools\\Helper.exe", "data/", "", "..", "a/..", "C:",
      "bin/\xFF.exe", "\xC3\x84" "B.exe", "plain"};
  EXPECT_EQ(lowercase_utf8_names(paths),
            (std::vector<std::string>{"velquor-client.exe", "helper.exe", "data",
                                      "\xC3\x84" "b.exe", "plain"}));
}

void guard_finds_every_product_executable() {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  auto idle = guard_uninstall_processes();
  ASSERT_TRUE(idle) << idle.error().text();

  std::vector<std::string> names(std::begin(kProductExecutables), std::end(kProductExecutables));
  names.push_back("VELQUOR-Client.EXE");
  for (const std::string& name : names) {
    auto child = run_idle_launcher(copy_launcher(dir.path(), "run/" + name));
    ASSERT_TRUE(child) << child.error().text();
    auto guarded = guard_uninstall_processes();
    ASSERT_FALSE(guarded) << name;
    EXPECT_EQ(guarded.error().text(), kCloseClients);
    if (::geteuid() == 0) {
      // Known only by its short name to a process of another user, it still counts.
      EXPECT_EQ(as_unprivileged([] { return guard_uninstall_processes(); }), kCloseClients)
          << name;
    }
  }
  // A name that merely begins like a product's does not count.
  auto other = run_idle_launcher(copy_launcher(dir.path(), "run/velquor-client.exe.old"));
  ASSERT_TRUE(other);
  EXPECT_TRUE(guard_uninstall_processes());

  // Failing calls while a product process runs.
  auto child = run_idle_launcher(copy_launcher(dir.path(), "velquor-client.exe"));
  ASSERT_TRUE(child);
  struct Case {
    Op op;
    std::string text;
  };
  const Case cases[] = {
      {Op::proc, "Input/output error (os error 5)"},  // the process list cannot be opened
      {Op::list, "process enumeration incomplete"},
      {Op::open, "native process custody unknown; uninstall refused"},
      {Op::wait, "native process custody unknown; uninstall refused"},
  };
  for (const Case& c : cases) {
    ScopedFault fault(c.op, 1, EIO);
    auto failed = guard_uninstall_processes();
    ASSERT_FALSE(failed) << c.text;
    EXPECT_EQ(failed.error().text(), c.text);
  }
}

// The guard reads the machine's whole process list; the test runs in a PID namespace of its
// own where the kernel allows one, so that the list holds only the processes it starts, and a
// product process that another program of the machine runs (one is started here, outside)
// does not count. The lock keeps this user's other tests, which would see the test's
// processes as theirs, from running or expecting none meanwhile.
TEST(GuardUninstallProcesses, FindsEveryProductExecutableByNameAndReportsFailingCalls) {
  const ProductProcessTestLock lock;
  ASSERT_TRUE(lock.held()) << lock.error();
  TempDir elsewhere;
  std::optional<SpawnedChild> foreign;
  {
    auto started = run_idle_launcher(copy_launcher(elsewhere.path(), "velquor-launcher.exe"));
    ASSERT_TRUE(started) << started.error().text();
    foreign.emplace(std::move(*started));
  }
  if (platform::testing::run_in_own_pid_namespace(guard_finds_every_product_executable)) return;
  std::printf("no PID namespace of its own here: the test sees every process of the machine\n");
  foreign.reset();
  guard_finds_every_product_executable();
}

class RetiringScan : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    retiring_ = dir_ / "releases" / "7-abc";
    sibling_ = dir_ / "releases" / "7-abcd";
    // Each test runs its probes under a name of its own, as tests may run side by side.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    probe_ = "Pr-" + test + ".exe";
  }
  Status scan(const std::filesystem::path& directory) {
    return scan_retiring_processes(directory.native(), std::vector<std::string>{"bin/" + probe_});
  }
  Status scan(const std::filesystem::path& directory, const std::vector<std::string>& declared) {
    return scan_retiring_processes(directory.native(), declared);
  }
  std::filesystem::path probe_at(const std::filesystem::path& dir) {
    return copy_launcher(dir, "bin/" + probe_);
  }

  std::string probe_;

  TempDir dir_;
  std::filesystem::path retiring_, sibling_;
};

TEST_F(RetiringScan, FindsTheProcessRunningFromTheDirectoryOnly) {
  auto inside = run_idle_launcher(probe_at(retiring_));
  ASSERT_TRUE(inside) << inside.error().text();

  const std::filesystem::path spellings[] = {retiring_, retiring_.native() + "/",
                                             dir_ / "releases" / "x" / ".." / "7-abc"};
  std::filesystem::create_directories(dir_ / "releases" / "x");
  for (const auto& spelling : spellings) {
    auto found = scan(spelling);
    ASSERT_FALSE(found) << spelling;
    EXPECT_EQ(found.error().text(), kRetiringLive);
  }
  // Declared and running names meet in lower case.
  std::string shouted = probe_;
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto upper = scan(retiring_, {"BIN\\" + shouted});
  ASSERT_FALSE(upper);
  EXPECT_EQ(upper.error().text(), kRetiringLive);
  // A sibling whose name begins the same, and the directory's parent's other entries, are not
  // under it; names that no running process has are not looked at.
  std::filesystem::create_directories(sibling_);
  EXPECT_TRUE(scan(sibling_));
  EXPECT_TRUE(scan(retiring_, {"bin/other.exe"}));
  EXPECT_TRUE(scan(retiring_, {}));
}

TEST_F(RetiringScan, ProcessWhoseFirstThreadEndedStillCounts) {
  auto inside = run_idle_launcher(probe_at(retiring_), "thread-only");
  ASSERT_TRUE(inside) << inside.error().text();
  // Its first thread is a zombie while another thread keeps the process running.
  const std::string status = "/proc/" + std::to_string(inside->identity.pid) + "/status";
  ASSERT_TRUE(eventually([&] {
    return read_text_file(status).find("State:\tZ") != std::string::npos &&
           !inside->process.has_exited().value_or(true);
  }));
  auto found = scan(retiring_);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().text(), kRetiringLive);
  // Its image is read through its other thread: listing the threads, or reading one, can fail.
  for (const unsigned nth : {2u, 3u}) {
    ScopedFault fault(Op::proc, nth, EIO);
    auto image = platform::process_image_path(inside->identity.pid);
    ASSERT_FALSE(image) << nth;
    EXPECT_EQ(image.error().text(), "Input/output error (os error 5)");
  }
}

TEST_F(RetiringScan, ProcessOfTheSameNameElsewhereDoesNotBlock) {
  std::filesystem::create_directories(retiring_);
  auto elsewhere = run_idle_launcher(probe_at(sibling_));
  ASSERT_TRUE(elsewhere);
  EXPECT_TRUE(scan(retiring_));
  auto found = scan(sibling_);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().text(), kRetiringLive);
}

TEST_F(RetiringScan, DeletedDirectoryIsResolvedThroughItsParent) {
  auto inside = run_idle_launcher(probe_at(retiring_));
  ASSERT_TRUE(inside);
  std::filesystem::remove_all(retiring_);
  auto found = scan(retiring_);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().text(), kRetiringLive);
  EXPECT_TRUE(scan(sibling_));

  auto no_parent = scan_retiring_processes("", {});
  ASSERT_FALSE(no_parent);
  EXPECT_EQ(no_parent.error().text(), "retire parent");
  auto dotdot = scan_retiring_processes((dir_ / "gone" / "..").native(), {});
  ASSERT_FALSE(dotdot);
  EXPECT_EQ(dotdot.error().text(), "retire directory");
}

TEST_F(RetiringScan, ImagePathThatIsNotUtf8IsRefused) {
  PlainLauncher odd(probe_at(dir_ / "bad\xFF"));
  ASSERT_TRUE(odd.running());
  std::filesystem::create_directories(retiring_);
  auto refused = scan(retiring_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "process path encoding");
}

TEST_F(RetiringScan, UnreadableImagePathOfALiveCandidateIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give up privileges";
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
  auto inside = run_idle_launcher(probe_at(retiring_));
  ASSERT_TRUE(inside);
  const std::string directory = retiring_.native();
  const std::vector<std::string> declared = {probe_};
  EXPECT_EQ(as_unprivileged([&] { return scan_retiring_processes(directory, declared); }),
            "retiring process path unknown");
}

TEST_F(RetiringScan, FailingCallsGiveTheirTexts) {
  auto inside = run_idle_launcher(probe_at(retiring_));
  ASSERT_TRUE(inside);
  struct Case {
    Op op;
    unsigned nth;
    std::string text;
  };
  const Case cases[] = {
      {Op::stat, 2, "Input/output error (os error 5)"},  // canonicalising the directory
      {Op::list, 1, "retiring process enumeration incomplete"},
      {Op::open, 1, "retiring process identity unknown"},
      {Op::wait, 1, "retiring process liveness unknown"},
  };
  for (const Case& c : cases) {
    ScopedFault fault(c.op, c.nth, EIO);
    auto found = scan(retiring_);
    ASSERT_FALSE(found) << c.text;
    EXPECT_EQ(found.error().text(), c.text);
  }
  // With no candidate, nothing is opened: every open failing does not matter.
  ScopedFault every_open(Op::open, 0, EIO);
  EXPECT_TRUE(scan(retiring_, {"no-such-program.exe"}));
}

}  // namespace
}  // namespace kq::release::runtime
