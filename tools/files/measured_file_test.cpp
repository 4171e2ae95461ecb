#include "tools/files/measured_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kq/platform/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kq::ByteView;
using kq::Status;

// A file changed by the reader's own sink, after the first piece: the change lands while the
// file is read, whatever the speed of the machine. Growing it by a piece for every piece read is
// the file that is read while it is written (a package that is written into a file it packs):
// read to its end, it would never end.
TEST(MeasuredFile, ReadsToTheMeasuredLengthAndRefusesAFileThatChanges) {
  constexpr std::size_t kLength = 3 * 65536 + 100;
  struct Case {
    std::string name;
    void (*change)(int fd);  // on every piece; nullptr: the file is left alone
    bool refused;
  };
  const std::vector<Case> cases = {
      {"unchanged", nullptr, false},
      {"grows by a piece for every piece read",
       [](int fd) { ASSERT_EQ(::write(fd, std::string(65536, 'g').data(), 65536), 65536); }, true},
      {"cut short", [](int fd) { ASSERT_EQ(::ftruncate(fd, 70000), 0); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kq::platform::testing::TempDir tmp;
    const fs::path path = tmp.path() / "file";
    const std::string bytes(kLength, 'f');
    kq::platform::testing::write_test_file(path, bytes);
    const int writer = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    auto file = kq::tools::open_measured(path);
    ASSERT_TRUE(file) << file.error().text();
    std::uint64_t handed = 0;
    const auto read = kq::tools::read_measured(*file, [&](ByteView piece) -> Status {
      handed += piece.size();
      if (c.change != nullptr) c.change(writer);
      return kq::ok();
    });
    ::close(writer);
    EXPECT_LE(handed, kLength);
    if (c.refused) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().text(), path.string() + ": changed while it was read");
    } else {
      ASSERT_TRUE(read) << read.error().text();
      EXPECT_EQ(*read, kq::sha256_digest(kq::as_bytes(bytes)));
      EXPECT_EQ(handed, kLength);
    }
  }
}

}  // namespace
