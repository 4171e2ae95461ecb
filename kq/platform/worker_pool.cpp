/*
 * Spreads numbered tasks over a fixed set of threads, with one mutex guarding the shared counters.
 * run publishes a task and its count, wakes the workers and sleeps on done_; each worker claims
 * the next index, runs it unlocked and counts it as finished. The destructor sets stopping_ and
 * joins the threads.
 */
#include "kq/platform/worker_pool.h"

#include <atomic>

#include "kq/platform/start_thread.h"

namespace kq::platform {
namespace {

// Not owned: whoever sets the pool must keep it alive while others may load it.
std::atomic<WorkerPool*> g_process_workers{nullptr};

}  // namespace

Result<std::unique_ptr<WorkerPool>> WorkerPool::start(unsigned threads) {
  std::unique_ptr<WorkerPool> pool(new WorkerPool());
  pool->threads_.reserve(std::max(threads, 1u));  // a thread started is never dropped unjoined
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) {
    // Those started before a refusal are stopped and joined with the pool.
    pool->threads_.push_back(KQ_TRY(start_thread([raw = pool.get()] { raw->work(); })));
  }
  return pool;
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::run(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (count == 0) return;
  std::unique_lock lock(mutex_);
  task_ = &task;
  next_ = 0;
  count_ = count;
  finished_ = 0;
  wake_.notify_all();
  // task_ points at the caller's function object, so run must not return before the last task
  // ends.
  done_.wait(lock, [&] { return finished_ == count_; });
  task_ = nullptr;
  count_ = 0;
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || next_ < count_; });
    if (stopping_) return;
    const std::size_t index = next_++;
    const auto* task = task_;
    lock.unlock();
    (*task)(index);
    lock.lock();
    if (++finished_ == count_) done_.notify_all();
  }
}

WorkerPool* process_workers() { return g_process_workers.load(); }
void set_process_workers(WorkerPool* pool) { g_process_workers.store(pool); }

}  // namespace kq::platform
