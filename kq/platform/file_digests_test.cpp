#include "kq/platform/file_digests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "kq/base/hex.h"
#include "kq/platform/bytes_read_test_support.h"
#include "kq/platform/fault.h"
#include "kq/platform/file_time_grain.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/same_second_test_support.h"
#include "kq/platform/settled_files_test_support.h"
#include "kq/platform/temp_dir.h"

namespace kq::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_test_file;

std::string hash_text(const fs::path& path, std::uint64_t length) {
  const Result<Digest> d = hash_ordinary_file(path, length);
  return d ? hex_lower(*d) : d.error().text();
}

std::string digest_of(std::string_view bytes) { return hex_lower(sha256_digest(as_bytes(bytes))); }

struct timespec modification_time(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mtim;
}

void set_modification_time(const fs::path& path, const struct timespec& when) {
  const struct timespec times[2] = {when, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Each case writes "before", hashes it, changes the file in a way that keeps its length (and,
// where it can, its modification time), and hashes it again: the second hash must see the new
// bytes.
TEST(FileDigests, AFileChangedAfterItWasHashedIsHashedAgain) {
  struct Case {
    const char* name;
    bool wait_before_first_hash;  // whether the first digest is old enough to be remembered
    void (*change)(const fs::path& file);
  };
  const Case cases[] = {
      {"bytes rewritten, modification time put back", true,
       [](const fs::path& file) {
         const struct timespec before = modification_time(file);
         write_test_file(file, "after!");
         set_modification_time(file, before);
       }},
      {"another file renamed over it with the same times", true,
       [](const fs::path& file) {
         const fs::path other = file.parent_path() / "other";
         write_test_file(other, "after!");
         set_modification_time(other, modification_time(file));
         fs::rename(other, file);
       }},
      {"bytes rewritten within the clock tick of the first hash", false,
       [](const fs::path& file) {
         const struct timespec before = modification_time(file);
         write_test_file(file, "after!");
         set_modification_time(file, before);
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path file = dir / "file";
    write_test_file(file, "before");
    // Settled, so that what was just written counts as older than the next hash.
    if (c.wait_before_first_hash) {
      ASSERT_TRUE(testing::files_settled({file})) << c.name;
    }
    EXPECT_EQ(hash_text(file, 6), digest_of("before")) << c.name;
    c.change(file);
    EXPECT_EQ(hash_text(file, 6), digest_of("after!")) << c.name;
  }
}

TEST(FileDigests, AnUnchangedFileIsReadOnceAndItsTestsStillRun) {
  TempDir dir;
  const fs::path file = dir / "file";
  write_test_file(file, "before");
  ASSERT_TRUE(testing::files_settled({file}));
  ASSERT_EQ(hash_text(file, 6), digest_of("before"));
  {
    // A second hash does not read the bytes again ...
    testing::ScopedFault no_reads(Op::read, 1, EIO);
    EXPECT_EQ(hash_text(file, 6), digest_of("before"));
  }
  // ... but the path, the kind, the links and the length are tested every time.
  EXPECT_EQ(hash_text(file, 5), "file length");
  fs::create_hard_link(file, dir / "twin");
  EXPECT_EQ(hash_text(file, 6), "package hardlink");
}

// A change time stands for its state only once the clock has left every grain it may have been
// stamped in: its sub-second part shows how coarse that grain can be, and without one it shows
// nothing.
TEST(FileDigests, AChangeTimeIsSettledOnlyPastTheGrainItShows) {
  constexpr std::int64_t s = 1'798'400'000'000'000'000;  // a whole second
  struct Case {
    const char* name;
    std::int64_t changed, clock;
    bool settled;
  };
  const Case cases[] = {
      {"a fine stamp, read on a later tick", s + 123'456'789, s + 127'456'789, true},
      {"a fine stamp, one nanosecond later", s + 123'456'789, s + 123'456'790, true},
      {"a fine stamp, the tick it was made on", s + 123'456'789, s + 123'456'789, false},
      {"a fine stamp ahead of the coarse clock", s + 123'456'789, s + 120'000'000, false},
      {"a stamp of 10 ms, within its grain", s + 340'000'000, s + 349'999'999, false},
      {"a stamp of 10 ms, past its grain", s + 340'000'000, s + 350'000'000, true},
      {"a stamp of a tenth, within the tenth", s + 500'000'000, s + 550'000'000, false},
      {"a stamp of a tenth, past it", s + 500'000'000, s + 600'000'000, true},
      {"a whole second, read a minute later", s, s + 60'000'000'000, false},
      {"two seconds of FAT, read later", s - 2'000'000'000, s + 5'000'000'000, false},
      {"before 1970, past its grain", -1'500'000'000, -1'000'000'000, true},
      {"before 1970, a whole second", -2'000'000'000, 0, false},
      {"a fine stamp, against no clock", s + 123'456'789, kNoFileClock, false},
      {"the latest time there is", std::numeric_limits<std::int64_t>::max(), s, false},
  };
  for (const Case& c : cases) EXPECT_EQ(change_time_settled(c.changed, c.clock), c.settled) << c.name;
}

// On a file system whose clock stamps whole seconds, a file rewritten within the second of its
// first hash keeps its device, inode, size and both times: each hash reads it.
TEST(FileDigests, ChangesWithinOneSecondOfACoarseClockAreSeen) {
  const testing::FileTimeGrain whole_seconds(1'000'000'000);
  TempDir dir;
  testing::expect_hashes_see_same_second_changes(dir.path());
}

// Only the times of a file system this kernel stamps itself, from this machine's clock, are
// judged against that clock: a file elsewhere (here one of /proc, or one whose file system
// cannot be asked) is hashed again on every check.
TEST(FileDigests, OnlyFilesThisKernelStampsAreJudgedByTheirTimes) {
  TempDir dir;
  const fs::path file = dir / "settled.bin";
  const std::string bytes(256 << 10, 'x');
  write_test_file(file, bytes);
  {
    const UniqueFd own(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    const UniqueFd proc(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(own.valid() && proc.valid());
    EXPECT_NE(file_clock_now_ns(own.get()), kNoFileClock) << "the test's own disk";
    EXPECT_EQ(file_clock_now_ns(proc.get()), kNoFileClock) << "/proc";
    const testing::ScopedFault unknown(Op::statfs, 0, EIO);
    EXPECT_EQ(file_clock_now_ns(own.get()), kNoFileClock) << "a file system that cannot be asked";
  }
  struct Case {
    const char* name;
    bool statfs_fails;
    bool read_again;
  };
  const Case cases[] = {
      {"a file system this kernel stamps", false, false},
      {"a file system of a kind that cannot be told", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_test_file(file, bytes);  // a new state, never remembered
    ASSERT_TRUE(testing::files_settled({file}));
    std::optional<testing::ScopedFault> unknown;
    if (c.statfs_fails) unknown.emplace(Op::statfs, 0, EIO);
    EXPECT_EQ(hash_text(file, bytes.size()), digest_of(bytes));
    const std::uint64_t before = testing::bytes_read_so_far();
    EXPECT_EQ(hash_text(file, bytes.size()), digest_of(bytes));
    EXPECT_EQ(testing::bytes_read_so_far() - before >= bytes.size(), c.read_again);
  }
}

// A modification time can be set to any second; one past the year 2262 is held at the end of
// the range, never wrapped into the past.
TEST(FileDigests, AFarModificationTimeNeitherWrapsNorStandsForAnother) {
  EXPECT_EQ(nanoseconds_since_epoch(1, 5), 1'000'000'005);
  EXPECT_EQ(nanoseconds_since_epoch(-2, 5), -1'999'999'995);
  EXPECT_EQ(nanoseconds_since_epoch(10'413'792'000, 0), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(nanoseconds_since_epoch(-10'413'792'000, 0), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(nanoseconds_since_epoch(9'223'372'036, 854'775'807), std::numeric_limits<std::int64_t>::max());
  TempDir dir;
  const fs::path file = dir / "far.bin";
  write_test_file(file, "before");
  set_modification_time(file, {10'413'792'000, 0});  // 2300-01-01
  EXPECT_EQ(hash_text(file, 6), digest_of("before"));
  write_test_file(file, "after!");
  set_modification_time(file, {10'413'792'000, 0});
  EXPECT_EQ(hash_text(file, 6), digest_of("after!"));
}

}  // namespace
}  // namespace kq::platform
