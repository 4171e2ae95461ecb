// The job of a started child: every process the child starts, and every process those start,
// ended together when the owner lets go of the job.
//
// A process group or a session does not hold a process that leaves it with setsid or setpgid.
// The job is therefore a keeper process between the owner and the child: it is a child
// subreaper (PR_SET_CHILD_SUBREAPER), so every orphan below it is handed to it rather than to
// init, and the whole tree stays below the keeper whatever its processes do to their groups and
// sessions. Needing no privileges, this works for any user on any kernel since 3.4, where a
// cgroup of one's own would need a delegated hierarchy.
//
// The keeper and its owner share one connection. The connection closing before the job was
// released, because the owner dropped the job or died, makes the keeper kill every process
// below it and reap them all before it ends. An owner that drops the job, or gives up on a
// release, does not leave the ending to the keeper, which another process may have stopped: it
// first kills every process below the keeper itself, through process handles, so that none of
// them runs on once the drop or the release has returned. A release is the owner's word
// "release", which the keeper answers, and then the owner's word that the answer came in time:
// only that word makes the keeper stop listening and kill nothing, and the connection closing
// before it ends the job as if no release had been asked. A released keeper stays the parent of
// the tree, reaping what ends, until every process below it has ended, and then ends.
//
// The keeper's own children are killed by the kernel when the keeper ends (a parent-death
// signal, set before they run), so a keeper that is itself killed, released or not, takes its
// children with it. Their own children are not covered: they are handed to the next reaper up.
//
// The keeper is forked from its owner and never runs another image, so it keeps nothing of the
// owner's: its standard descriptors are /dev/null and every other descriptor but its end of the
// connection is closed before it forks the child. Locks and leases the owner holds through open
// descriptors are not held by the keeper.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <span>

#include "kq/base/error.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform {

// How long dropping an unreleased job waits for its keeper to reap the job's processes, which
// the drop has killed already, and end. A keeper that takes longer (it is stopped, say) is left
// to finish on its own; the drop never blocks beyond this.
inline constexpr std::chrono::milliseconds kJobEndWait{2000};
// How long a release waits for its keeper's answer, which a living keeper gives at once.
inline constexpr std::chrono::milliseconds kJobReleaseWait{2000};

// What the keeper's forked child runs: async-signal-safe code only, and it never returns.
using JobFirstProcess = void (*)(const void* context);

class ChildJob {
 public:
  struct Started;

  // Forks the keeper, which forks the job's first process and runs `first(context)` in it. The
  // keeper and the first process keep the descriptors in `kept` (the first process must close
  // what it does not need); the keeper closes them once the first process is forked. `null_fd`
  // is a descriptor of /dev/null for the keeper's standard descriptors. Fails with the OS error
  // text of the failing step, here or in the keeper; a keeper that was forked is then ended.
  static Result<Started> start(std::span<const int> kept, int null_fd, JobFirstProcess first,
                               const void* context);

  ChildJob() = default;
  ~ChildJob();
  ChildJob(ChildJob&& other) noexcept;
  ChildJob& operator=(ChildJob&& other) noexcept;
  ChildJob(const ChildJob&) = delete;
  ChildJob& operator=(const ChildJob&) = delete;

  // Lets the job's processes outlive this object and its owner: the keeper kills none of them
  // and ends after the last. Succeeds once the keeper has answered within kJobReleaseWait and
  // has been told that the answer counted. A release word that cannot be sent gives the OS
  // error text, and the job still ends with its drop. A keeper that does not answer in time
  // (it ended or was killed, the connection broke, it is stopped) fails with "process custody
  // unknown", and a counted answer that cannot be told gives the OS error text: either way the
  // release counts on neither side, every process still below the keeper is killed before this
  // returns, and the keeper, whenever it runs, ends the job instead of letting it go. (A keeper
  // that is dying takes the job's first process with it.)
  Status release();

  // Whether the keeper of a job that was not released has ended, which only a kill does: the
  // job then holds nothing, and the keeper's children were killed with it. Never waits.
  bool keeper_ended() const;

 private:
  ChildJob(pid_t keeper, UniqueFd control) : keeper_(keeper), control_(std::move(control)) {}
  // Lets go of the job. Unless it was released, every process below the keeper has been sent
  // SIGKILL by the time this returns, whatever the keeper does, and the keeper is waited for
  // (and reaped) for at most kJobEndWait.
  void close();

  pid_t keeper_ = 0;
  UniqueFd control_;
  bool released_ = false;
};

struct ChildJob::Started {
  ChildJob job;
  std::uint32_t first_pid = 0;
};

}  // namespace kq::platform
