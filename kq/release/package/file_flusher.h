// Flushes finished files to disk on a few threads while the caller goes on writing the next
// ones, and reports the failure of the earliest file. Threads the system refuses are done
// without: with none started, each file is flushed on the caller's thread as it is handed over,
// with the same verdict.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "kq/base/error.h"
#include "kq/platform/unique_fd.h"

namespace kq::release::package {

class FileFlusher {
 public:
  // Starts up to `threads` threads, as many as the system allows.
  explicit FileFlusher(std::size_t threads);
  ~FileFlusher();  // waits for the files handed over so far
  FileFlusher(const FileFlusher&) = delete;
  FileFlusher& operator=(const FileFlusher&) = delete;

  // Takes the file numbered `index` (its place in the caller's order) to be flushed and closed.
  // Waits while many files are pending.
  void submit(std::size_t index, platform::UniqueFd file);

  // Waits until every file handed over is flushed and closed; gives the failure of the file
  // with the smallest index, with that index.
  std::optional<std::pair<std::size_t, Error>> finish();

 private:
  void work();
  // Keeps the failure of `flushed`, the file numbered `index`, when it is the earliest so far.
  // Called with the mutex held.
  void record(std::size_t index, Status flushed);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<std::size_t, platform::UniqueFd>> pending_;
  std::size_t busy_ = 0;
  bool closing_ = false;
  std::optional<std::pair<std::size_t, Error>> first_error_;
  std::vector<std::jthread> threads_;
};

}  // namespace kq::release::package
