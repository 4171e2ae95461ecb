// Stopping a started child right after its exec, before the first instruction of its new image.
//
// Once an exec has succeeded, the kernel refuses every new writer of the image that runs, and it
// refused the exec itself while any writable descriptor or mapping of that file existed. The
// bytes of a binary image that has been exec'd can therefore no longer change: a proof of them
// made then holds for as long as it runs. Stopped at that moment, the child has the image's
// bytes fixed and has run none of them, so they can be proven before anything of them runs.
//
// The stop is the kernel's exec event for a traced process: this process traces the child
// (ptrace, seized without stopping it) while it waits at its gate, and the kernel stops it at
// the end of a successful exec. The child keeps its id and its creation time across the exec, so
// its identity is the one recorded before. Tracing is asked for the child only, it needs no
// privilege for a descendant, and it ends the child if this process ends while it still holds
// it (PTRACE_O_EXITKILL). A system may refuse it: watch then says so, and the caller goes on
// without the stop.
//
// The kernel's answer alone does not tell that refusal: a child that another process traces
// already, one that seized it at its gate first, is refused with the EPERM of a ptrace policy
// or a seccomp filter. Nor does what is seen of the child, or of any other process, since
// another process may change it: a tracer may let go of the child before this process looks,
// one in an outer PID namespace has no id in this one and shows as nobody, and one that may
// trace the user's processes may seize any child of this one, a child forked to ask the system
// again too. So the refusal is taken for the system's only on what no other process changes:
// an error that no tracer causes (EACCES from a security module, ENOSYS from a sandbox without
// the call), or an EPERM that this thread's own state explains: a seccomp filter on its calls
// that refuses the attach itself, or Yama's ptrace_scope read at that moment, 3 (nobody may
// trace) or 2 without CAP_SYS_PTRACE among this thread's effective capabilities (scope 1 lets
// a process trace its descendants, which the child is). The filter is asked with the same
// attach of an id that no process holds: it judges the call before the kernel looks for its
// target, which finds none and answers ESRCH; only an answer of EPERM again is the filter's
// refusal. A filter that lets tracing through, as most do, or refuses it for some targets only,
// explains nothing. Any other EPERM leaves the child to whoever holds it, seen or not: it is
// not this process's to watch, and must never run. So does a refusal, of any kind, of a child
// that is seen to be traced by another process, but for one: the tracer of this very thread
// (strace -f, a debugger of the whole process tree), which follows every process this one
// starts, so that tracing is refused here as anywhere it runs.
//
// The decision has its limit: a process that may trace the user's processes may change any of
// them, this one included, its state and what it decides; the stop guards against the writers
// of the launcher's file, not against such a process. Nor, where tracing is refused and the
// child runs without the stop, is code that a tracer puts into it caught: only the bytes of the
// file are proven.
//
// Tracing belongs to one thread: watch, wait_for_exec and release must be called on the thread
// that called watch. The child's real parent stays its parent and reaps it; a child that ends
// while traced is seen here first, and is waited for here so that its parent can reap it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "kq/base/error.h"

namespace kq::platform {

class ExecStop {
 public:
  // Starts tracing process `pid`, a descendant of this process that has not run its image yet,
  // so that its next successful exec stops it. Nothing (no error) when the system refuses this
  // process the tracing of its child, as this process's own state or the error tells (see
  // above), or when the tracer of this thread holds the child. "child traced by another
  // process" for any other refused attach: another process traces the child, or may, unseen;
  // the caller must end it without letting it run. A failure to read who traces the child or
  // what refuses the tracing gives the OS error text, as does any other failure of the attach.
  static Result<std::optional<ExecStop>> watch(std::uint32_t pid);

  // What wait_for_exec found.
  enum class Exec {
    stopped,  // the exec succeeded, and the child waits before the first instruction of its image
    ended,    // the child ended before an exec succeeded (killed, or it exited); nothing is held
  };

  // Waits until the child stops after a successful exec or ends, passing on every signal the
  // child receives meanwhile (a signal that stops it keeps it stopped until it is continued).
  // A failing wait gives the OS error text, and the child stays held.
  Result<Exec> wait_for_exec();

  // Lets a child stopped at its exec run on, untraced. A child that ended meanwhile (it was
  // killed while stopped) is waited for, and this succeeds: nothing of it runs. A failing call
  // gives the OS error text, and the child stays held.
  Status release();

  ExecStop() = default;
  // A child still held is ended (SIGKILL) and waited for, so that it runs nothing more and its
  // parent can reap it.
  ~ExecStop();
  ExecStop(ExecStop&& other) noexcept;
  ExecStop& operator=(ExecStop&& other) noexcept;
  ExecStop(const ExecStop&) = delete;
  ExecStop& operator=(const ExecStop&) = delete;

 private:
  explicit ExecStop(pid_t pid) : pid_(pid) {}
  void end_held();

  pid_t pid_ = 0;         // the traced child; 0 once nothing is held
  bool at_exec_ = false;  // stopped right after its exec
};

}  // namespace kq::platform
