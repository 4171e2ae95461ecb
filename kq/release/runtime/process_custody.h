// Which processes are this installation's business, and whether they still run: exact process
// identities and their liveness, tested without ever waiting for a process.
#pragma once

#include <variant>

#include "kq/base/error.h"
#include "kq/platform/process_handle.h"
#include "kq/platform/process_identity.h"

namespace kq::release::runtime {

using platform::current_process_identity;
using platform::ProcessIdentity;
using platform::process_identity_of;

// No process with the exact identity runs: no process has the id, the process under the id was
// created at another time, or it has exited (also when nobody has reaped it yet).
struct Gone {};

// The exact process runs; the open handle is the caller's.
struct Live {
  ProcessIdentity identity;
  platform::ProcessHandle process;
};

using ProcessPresence = std::variant<Gone, Live>;

// Whether the process of `identity` runs. Fails with "process identity shape" for a zero pid or
// creation time, with "process custody unknown" when the process cannot be opened for another
// reason than being gone or its zero-timeout test fails, and with the OS error text when its
// creation time cannot be read while it runs.
Result<ProcessPresence> find_live_process(const ProcessIdentity& identity);

// Success when the process of `identity` is gone; "exact prior process is still live" when it
// runs; the error of find_live_process otherwise.
Status ensure_prior_process_gone(const ProcessIdentity& identity);

}  // namespace kq::release::runtime
