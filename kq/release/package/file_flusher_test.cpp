#include "kq/release/package/file_flusher.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include <gtest/gtest.h>

#include "kq/base/error_text.h"
#include "kq/platform/fault.h"
#include "kq/platform/temp_dir.h"

namespace kq::release::package {
namespace {

// Files handed over in order, two of which cannot be flushed (a pipe's end refuses fsync): the
// failure reported is the earlier one's, whether every thread started, the system refused some
// of them, or it refused them all and the caller's thread flushed each file itself.
TEST(FileFlusher, ReportsTheEarliestFailureHoweverManyThreadsTheSystemAllows) {
  struct Case {
    const char* name;
    unsigned refused;  // the thread start refused, 0 for none
  };
  for (const Case& c : {Case{"all started", 0}, Case{"third refused", 3}, Case{"first refused", 1}}) {
    SCOPED_TRACE(c.name);
    platform::testing::TempDir dir;
    std::vector<int> pipe_ends;
    std::optional<std::pair<std::size_t, Error>> failed;
    {
      std::optional<platform::testing::ScopedFault> fault;
      if (c.refused != 0) fault.emplace(platform::Op::thread, c.refused, EAGAIN);
      FileFlusher flusher(4);
      const std::set<std::size_t> unflushable = {5, 9};
      for (std::size_t i = 0; i < 12; ++i) {
        platform::UniqueFd file;
        if (unflushable.contains(i)) {
          int ends[2];
          ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
          ::close(ends[1]);
          file = platform::UniqueFd(ends[0]);
        } else {
          const std::string path = (dir.path() / std::to_string(i)).string();
          file = platform::UniqueFd(::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600));
          ASSERT_TRUE(file);
        }
        flusher.submit(i, std::move(file));
      }
      failed = flusher.finish();
    }
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->first, 5u);
    EXPECT_EQ(failed->second.text(), io_error_text(EINVAL));
  }
}

}  // namespace
}  // namespace kq::release::package
