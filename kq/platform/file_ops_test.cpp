/*
 * Runs the file, directory, path, random and clock operations for real, those that need files
 * inside a fresh temporary directory, and compares most outcomes as text: "ok", or the display
 * text of the expected errno. Calls that work on one entry of a directory take a descriptor from
 * hold_directory or open_directory_at, so those cases open the directory first and keep its owner
 * alive while the plain int is in use. Failures that a healthy system would not give are forced
 * with ScopedFault. Within a case the steps build on each other's files, so their order matters.
 */
#include "kq/platform/file_ops.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "kq/base/error_text.h"
#include "kq/platform/clock.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/fault.h"
#include "kq/platform/path_walk.h"
#include "kq/platform/random.h"
#include "kq/platform/temp_dir.h"

namespace kq::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScopedFault;
using testing::TempDir;
using testing::text_of;
using testing::read_test_file;
using testing::write_test_file;

// An exclusive record lock needs a descriptor open for writing; with the default read access the
// fcntl call would fail with EBADF instead of showing a conflict.
constexpr PathOpenOptions kReadWrite{Access::read_write};

TEST(Lock, ConflictsBetweenDescriptorsOfOneProcessAndEndsWithTheDescriptor) {
  TempDir dir;
  write_test_file(dir / "f", "x");
  // The result owns the descriptor and with it the lock, so it has to stay a named variable: a
  // temporary would close at the semicolon and leave nothing to conflict with.
  auto first = open_locked(dir / "f", kReadWrite);
  ASSERT_TRUE(first) << first.error().text();
  // Classic record locks would let this second descriptor through; ours must not.
  EXPECT_EQ(text_of(open_locked(dir / "f", kReadWrite)), io_error_text(EAGAIN));
  // Closing some other descriptor of the same file does not drop the lock either.
  { auto plain = open_file(dir / "f", {}); ASSERT_TRUE(plain); }
  EXPECT_EQ(text_of(open_locked(dir / "f", kReadWrite)), io_error_text(EAGAIN));
  // Closes the only descriptor that holds the lock. The refused attempts above closed theirs
  // without gaining one, so the next open finds the file free.
  first->reset();
  EXPECT_EQ(text_of(open_locked(dir / "f", kReadWrite)), "ok");
}

TEST(Open, DispositionsAndLinks) {
  TempDir dir;
  write_test_file(dir / "f", "x");
  fs::create_symlink("f", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  struct Case {
    const char* name;
    OpenOptions options;
    std::string expected;
  };
  // The cases run in order in one directory: the "new" that create_new makes is the file that
  // open_always then finds. Where the third option is left out, a final link is not followed.
  const Case cases[] = {
      {"f", {Access::read, Disposition::open_existing}, "ok"},
      {"absent", {Access::read, Disposition::open_existing}, io_error_text(ENOENT)},
      {"f", {Access::read_write, Disposition::create_new}, io_error_text(EEXIST)},
      {"new", {Access::read_write, Disposition::create_new}, "ok"},
      {"new", {Access::read_write, Disposition::open_always}, "ok"},
      // A final link is refused unless asked for; create-new never writes through one.
      {"link", {Access::read, Disposition::open_existing}, io_error_text(ELOOP)},
      {"link", {Access::read, Disposition::open_existing, true}, "ok"},
      {"link", {Access::read_write, Disposition::create_new, true}, io_error_text(EEXIST)},
      // Nobody writes to the FIFO: the open must return at once all the same.
      {"fifo", {Access::read, Disposition::open_existing}, "ok"},
  };
  const auto held = hold_directory(dir.path());
  ASSERT_TRUE(held);
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(open_file_at(held->fd.get(), c.name, c.options)), c.expected) << c.name;
  }
  // By its whole path a file is only ever opened, never made.
  EXPECT_EQ(text_of(open_file(dir / "made-by-path", {Access::read_write})), io_error_text(ENOENT));
  // A refused open must also leave nothing behind: open_file fixes the disposition to
  // open_existing, so O_CREAT is never among its flags.
  EXPECT_FALSE(fs::exists(dir / "made-by-path"));
  EXPECT_EQ(text_of(open_file(dir / "link", {Access::read, true})), "ok");
  EXPECT_EQ(text_of(open_file(dir / "link", {Access::read})), io_error_text(ELOOP));
}

TEST(ReadUpTo, StopsAtTheLimitOrTheEnd) {
  TempDir dir;
  const std::string content(200000, 'z');
  write_test_file(dir / "f", content);
  auto fd = open_file(dir / "f", {});
  ASSERT_TRUE(fd);
  // The limits lie on both sides of the 200000 bytes held. At 199999 the loop ends because the
  // limit is reached; at 200001 one byte more is asked for than comes, and the short read ends it.
  // read_limit_for(UINT64_MAX) stays at the maximum, where a wrap to 0 would read nothing.
  const std::uint64_t limits[] = {0, 1, 65536, 199999, 200000, 200001, read_limit_for(UINT64_MAX)};
  for (const std::uint64_t limit : limits) {
    // One descriptor serves every limit because read_up_to reads by explicit offset from 0 and
    // does not move the file position.
    auto bytes = read_up_to(fd->get(), limit);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), std::min<std::uint64_t>(limit, content.size())) << limit;
  }
}

TEST(Rename, WithAndWithoutReplace) {
  TempDir dir;
  fs::create_directory(dir / "staging");
  write_test_file(dir / "a", "a");
  write_test_file(dir / "b", "b");
  const auto held = hold_directory(dir.path());
  ASSERT_TRUE(held);
  const int d = held->fd.get();
  EXPECT_EQ(text_of(rename_no_replace_at(d, "a", d, "b")), io_error_text(EEXIST));
  EXPECT_TRUE(fs::exists(dir / "a"));
  EXPECT_EQ(text_of(rename_replace_at(d, "a", d, "b")), "ok");
  EXPECT_FALSE(fs::exists(dir / "a"));
  // Across directories, as a stage moves into place.
  const auto staging = open_directory_at(d, "staging");
  ASSERT_TRUE(staging);
  EXPECT_EQ(text_of(rename_no_replace_at(d, "b", staging->get(), "b")), "ok");
  std::ifstream in(dir / "staging/b");
  // The content tells which file arrived: "a" is the one that replaced the old "b" before the
  // move.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a");
}

TEST(Directory, MakeListAndRemove) {
  TempDir dir;
  const auto held = hold_directory(dir.path());
  ASSERT_TRUE(held);
  const int top = held->fd.get();
  ASSERT_TRUE(make_directory_at(top, "d"));
  EXPECT_EQ(text_of(make_directory_at(top, "d")), io_error_text(EEXIST));
  const auto made = open_directory_at(top, "d");
  ASSERT_TRUE(made);
  const int d = made->get();
  write_test_file(dir / "d/b-file", "");
  ASSERT_TRUE(make_directory_at(d, "a-dir"));
  fs::create_symlink("b-file", dir / "d/c-link");

  // The bound equals the number of entries, so it is inclusive: three pass at 3, and the same
  // directory fails at 2 below.
  auto entries = list_directory(dir / "d", 3);
  ASSERT_TRUE(entries) << entries.error().text();
  ASSERT_EQ(entries->size(), 3u);
  // The entries were made in the order b-file, a-dir, c-link, so these positions hold only because
  // the listing is sorted by name.
  EXPECT_EQ((*entries)[0].name, "a-dir");
  EXPECT_EQ((*entries)[0].kind, FileKind::directory);
  EXPECT_EQ((*entries)[1].name, "b-file");
  EXPECT_EQ((*entries)[1].kind, FileKind::regular);
  EXPECT_EQ((*entries)[2].name, "c-link");
  EXPECT_EQ((*entries)[2].kind, FileKind::symlink);
  EXPECT_EQ(text_of(list_directory(dir / "d", 2)), "directory listing bound");
  // Without a bound of its own, the listing reads as many entries as it is asked for.
  auto some = list_directory_up_to(dir / "d", 2);
  ASSERT_TRUE(some) << some.error().text();
  ASSERT_EQ(some->size(), 2u);
  // Which two of the three entries come back is left open; only their order is tested.
  EXPECT_LT((*some)[0].name, (*some)[1].name);
  EXPECT_EQ(list_directory_up_to(dir / "d", 9).value().size(), 3u);
  EXPECT_EQ(text_of(list_directory(dir / "d/b-file", 9)), io_error_text(ENOTDIR));
  fs::create_directory_symlink("d", dir / "d-link");
  EXPECT_EQ(text_of(list_directory(dir / "d-link", 9)), io_error_text(ENOTDIR));
  fs::remove(dir / "d-link");
  {
    ScopedFault fault(Op::list, 1, EIO);
    EXPECT_EQ(text_of(list_directory(dir / "d", 9)), io_error_text(EIO));
  }

  // A directory goes only once it is empty, so its entries are removed through its own descriptor
  // before its name is removed from the parent.
  EXPECT_EQ(text_of(remove_directory_at(top, "d")), io_error_text(ENOTEMPTY));
  EXPECT_TRUE(remove_file_at(d, "c-link"));
  EXPECT_TRUE(fs::exists(dir / "d/b-file"));  // the link went, not its target
  EXPECT_TRUE(remove_file_at(d, "b-file"));
  EXPECT_TRUE(remove_directory_at(d, "a-dir"));
  EXPECT_TRUE(remove_directory_at(top, "d"));
  EXPECT_EQ(text_of(remove_file_at(top, "d")), io_error_text(ENOENT));
}

TEST(PathAndAncestors, DropsOneComponentAtATime) {
  struct Case {
    const char* path;
    std::vector<fs::path> expected;
  };
  // A trailing separator adds no component, a relative path ends at its first component without
  // reaching ".", and an empty path gives no entries.
  const Case cases[] = {
      {"/r/state/install.bin", {"/r/state/install.bin", "/r/state", "/r", "/"}},
      {"/r/state/", {"/r/state", "/r", "/"}},
      {"state/install.bin", {"state/install.bin", "state"}},
      {"/", {"/"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(path_and_ancestors(c.path), c.expected) << c.path;
}

TEST(Random, FillsTheBufferAndReportsFailures) {
  std::array<std::uint8_t, 64> a{}, b{};
  ASSERT_TRUE(fill_random(a));
  ASSERT_TRUE(fill_random(b));
  // Two 64-byte fills agree by chance once in 2^512, while a fill that left the buffers untouched
  // would leave both zero and fail here.
  EXPECT_NE(a, b);
  ScopedFault fault(Op::random, 1, ENOSYS);
  EXPECT_EQ(text_of(fill_random(a)), io_error_text(ENOSYS));
}

TEST(Clock, WallClockMillisAndMonotonicTime) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  auto millis = system_utc_millis();
  ASSERT_TRUE(millis);
  EXPECT_GE(*millis, static_cast<std::uint64_t>(before.count()));
  // The minute of slack allows for a slow machine, yet still catches a wrong unit: microseconds
  // would land far above it, and seconds far below the lower bound.
  EXPECT_LT(*millis, static_cast<std::uint64_t>(before.count()) + 60000);

  auto t1 = monotonic_now();
  auto t2 = monotonic_now();
  ASSERT_TRUE(t1 && t2);
  // Equality is allowed, since two readings may fall on the same tick.
  EXPECT_LE(*t1, *t2);
  ScopedFault fault(Op::clock, 0, EINVAL);
  EXPECT_EQ(text_of(system_utc_millis()), io_error_text(EINVAL));
}

}  // namespace
}  // namespace kq::platform
