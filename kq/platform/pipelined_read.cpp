#include "kq/platform/pipelined_read.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "kq/platform/file_ops.h"
#include "kq/platform/start_thread.h"

namespace kq::platform {
namespace {

constexpr std::size_t kReadPiece = 65536;
// Each buffer is filled by several reads and handed over whole, so the two threads meet once
// every four reads rather than once a read; the reader may be up to three buffers ahead, which
// rides out its being scheduled late on a busy machine.
constexpr std::size_t kBufferBytes = 4 * kReadPiece;
constexpr std::size_t kBuffers = 4;
// Below this, starting a thread costs more than the copy it would take over.
constexpr std::uint64_t kPipelineFrom = std::uint64_t{1} << 20;

// Fills `buffer` from `fd` in reads of at most kReadPiece bytes, adding each read to `total`.
// Ends early at the end of the file, at the first failing read (kept in `error`) and once
// `total` exceeds `most`; `ended` tells whether any of these happened.
struct Fill {
  std::size_t filled = 0;
  bool ended = false;
};

Fill fill_buffer(int fd, std::span<std::uint8_t> buffer, std::uint64_t most,
                 std::uint64_t& total, std::optional<Error>& error) {
  Fill fill;
  while (fill.filled < buffer.size()) {
    const std::size_t want = std::min(kReadPiece, buffer.size() - fill.filled);
    Result<std::size_t> n = read_some(fd, buffer.subspan(fill.filled, want));
    if (!n) {
      error = std::move(n).error();
      fill.ended = true;
      return fill;
    }
    if (*n == 0) {
      fill.ended = true;
      return fill;
    }
    fill.filled += *n;
    total += *n;
    if (total > most) {
      fill.ended = true;
      return fill;
    }
  }
  return fill;
}

Result<std::uint64_t> finish(std::uint64_t total, std::optional<Error>& error) {
  if (error) return fail(std::move(*error));
  return total;
}

// The plain loop, one read into one buffer at a time.
Result<std::uint64_t> read_inline(int fd, std::uint64_t most,
                                  const std::function<void(ByteView)>& consume) {
  std::vector<std::uint8_t> buffer(kReadPiece);
  std::uint64_t total = 0;
  std::optional<Error> error;
  for (;;) {
    const Fill fill = fill_buffer(fd, buffer, most, total, error);
    if (fill.filled > 0) consume(ByteView(buffer).first(fill.filled));
    if (fill.ended) return finish(total, error);
  }
}

// The buffers and the hand-over between the reader thread, which fills buffer i % kBuffers
// as soon as the caller has released it, and the caller, which consumes the buffers in order.
class Pipeline {
 public:
  Pipeline(int fd, std::uint64_t most) : fd_(fd), most_(most) {
    for (auto& buffer : buffers_) buffer = std::make_unique<std::uint8_t[]>(kBufferBytes);
  }

  // Runs on the reader thread.
  void read() {
    for (std::size_t i = 0;; ++i) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || filled_count_ - released_ < kBuffers; });
        if (stopping_) return;
      }
      const Fill fill = fill_buffer(fd_, std::span(buffers_[i % kBuffers].get(), kBufferBytes),
                                    most_, total_, error_);
      {
        std::lock_guard lock(mutex_);
        filled_[i % kBuffers] = fill.filled;
        ++filled_count_;
        ended_ = fill.ended;
      }
      changed_.notify_all();
      if (fill.ended) return;
    }
  }

  // Runs on the caller's thread, while the reader thread runs.
  void consume(const std::function<void(ByteView)>& consume) {
    for (std::size_t i = 0;; ++i) {
      std::size_t filled = 0;
      bool last = false;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return filled_count_ > i; });
        filled = filled_[i % kBuffers];
        last = ended_ && filled_count_ == i + 1;
      }
      if (filled > 0) consume(ByteView(buffers_[i % kBuffers].get(), filled));
      {
        std::lock_guard lock(mutex_);
        ++released_;
      }
      changed_.notify_all();
      if (last) return;
    }
  }

  // Makes a reader that waits for a buffer return at once; for a caller that leaves early.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
  }

  // Only once the reader thread has ended.
  Result<std::uint64_t> result() { return finish(total_, error_); }

 private:
  const int fd_;
  const std::uint64_t most_;
  std::unique_ptr<std::uint8_t[]> buffers_[kBuffers];
  // Written by the reader thread alone, read by the caller after joining it.
  std::uint64_t total_ = 0;
  std::optional<Error> error_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t filled_[kBuffers] = {};
  std::size_t filled_count_ = 0;
  std::size_t released_ = 0;
  bool ended_ = false;
  bool stopping_ = false;
};

// Stops and joins the reader thread however the caller's loop is left.
class JoinedThread {
 public:
  JoinedThread(Pipeline& pipeline, std::thread thread)
      : pipeline_(pipeline), thread_(std::move(thread)) {}
  ~JoinedThread() { join(); }
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;

  void join() {
    if (!thread_.joinable()) return;
    pipeline_.stop();
    thread_.join();
  }

 private:
  Pipeline& pipeline_;
  std::thread thread_;
};

}  // namespace

Result<std::uint64_t> read_pipelined(int fd, std::uint64_t most,
                                     const std::function<void(ByteView)>& consume) {
  if (most < kPipelineFrom) return read_inline(fd, most, consume);
  Pipeline pipeline(fd, most);
  auto reader = start_thread([&pipeline] { pipeline.read(); });
  if (!reader) return read_inline(fd, most, consume);
  JoinedThread joined(pipeline, std::move(*reader));
  pipeline.consume(consume);
  joined.join();
  return pipeline.result();
}

}  // namespace kq::platform
