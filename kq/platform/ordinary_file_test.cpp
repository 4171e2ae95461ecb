#include "kq/platform/ordinary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "kq/base/error_text.h"
#include "kq/base/hex.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/fault.h"
#include "kq/platform/path_walk.h"
#include "kq/platform/temp_dir.h"

namespace kq::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::text_of;
using testing::read_test_file;
using testing::write_test_file;

// A tree with one of each kind of entry the installation can meet.
class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    fs::create_directory(dir_ / "dir");
    write_test_file(dir_ / "dir/file", "abc");
    write_test_file(dir_ / "linked", "abc");
    fs::create_hard_link(dir_ / "linked", dir_ / "linked-twin");
    fs::create_symlink("dir/file", dir_ / "file-link");
    fs::create_symlink("dir", dir_ / "dir-link");
    fs::create_symlink("absent", dir_ / "dangling");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    ASSERT_TRUE(testing::make_socket_file(dir_ / "sock"));
  }
  TempDir dir_;
};

TEST_F(Tree, OrdinaryPathRules) {
  const std::string alias = "trust publication: publication alias";
  const std::string required = "ordinary package path required";
  struct Case {
    const char* path;
    bool directory;
    std::string expected;
  };
  const Case cases[] = {
      {"dir/file", false, "ok"},
      {"dir", true, "ok"},
      {"dir", false, required},
      {"dir/file", true, required},
      {"linked", false, "package hardlink"},
      {"linked", true, required},
      // A link on the way is refused by the path walk before the entry itself is looked at.
      {"file-link", false, alias},
      {"dir-link", true, alias},
      {"dir-link/file", false, alias},
      {"dir-link/absent", false, alias},
      // A dangling link is not seen by the walk (it leads nowhere) but is still a link.
      {"dangling", false, required},
      // A FIFO is refused without being opened, so the test cannot block on it.
      {"fifo", false, required},
      {"fifo", true, required},
      {"sock", false, required},
      {"missing", false, io_error_text(ENOENT)},
      {"dir/missing/deeper", true, io_error_text(ENOENT)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(require_ordinary_path(dir_ / c.path, c.directory)), c.expected)
        << c.path << (c.directory ? " as directory" : " as file");
  }
  EXPECT_EQ(text_of(require_ordinary_path("/dev/null", false)), required);

  // The same tests of an entry of a directory held open give the same texts, a link included.
  const UniqueFd top(::open(dir_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(top);
  const auto sub = open_directory_at(top.get(), "dir");
  ASSERT_TRUE(sub) << sub.error().text();
  for (const Case& c : cases) {
    const fs::path path(c.path);
    const auto parts = std::distance(path.begin(), path.end());
    if (parts > 2 || (parts == 2 && path.parent_path() != "dir")) continue;
    const int at = parts == 1 ? top.get() : sub->get();
    EXPECT_EQ(text_of(require_ordinary_entry(at, path.filename(), c.directory)), c.expected)
        << c.path << (c.directory ? " as directory" : " as file");
  }
}

TEST_F(Tree, HashOfAnOrdinaryFile) {
  write_test_file(dir_ / "empty", "");
  struct Case {
    const char* path;
    std::uint64_t length;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"dir/file", 3, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"dir/file", 2, "file length"},
      {"dir/file", 4, "file length"},
      {"linked", 3, "package hardlink"},
      {"fifo", 0, "ordinary package path required"},
      {"file-link", 3, "trust publication: publication alias"},
  };
  for (const Case& c : cases) {
    const Result<Digest> d = hash_ordinary_file(dir_ / c.path, c.length);
    EXPECT_EQ(d ? hex_lower(*d) : d.error().text(), c.expected) << c.path << " " << c.length;
  }
  // Several pieces, the last one partial, agree with the digest of the bytes in memory.
  std::string pieces(3 * 65536 + 17, '\0');
  for (std::size_t i = 0; i < pieces.size(); ++i) pieces[i] = static_cast<char>(i * 31 % 251);
  write_test_file(dir_ / "pieces", pieces);
  const Result<Digest> d = hash_ordinary_file(dir_ / "pieces", pieces.size());
  ASSERT_TRUE(d) << d.error().text();
  EXPECT_EQ(*d, sha256_digest(as_bytes(pieces)));
}

// The reading form hands over exactly the bytes it hashes, from the file's start whatever the
// descriptor's offset, and reads them again even when the digest is known.
TEST_F(Tree, AnOpenFileIsReadWholeWhileItIsHashed) {
  std::string bytes(2 * 1024 * 1024 + 5, '\0');  // long enough for the reader thread
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 253);
  write_test_file(dir_ / "whole", bytes);
  const auto opened = open_ordinary_path(dir_ / "whole");
  ASSERT_TRUE(opened) << opened.error().text();
  const int fd = opened->file.get();
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(::lseek(fd, 100, SEEK_SET), 100);
    std::string seen;
    const auto digest = read_open_ordinary_file(fd, bytes.size(), [&](ByteView piece) {
      seen.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    });
    ASSERT_TRUE(digest) << digest.error().text();
    EXPECT_EQ(*digest, sha256_digest(as_bytes(bytes)));
    EXPECT_EQ(seen, bytes) << "round " << round;
  }
  std::string seen;
  const auto consume = [&](ByteView piece) { seen.append(piece.size(), 'x'); };
  EXPECT_EQ(text_of(read_open_ordinary_file(fd, bytes.size() - 1, consume)), "file length");
  EXPECT_TRUE(seen.empty());
}

TEST_F(Tree, HashRefusesLengthsAboveFourGibibytes) {
  // A sparse file: its length costs no space.
  const fs::path big = dir_ / "big";
  write_test_file(big, "");
  fs::resize_file(big, kOrdinaryFileMaxLength + 1);
  EXPECT_EQ(text_of(hash_ordinary_file(big, kOrdinaryFileMaxLength + 1)), "file length");
}

TEST_F(Tree, HashFailuresOfTheSystemGiveTheirText) {
  // A failure of the path test is the publication's text; one after it is the system's alone.
  // The walk opens the directories on the way (as many opens as hold_path makes), then examines
  // the file itself; the file's own open and fstat come next.
  const unsigned walk_opens = [&] {
    testing::disarm_all();
    testing::ScopedFault counting(Op::fork, 1u << 30, EIO);
    (void)hold_path(dir_ / "dir/file");
    return testing::calls(Op::open);
  }();
  struct Case {
    Op op;
    unsigned nth;
    std::string expected;
  };
  const Case cases[] = {
      {Op::open, 1, "trust publication: " + io_error_text(EIO)},
      {Op::stat, 1, "trust publication: " + io_error_text(EIO)},
      {Op::open, walk_opens + 1, io_error_text(EIO)},
      {Op::stat, 2, io_error_text(EIO)},
      {Op::read, 1, io_error_text(EIO)},
  };
  for (const Case& c : cases) {
    testing::ScopedFault fault(c.op, c.nth, EIO);
    EXPECT_EQ(text_of(hash_ordinary_file(dir_ / "dir/file", 3)), c.expected)
        << static_cast<int>(c.op) << " " << c.nth;
  }
}

// Gives `path` the length `length`, then changes it as soon as the hasher has made its first
// read: the length test before reading has passed, so only the running total can notice. A
// change that comes too late (a busy machine) leaves a whole, correct hash; then it is tried
// again, a few times.
std::string hash_while(const fs::path& path, std::uint64_t length,
                       const std::function<void()>& change) {
  std::string result = "ok";
  for (int attempt = 0; attempt < 5 && result == "ok"; ++attempt) {
    fs::resize_file(path, length);
    // Arming any plan turns on the call counters; this one never fires.
    testing::ScopedFault counting(Op::fork, 1u << 30, EIO);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
      while (!stop.load() && testing::calls(Op::read) == 0) {
      }
      change();
    });
    const Result<Digest> d = hash_ordinary_file(path, length);
    stop = true;
    changer.join();
    result = text_of(d);
  }
  return result;
}

TEST_F(Tree, AFileThatChangesLengthWhileHashedIsRefused) {
  constexpr std::uint64_t kLength = 256u << 20;
  const fs::path file = dir_ / "changing";
  write_test_file(file, "");
  EXPECT_EQ(hash_while(file, kLength, [&] { fs::resize_file(file, 4096); }), "file truncated");
  EXPECT_EQ(hash_while(file, kLength,
                       [&] {
                         std::ofstream out(file, std::ios::binary | std::ios::app);
                         out << "more";
                       }),
            "file grew");
}

}  // namespace
}  // namespace kq::platform
