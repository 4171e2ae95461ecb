// The grain of the file times this program reads from stat buffers: as the system gives them,
// unless a test has set a coarser one, so that code that must hold on a file system which
// stamps whole seconds can be tested on any disk.
#pragma once

#include <cstdint>

struct timespec;

namespace kq::platform {

// A file time of a stat buffer as this program takes it (info_of_stat reads every time through
// it).
struct timespec reported_file_time(const struct timespec& time);

namespace testing {

// For its lifetime, every file time read through reported_file_time is cut down to a whole
// multiple of `grain_ns` (a power of ten, at most one second), as a file system that stamps
// times of that grain gives them. Only test code can make one.
class FileTimeGrain {
 public:
  explicit FileTimeGrain(std::int64_t grain_ns) noexcept;
  ~FileTimeGrain();
  FileTimeGrain(const FileTimeGrain&) = delete;
  FileTimeGrain& operator=(const FileTimeGrain&) = delete;
};

}  // namespace testing
}  // namespace kq::platform
