// Starting the one kind of child the bootstrap has, the release's launcher: suspended until it
// is resumed, in a job (platform/child_job.h) that ends it and everything it starts unless
// released, with only whitelisted environment variables, and with one inherited pipe for its
// readiness message.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kq/base/error.h"
#include "kq/platform/child_process.h"
#include "kq/platform/process_handle.h"
#include "kq/platform/process_identity.h"
#include "kq/platform/unique_fd.h"

namespace kq::release::runtime {

// Extra variables for the child: names compared bytewise, inserting a present name replaces it.
using ChildEnvironment = std::map<std::string, std::string>;

// The variable that carries the number of the child's inherited pipe descriptor.
inline constexpr std::string_view kReadyHandleVariable = "VELQUOR_RELEASE_READY_HANDLE";
// The child's search path: the system directories, never this process's own PATH.
inline constexpr std::string_view kChildPath = "/usr/bin:/bin";
// The variables that pass from this process to the child, names matched exactly: the home
// directory, the directory for temporary files, the per-user data, configuration, cache and
// state directories, and what a desktop program needs to open a window.
inline constexpr std::string_view kWhitelistedVariables[] = {
    "HOME",           "TMPDIR",  "XDG_DATA_HOME",   "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
    "XDG_STATE_HOME", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};

// A started child, owned by the caller. Dropping it closes, in this order, the process handle,
// the gate (so a child never resumed exits without running), the readiness pipe, the image and
// the job, which ends the child and every process below it unless the job was released.
struct SpawnedChild {
  platform::ProcessIdentity identity;
  platform::ChildJob job;
  // The executable, held open from its ordinary-file test: the very file the child runs,
  // whatever is renamed over its name, so its bytes can be proven on this descriptor.
  platform::UniqueFd image;
  platform::UniqueFd ready_pipe;  // read end of the readiness pipe
  platform::ChildGate gate;       // holds the child before it runs its image
  platform::ProcessHandle process;
  // The interpreter the image names (its PT_INTERP), as the spawn's test of the image read it
  // through `image`; nothing for a program without one.
  std::optional<std::string> interpreter;
  bool resumed = false;
};

// The child's whole environment as "NAME=VALUE" entries in ascending bytewise order of names:
// the whitelisted variables found in `process_environment` (the first entry of a name counts;
// values that are not UTF-8 left out), PATH as kChildPath, every entry of `extra`, and
// kReadyHandleVariable with `ready_handle` in decimal. A name holding "=" or NUL, or a value
// holding NUL, fails with "child environment grammar".
Result<std::vector<std::string>> child_environment(std::span<const std::string> process_environment,
                                                   const ChildEnvironment& extra, int ready_handle);

// Starts `executable` with `arguments` (passed after its own path, each unchanged) and the
// environment above built from this process's environment, suspended inside its job, with its
// working directory the executable's parent (a relative path names the file as seen from this
// process's working directory). The executable must be an ordinary file (the errors of
// require_ordinary_path pass through) and a native program that execve can run, never a script
// (the error of platform::check_runnable_image passes through, before any process is made:
// "Exec format error (os error 8)" for a file that is no native program). The file that
// passed those tests is the one the child runs (see SpawnedChild::image), and the directory
// that held it is the one it runs in, whatever is renamed over either name since. Texts:
// "executable path" (not UTF-8), "process argument NUL", "executable parent", "child environment
// grammar", and OS error texts. No failure leaves a child behind.
Result<SpawnedChild> spawn_child(const std::string& executable,
                                 std::span<const std::string> arguments,
                                 const ChildEnvironment& extra);

// Success while the child's job holds it. "process custody unknown" once the job's keeper has
// ended before the job was released (it was killed): the child was killed with it, and what
// the child started is held by nothing. Never waits.
Status ensure_child_held(const SpawnedChild& child);

// A proof of the child's image (SpawnedChild::image) made once its bytes can no longer change:
// success lets the child run on, an error ends the start with that error.
using ImageProof = std::function<Status()>;

// Lets the child run; "child already resumed" the second time, "process custody unknown" when
// the job no longer holds it. A child whose image fails to run all the same gives the OS error
// text. On success the child runs `image`; a binary image cannot be written while it runs.
//
// The child is stopped right after its exec, before the first instruction of its image, where
// this system lets this process trace its child (platform/exec_stop.h). There, given a `root`
// (the installation's), every file the kernel has mapped into the child must be its image or
// lie outside that root (platform::check_mapped_files, whose texts pass through, "program
// interpreter inside the installation" for an interpreter below the root, whatever its name);
// then `prove` (when given) runs. The image runs only once both have succeeded, and a failure
// ends the child before any of it has run. Where tracing is refused, the child runs as soon as
// its exec has happened and `prove` runs just after that, while the image may already run; its
// interpreter is then judged only by what the caller checked before the start (the mappings of
// a running child are no longer the exec's alone). A failing proof then leaves the child to
// its job, which ends it when the SpawnedChild is dropped. A child that another process traces
// already (one that is not the tracer of this process too), or whose attach is refused with an
// EPERM that nothing of this process's own state explains, fails with "child traced by another
// process" before its gate opens: none of its image runs, and the drop of the SpawnedChild ends
// it. A traced child that ended before its exec ran nothing and is not proven. Tracing belongs
// to the calling thread, which resume_child lets go of before it returns.
Status resume_child(SpawnedChild& child, const ImageProof& prove = {},
                    const std::filesystem::path& root = {});

// Lifts the job's kill-on-close, so that the child and what it starts outlive the SpawnedChild
// and this process; "process custody unknown" when the job no longer holds the child or its
// keeper does not answer that it took the release (it is being killed, and takes the child
// with it), and the OS error text when the job cannot be told.
Status release_child_job(SpawnedChild& child);

// `argument` quoted so that a command-line parser of the usual backslash rules gives it back
// unchanged: in double quotes, with backslashes doubled before a double quote (which is then
// escaped) and at the end. "process argument NUL" when it holds a NUL character.
Result<std::string> quote_argument(std::string_view argument);

}  // namespace kq::release::runtime
