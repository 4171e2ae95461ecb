// An open handle on one process (a pidfd). It keeps naming the process it was opened on even
// after that process ends and its id is given to another, and its tests never wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "kq/base/error.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform {

class ProcessHandle {
 public:
  // Opens process `pid`. Nothing (no error) when no process has that id: it never existed,
  // was reaped, or the id names a thread rather than a process. Any other failure gives the OS
  // error text.
  static Result<std::optional<ProcessHandle>> open(std::uint32_t pid);

  // Whether the process has ended, tested with a zero timeout. A process that has exited but
  // has not been reaped yet (a zombie) has ended. A failing test gives the OS error text.
  Result<bool> has_exited() const;

  // Sends `signal` to the process, and to no other: once it has ended, whatever process has
  // since been given its id is never reached. Sending to a process that has ended does nothing
  // and succeeds; another failure gives the OS error text.
  Status send_signal(int signal) const;

  // Blocks until the process ends, descriptor `other` (unless -1) has something to read or has
  // hung up, or `limit` passes, whichever comes first, and returns without telling which: the
  // caller looks again. A signal or a failing wait ends it early as well. Whether `other` had
  // hung up with nothing to read; it then ends every wait at once, so the caller stops
  // passing it.
  bool wait_for_end_or(int other, std::chrono::milliseconds limit) const;

  std::uint32_t pid() const { return pid_; }

 private:
  ProcessHandle(UniqueFd fd, std::uint32_t pid) : fd_(std::move(fd)), pid_(pid) {}

  UniqueFd fd_;
  std::uint32_t pid_ = 0;
};

}  // namespace kq::platform
