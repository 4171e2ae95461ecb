// The system's process list, walked entry by entry from /proc, and the image path of a process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kq/base/error.h"

namespace kq::platform {

// One process of the list.
struct ProcessEntry {
  std::uint32_t pid = 0;
  // The final component of the executable's path, as the file system stores it.
  std::string name;
  // False when the executable's path could not be read (a process of another user): `name` is
  // then the kernel's short name, which keeps only the first 15 bytes of the executable's name.
  bool name_complete = true;
};

// The length to which the kernel cuts a process's short name.
inline constexpr std::size_t kShortNameBytes = 15;

class ProcessSnapshot {
 public:
  // Starts a walk over the running processes; a failure gives the OS error text.
  static Result<ProcessSnapshot> open();

  ProcessSnapshot(ProcessSnapshot&&) noexcept;
  ProcessSnapshot& operator=(ProcessSnapshot&&) noexcept;
  ~ProcessSnapshot();

  // The next process, or nothing at the end of the list. Processes that end during the walk
  // and kernel threads (which run no executable) are left out. An error means the walk could
  // not be completed.
  Result<std::optional<ProcessEntry>> next();

 private:
  struct State;
  explicit ProcessSnapshot(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The path of the executable that process `pid` runs, as the kernel resolved it when the
// image was loaded, also while only threads other than its first one run. When the file has
// since been deleted, its former path. A failing read
// gives the OS error text.
Result<std::string> process_image_path(std::uint32_t pid);

}  // namespace kq::platform
