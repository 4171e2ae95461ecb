// The process's worker threads: started once by the entry, used to spread work such as hashing
// the files of a release over every core.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kq/base/error.h"

namespace kq::platform {

class WorkerPool {
 public:
  // Starts `threads` workers (at least one); a thread that cannot be started gives the
  // system's error text and no pool.
  static Result<std::unique_ptr<WorkerPool>> start(unsigned threads);

  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned size() const { return static_cast<unsigned>(threads_.size()); }

  // Runs task(0) ... task(count - 1) on the workers and returns when every one has ended. One
  // run at a time; the tasks must not throw.
  void run(std::size_t count, const std::function<void(std::size_t)>& task);

 private:
  WorkerPool() = default;
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(std::size_t)>* task_ = nullptr;
  std::size_t next_ = 0;
  std::size_t count_ = 0;
  std::size_t finished_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The pool the entry started for this process, or nothing (then work runs on the caller).
WorkerPool* process_workers();
void set_process_workers(WorkerPool* pool);

}  // namespace kq::platform
