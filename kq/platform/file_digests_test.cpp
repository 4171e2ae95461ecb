#include "kq/platform/file_digests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "kq/base/hex.h"
#include "kq/platform/fault.h"
#include "kq/platform/ordinary_file.h"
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

// Past the file clock's tick, so that what was just written counts as older than the next hash.
void next_tick() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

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
    if (c.wait_before_first_hash) next_tick();
    EXPECT_EQ(hash_text(file, 6), digest_of("before")) << c.name;
    c.change(file);
    EXPECT_EQ(hash_text(file, 6), digest_of("after!")) << c.name;
  }
}

TEST(FileDigests, AnUnchangedFileIsReadOnceAndItsTestsStillRun) {
  TempDir dir;
  const fs::path file = dir / "file";
  write_test_file(file, "before");
  next_tick();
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

}  // namespace
}  // namespace kq::platform
