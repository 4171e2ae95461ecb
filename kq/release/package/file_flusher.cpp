#include "kq/release/package/file_flusher.h"

#include "kq/platform/file_ops.h"
#include "kq/platform/start_thread.h"

namespace kq::release::package {
namespace {

// Files kept open and waiting at most; the writer waits beyond this.
constexpr std::size_t kMaxPending = 64;

}  // namespace

FileFlusher::FileFlusher(std::size_t threads) {
  // The threads started serve alone; without any, each file is flushed as it is handed over.
  platform::start_threads(threads_, threads, [this](std::size_t) { work(); });
}

FileFlusher::~FileFlusher() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  threads_.clear();  // joins after the queue has run empty
}

void FileFlusher::submit(std::size_t index, platform::UniqueFd file) {
  if (threads_.empty()) {
    Status flushed = platform::sync_file(file.get());
    file.reset();
    std::lock_guard lock(mutex_);
    record(index, std::move(flushed));
    return;
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return pending_.size() < kMaxPending; });
  pending_.emplace_back(index, std::move(file));
  changed_.notify_all();
}

std::optional<std::pair<std::size_t, Error>> FileFlusher::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return pending_.empty() && busy_ == 0; });
  return first_error_;
}

void FileFlusher::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !pending_.empty() || closing_; });
    if (pending_.empty()) return;
    auto [index, file] = std::move(pending_.front());
    pending_.pop_front();
    ++busy_;
    changed_.notify_all();
    lock.unlock();
    Status flushed = platform::sync_file(file.get());
    file.reset();
    lock.lock();
    --busy_;
    record(index, std::move(flushed));
    changed_.notify_all();
  }
}

void FileFlusher::record(std::size_t index, Status flushed) {
  if (!flushed && (!first_error_ || index < first_error_->first)) {
    first_error_.emplace(index, std::move(flushed).error());
  }
}

}  // namespace kq::release::package
