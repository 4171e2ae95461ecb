// Starting a child process that waits at a gate before it runs its image, in a process group of
// its own that ends with its owner.
//
// The child is forked, and between fork and execve it takes only async-signal-safe steps: it
// resets its signal state, makes a process group of its own, puts /dev/null on its standard
// descriptors, closes every other descriptor but the one it is to inherit, and enters its
// working directory. Then it waits on the gate. Opening the gate lets it run its image; a gate
// whose other end closes without opening (its owner dropped it or died) makes the child exit
// without running anything.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kq/base/error.h"
#include "kq/platform/process_handle.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform {

// Exit status of a child whose gate closed before it was opened.
inline constexpr int kGateClosedExit = 125;
// Exit status of a child whose start failed after the fork (the parent is told why).
inline constexpr int kChildStartFailedExit = 127;

struct ChildSpec {
  std::string executable;                // the image to run
  std::vector<std::string> arguments;    // the child's argument vector, its name first
  std::vector<std::string> environment;  // the child's whole environment, "NAME=VALUE" each
  std::string working_directory;
  int inherited_fd = -1;  // the one descriptor the child keeps under its number (above 2)
};

// The process group of a started child, ended with SIGKILL and its leader reaped when this is
// dropped, unless released first. A released child keeps running; it is reaped here only if it
// has already ended.
class ChildJob {
 public:
  ChildJob() = default;
  explicit ChildJob(pid_t leader) : leader_(leader) {}
  ~ChildJob();
  ChildJob(ChildJob&& other) noexcept;
  ChildJob& operator=(ChildJob&& other) noexcept;
  ChildJob(const ChildJob&) = delete;
  ChildJob& operator=(const ChildJob&) = delete;

  // Lets the child outlive this object.
  void release() { kill_on_close_ = false; }

 private:
  void close();

  pid_t leader_ = 0;
  bool kill_on_close_ = true;
};

// This side of the gate on which a started child waits.
class ChildGate {
 public:
  ChildGate() = default;
  explicit ChildGate(UniqueFd fd) : fd_(std::move(fd)) {}

  // Lets the child run its image and waits until it has replaced itself (or failed to): a
  // failing execve in the child gives its OS error text here, as does a failing write.
  Status open();

 private:
  UniqueFd fd_;
};

struct SuspendedChild {
  std::uint32_t pid = 0;
  ChildJob job;
  ProcessHandle process;
  ChildGate gate;
};

// Forks the child of `spec` and returns once it waits at its gate. A failure gives the OS error
// text of the failing step (in this process or, before the gate, in the child); a child that
// was forked but not returned has been ended and reaped.
Result<SuspendedChild> start_suspended_child(const ChildSpec& spec);

}  // namespace kq::platform
