#include "kq/platform/worker_pool.h"

#include <atomic>
#include <set>

#include <gtest/gtest.h>

#include <cerrno>

#include "kq/base/error_text.h"
#include "kq/platform/fault.h"

namespace kq::platform {
namespace {

TEST(WorkerPool, RunsEveryTaskOnceOnTheWorkersAndCanRunAgain) {
  auto pool = WorkerPool::start(4);
  ASSERT_TRUE(pool) << pool.error().text();
  EXPECT_EQ((*pool)->size(), 4u);
  for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
    std::vector<std::atomic<int>> runs(count);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    (*pool)->run(count, [&](std::size_t i) {
      runs[i].fetch_add(1);
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
    });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << count << " " << i;
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  }
}

// A refused thread, the first or a later one, gives the system's text and no pool; the workers
// started before it are stopped and joined, so the call returns.
TEST(WorkerPool, AThreadTheSystemRefusesGivesItsErrorAndNoPool) {
  for (unsigned refused : {1u, 3u}) {
    testing::ScopedFault fault(Op::thread, refused, EAGAIN);
    auto pool = WorkerPool::start(4);
    ASSERT_FALSE(pool) << refused;
    EXPECT_EQ(pool.error().text(), io_error_text(EAGAIN));
    EXPECT_EQ(testing::calls(Op::thread), refused);
  }
}

}  // namespace
}  // namespace kq::platform
