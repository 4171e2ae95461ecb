/*
 * Checks which bytes or which fixed phrase the public file readers give for links, file kinds,
 * bounds and injected system errors. read_text turns a result into one string, with "bytes:"
 * before the content, so that a table can hold successes and refusals alike. The second test reads
 * through a descriptor after its path has come to name another file, and the last one fails a
 * single system call per case.
 */
#include "kq/platform/public_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "kq/platform/fault.h"
#include "kq/platform/path_walk.h"
#include "kq/platform/temp_dir.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::read_test_file;
using testing::text_of;
using testing::write_test_file;

std::string read_text(const fs::path& path, std::uint64_t bound) {
  const Result<Bytes> r = read_public_file(path, bound);
  return r ? "bytes:" + std::string(as_text(*r)) : r.error().text();
}

TEST(ReadPublicFile, BoundsKindsAndLinks) {
  TempDir dir;
  fs::create_directory(dir / "seed");
  write_test_file(dir / "seed/control.json", "12345678");
  fs::create_hard_link(dir / "seed/control.json", dir / "seed/twin");
  fs::create_symlink("control.json", dir / "seed/link");
  fs::create_directory_symlink("seed", dir / "seed-link");
  ASSERT_EQ(::mkfifo((dir / "seed/fifo").c_str(), 0644), 0);
  ASSERT_TRUE(testing::make_socket_file(dir / "seed/sock"));
  struct Case {
    const char* path;
    std::uint64_t bound;
    const char* expected;
  };
  // The file holds eight bytes, so bound 8 passes and 7 fails. For UINT64_MAX, bound + 1 would
  // wrap to 0, and the case still requires all eight bytes. The walk is judged before the file is
  // looked for, so seed-link/missing reports the alias although nothing is there.
  const Case cases[] = {
      {"seed/control.json", 8, "bytes:12345678"},
      {"seed/control.json", UINT64_MAX, "bytes:12345678"},
      {"seed/control.json", 7, "public file bound"},
      {"seed/control.json", 0, "public file bound"},
      // Extra hard links are not this reader's concern.
      {"seed/twin", 8, "bytes:12345678"},
      {"seed/link", 8, "public path alias"},
      {"seed-link/control.json", 8, "public path alias"},
      {"seed-link/missing", 8, "public path alias"},
      {"seed/missing", 8, "public file unavailable"},
      {"seed", 8, "public file kind"},
      // Refused for what they are, not for failing to open (a socket cannot be opened).
      {"seed/fifo", 8, "public file kind"},
      {"seed/sock", 8, "public file kind"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_text(dir / c.path, c.bound), c.expected) << c.path << " " << c.bound;
  }
  // A device that never ends is refused by its kind, so the bound does not come into it.
  EXPECT_EQ(read_text("/dev/zero", 8), "public file kind");
}

// The same reads through a descriptor the caller holds: the file it opened, not the path.
TEST(ReadPublicFile, AnOpenFileIsReadThroughItsDescriptor) {
  TempDir dir;
  write_test_file(dir / "control.json", "12345678");
  const UniqueFd fd(::open((dir / "control.json").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd);
  write_test_file(dir / "other", "other");
  // The rename puts a new file under the name, while `fd` still refers to the old one and its
  // eight bytes.
  fs::rename(dir / "other", dir / "control.json");
  const auto read = [&](std::uint64_t bound) {
    const Result<Bytes> r = read_open_public_file(fd.get(), bound);
    return r ? "bytes:" + std::string(as_text(*r)) : r.error().text();
  };
  EXPECT_EQ(read(8), "bytes:12345678");
  // This second read must start at the beginning again: going on from the end of the first, it
  // would find no bytes and pass the bound of 7.
  EXPECT_EQ(read(7), "public file bound");
  // A directory can be opened read-only, so the refusal has to come from the kind test on the
  // descriptor.
  const UniqueFd directory(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_EQ(text_of(read_open_public_file(directory.get(), 8)), "public file kind");
}

TEST(ReadPublicFile, SystemFailuresBecomeTheFixedPhraseOfTheirStep) {
  TempDir dir;
  write_test_file(dir / "f", "x");
  struct Case {
    Op op;
    unsigned nth;
    const char* expected;
  };
  // The walk opens the directories on the way (Op::open, as many opens as hold_path makes),
  // then examines the file itself (the first Op::stat); the file's own open and fstat come next.
  const unsigned walk_opens = [&] {
    testing::disarm_all();
    // The walk does not reach a fork numbered 2^30, so hold_path runs undisturbed and the number
    // of its opens can be read afterwards.
    testing::ScopedFault counting(Op::fork, 1u << 30, EIO);
    (void)hold_path(dir / "f");
    return testing::calls(Op::open);
  }();
  // If the walk makes three opens, failing the third still hits the walk, and failing the fourth
  // hits the open of the file itself. The second stat is the one read_open_public_file makes on
  // the open descriptor.
  const Case cases[] = {
      {Op::open, 1, "public path unavailable"},
      {Op::open, walk_opens, "public path unavailable"},
      {Op::stat, 1, "public path unavailable"},
      {Op::open, walk_opens + 1, "public file unavailable"},
      {Op::stat, 2, "public file unavailable"},
      {Op::read, 1, "public file unavailable"},
  };
  for (const Case& c : cases) {
    testing::ScopedFault fault(c.op, c.nth, EIO);
    EXPECT_EQ(read_text(dir / "f", 8), c.expected) << static_cast<int>(c.op) << " " << c.nth;
  }
}

}  // namespace
}  // namespace kq::platform
