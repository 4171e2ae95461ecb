// Starting a child process that waits at a gate before it runs its image, inside a job (see
// child_job.h) that ends it and everything it starts with its owner.
//
// The image is a file the caller holds open, and that very file runs (fexecve): a file renamed
// over its name since the caller tested it is never run instead. It is tested first
// (runnable_image.h): only a native program runs, and a file that is none, or that execve would
// refuse, fails before any process is made. The child is forked by the job's keeper, and between
// fork and exec it takes only async-signal-safe steps: it resets its signal state, makes a
// process group of its own, puts /dev/null on its standard descriptors, closes every other
// descriptor but the one it is to inherit (and the image's and the working directory's, which
// close on exec), and enters its working directory, also held open. Then it waits on the gate.
// Opening the gate lets it run its image; a gate whose other end closes without opening (its
// owner dropped it or died) makes the child exit without running anything.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kq/base/error.h"
#include "kq/platform/child_job.h"
#include "kq/platform/exec_stop.h"
#include "kq/platform/process_handle.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform {

// Exit status of a child whose gate closed before it was opened.
inline constexpr int kGateClosedExit = 125;
// Exit status of a child whose start failed after the fork (the parent is told why).
inline constexpr int kChildStartFailedExit = 127;

struct ChildSpec {
  int image = -1;                        // the open file to run (above 2, close-on-exec)
  std::vector<std::string> arguments;    // the child's argument vector, its name first
  std::vector<std::string> environment;  // the child's whole environment, "NAME=VALUE" each
  int working_directory = -1;            // the open directory to run in (above 2, close-on-exec)
  int inherited_fd = -1;  // the one descriptor the child keeps under its number (above 2)
};

// This side of the gate on which a started child waits.
class ChildGate {
 public:
  ChildGate() = default;
  explicit ChildGate(UniqueFd fd) : fd_(std::move(fd)) {}

  // Lets the child run its image and waits until it has replaced itself (or failed to): a
  // failing exec in the child gives its OS error text here, as does a failing write. Once this
  // succeeds, the image runs; a binary image can no longer be written by anyone while it does.
  Status open();

  // The same for a child that `stop` watches (see exec_stop.h): once this succeeds, the child
  // has either ended or stopped right after its exec, before the first instruction of its
  // image, and waits there until `stop` releases it. A failing wait gives its OS error text.
  Status open(ExecStop& stop);

 private:
  Status send_go();
  Status read_outcome();

  UniqueFd fd_;
};

struct SuspendedChild {
  std::uint32_t pid = 0;
  ChildJob job;
  ProcessHandle process;
  ChildGate gate;
  // The interpreter the image names, as check_runnable_image read it from the image's
  // descriptor; nothing for a program without one.
  std::optional<std::string> interpreter;
};

// Starts the job and the child of `spec` in it and returns once the child waits at its gate. An
// image that cannot be run fails with the error of check_runnable_image before anything is
// forked. A failure gives the OS error text of the failing step (in this process, in the
// keeper or, before the gate, in the child); a job that was started but not returned has been
// ended.
Result<SuspendedChild> start_suspended_child(const ChildSpec& spec);

}  // namespace kq::platform
