#include "kq/platform/pipelined_read.h"

#include <fcntl.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "kq/base/error_text.h"
#include "kq/platform/fault.h"
#include "kq/platform/temp_dir.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform {
namespace {

using testing::TempDir;

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

std::string pattern(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4099) % 251);
  return bytes;
}

class PipelinedRead : public ::testing::Test {
 protected:
  // Reads the file of `length` pattern bytes with the bound `most`; `seen` gets what was
  // consumed.
  Result<std::uint64_t> read(std::size_t length, std::uint64_t most, std::string& seen) {
    const auto path = dir_ / "file";
    testing::write_test_file(path, pattern(length));
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(fd.valid());
    seen.clear();
    return read_pipelined(fd.get(), most, [&seen](ByteView piece) { seen += as_text(piece); });
  }
  TempDir dir_;
};

// On both sides of the 1 MiB start of the reader thread and of its 256 KiB buffers, the bytes
// consumed are the file's, in order, and the count tells a file that ends early or goes on.
TEST_F(PipelinedRead, ConsumesEveryByteInOrder) {
  struct Case {
    std::size_t length;
    std::uint64_t most;
  };
  const Case cases[] = {
      {0, 0},
      {0, 5 * kMiB},
      {3, 3},
      {3, 2},
      {64 * kKiB + 1, 64 * kKiB + 1},
      {kMiB - 1, kMiB - 1},
      {kMiB, kMiB},
      {kMiB + 1, kMiB + 1},
      {kMiB + 1, kMiB},
      {kMiB, kMiB + 1},
      {256 * kKiB * 9 + 17, 256 * kKiB * 9 + 17},
      {256 * kKiB * 9, 256 * kKiB * 9 + 1},
      {5 * kMiB + 3, 5 * kMiB},
      {5 * kMiB + 3, 3 * kMiB},
  };
  for (const Case& c : cases) {
    std::string seen;
    const Result<std::uint64_t> total = read(c.length, c.most, seen);
    ASSERT_TRUE(total) << total.error().text();
    // Reading stops at the first read that passes `most`, so a longer file is not read to its
    // end; whatever was read was consumed.
    EXPECT_EQ(*total, seen.size()) << c.length << " " << c.most;
    if (c.length <= c.most) {
      EXPECT_EQ(*total, c.length) << c.length << " " << c.most;
    } else {
      EXPECT_GT(*total, c.most) << c.length << " " << c.most;
      EXPECT_LE(*total, c.most + 64 * kKiB) << c.length << " " << c.most;
    }
    EXPECT_TRUE(seen == pattern(c.length).substr(0, seen.size())) << c.length << " " << c.most;
  }
}

// A failing read ends the whole read with its text after the reads before it were consumed, on
// the calling thread and on the reader thread alike.
TEST_F(PipelinedRead, AFailingReadGivesItsText) {
  struct Case {
    std::size_t length;
    unsigned nth;
  };
  const Case cases[] = {{100, 1}, {200 * kKiB, 3}, {3 * kMiB, 1}, {3 * kMiB, 5}, {3 * kMiB, 40}};
  for (const Case& c : cases) {
    std::string seen;
    Result<std::uint64_t> total = [&] {
      testing::ScopedFault fault(Op::read, c.nth, EIO);
      return read(c.length, c.length, seen);
    }();
    EXPECT_EQ(total ? "ok" : total.error().text(), io_error_text(EIO)) << c.length << " " << c.nth;
    EXPECT_EQ(seen.size(), std::min<std::size_t>(c.length, (c.nth - 1) * 64 * kKiB))
        << c.length << " " << c.nth;
  }
}

// A consumer that throws leaves through the reader thread's join, not through terminate.
TEST_F(PipelinedRead, AThrowingConsumerStopsTheReader) {
  const auto path = dir_ / "file";
  testing::write_test_file(path, pattern(8 * kMiB));
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd.valid());
  int pieces = 0;
  EXPECT_THROW(read_pipelined(fd.get(), 8 * kMiB,
                              [&pieces](ByteView) {
                                if (++pieces == 2) throw std::runtime_error("consumer");
                              }),
               std::runtime_error);
}

}  // namespace
}  // namespace kq::platform
