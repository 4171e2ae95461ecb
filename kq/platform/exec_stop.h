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
// it (PTRACE_O_EXITKILL). A system may refuse it (a ptrace policy such as Yama's, a security
// module, a seccomp filter, a sandbox or container without the call): watch then says so, and
// the caller goes on without the stop.
//
// The kernel's answer alone does not tell that refusal: a child that another process traces
// already, one that seized it at its gate first, is refused with the same EPERM. So a refused
// attach is followed by a look at who traces the child, which only the kernel writes. Another
// process, and the child is not this process's to watch, so it must never run. The one tracer
// that may hold it is the one that traces this thread as well (strace -f, a debugger of the
// whole process tree): it follows every process this one starts, and tracing is then refused
// here as it would be anywhere it runs. Nobody: then the system is asked once more, through a
// child forked for the question and ended at once, since a tracer that seized the child and let
// go again (or one in an outer PID namespace, which has no id in this one) also leaves nobody
// to see. Only where that probe is refused too was the refusal the system's.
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
  // process the tracing of its child (EPERM, EACCES or ENOSYS) and nobody traces the child but,
  // perhaps, the tracer of this thread. "child traced by another process" when another process
  // traces it, or traced it when the attach was refused and has let go since (nobody traces it,
  // yet a child forked for the asking may be traced): the caller must end it without letting
  // it run. A failure to read who traces it gives the OS error text, as does any other failure
  // of the attach or of the fork that asks.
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
