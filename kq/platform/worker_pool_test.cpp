#include "kq/platform/worker_pool.h"

#include <atomic>
#include <set>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kq::platform
