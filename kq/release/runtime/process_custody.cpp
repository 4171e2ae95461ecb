/*
 * Decides whether a recorded process still runs from its id and creation time together, because an
 * id alone can be reused. Lookup errors are passed on, so an unknown state does not count as gone.
 */
#include "kq/release/runtime/process_custody.h"

namespace kq::release::runtime {

Result<ProcessPresence> find_live_process(const ProcessIdentity& identity) {
  if (identity.pid == 0 || identity.created == 0) return fail("process identity shape");

  auto opened = platform::ProcessHandle::open(identity.pid);
  if (!opened) return fail("process custody unknown");
  if (!opened->has_value()) return Gone{};
  platform::ProcessHandle process = std::move(**opened);

  // Read only after the handle is open: a match then means that the handle refers to this very
  // process and not to a later one under the same id.
  auto created = platform::process_creation_time(identity.pid);
  if (!created) {
    // The id may have been reaped since it was opened; the handle still knows.
    auto exited = process.has_exited();
    if (exited && *exited) return Gone{};
    return fail(std::move(created).error());
  }
  // A different process now holds the id.
  if (*created != identity.created) return Gone{};

  // A process that has exited but is not yet reaped can still match.
  auto exited = process.has_exited();
  if (!exited) return fail("process custody unknown");
  if (*exited) return Gone{};
  return Live{identity, std::move(process)};
}

Status ensure_prior_process_gone(const ProcessIdentity& identity) {
  const ProcessPresence presence = KQ_TRY(find_live_process(identity));
  if (std::holds_alternative<Live>(presence)) return fail("exact prior process is still live");
  return ok();
}

}  // namespace kq::release::runtime
