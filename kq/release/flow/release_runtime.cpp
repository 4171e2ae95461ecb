/*
 * Brings an installation from the state the last run left to a started launcher.
 * run_release_runtime takes the install mutex, creates and seeds an installation if there is none,
 * settles a recorded hand-off, and then launches the active release. The functions that change the
 * selection verify the release they are about to make active, edit a copy of the selection and
 * write it last, so a check that fails returns before the new selection is recorded.
 */
#include "kq/release/flow/release_runtime.h"

#include <sys/stat.h>

#include "kq/platform/ordinary_file.h"
#include "kq/release/channel/qualification_hooks.h"
#include "kq/release/flow/launcher_start.h"
#include "kq/release/flow/seed_admission.h"
#include "kq/release/installation/cleanup_checks.h"
#include "kq/release/installation/failed_creation.h"
#include "kq/release/installation/identifier.h"
#include "kq/release/installation/retirement.h"
#include "kq/release/package/compatibility.h"
#include "kq/release/runtime/install_mutex.h"
#include "kq/release/runtime/process_custody.h"
#include "kq/release/runtime/process_guards.h"

namespace kq::release::flow {
namespace {

using installation::Installation;

// Whether the file system reports the entry at all (following links).
bool entry_reported(const std::filesystem::path& path) {
  // Every stat failure gives false, so a dangling link counts as not reported, just like a missing
  // entry.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Status check_compatible(const std::filesystem::path& release_dir, const Release& release) {
  return package::check_realm_compatibility(release_dir, release.manifest);
}

}  // namespace

// The seed directory and each seed file are checked before anything is created, so a missing one
// fails with no installation begun. The hook gate is evaluated here too, for callers that do not
// come through run_release_runtime.
Status install_seed(const std::filesystem::path& install_root, ByteView bootstrap_root,
                    ByteView channel_json) {
  const std::filesystem::path seed = install_root / "seed";
  KQ_TRY(platform::require_ordinary_path(seed, true));
  for (std::string_view file : kSeedFiles) KQ_TRY(platform::require_ordinary_path(seed / file, false));
  enable_test_hooks(channel_json);
  Installation created =
      KQ_TRY(installation::create_installation(install_root, bootstrap_root, channel_json));
  return admit_seed(created);
}

// Ends the recorded hand-off by going back to the release before the candidate. While the phase is
// waiting_parent the candidate is still only prepared, so the active release is kept; afterwards
// the candidate is active and the previous one is taken. With A handing over to B, active A and
// prepared B, or active B and previous A, both end as active A, previous B.
Status record_startup_failure(Installation& installation, std::string_view attempt,
                              FailureReason reason) {
  const Selection& current = installation.selection;
  if (!current.transition) return fail("failure handoff absent");
  const Handoff transition = *current.transition;
  if (transition.attempt != attempt) return fail("failure attempt");
  KQ_TRY(ensure_transition_processes_gone(transition, KQ_TRY(runtime::current_process_identity())));
  const bool waiting = transition.phase == HandoffPhase::waiting_parent;
  const std::optional<Release>& fallback = waiting ? current.active : current.previous;
  if (!fallback) return fail("no registered previous release");
  const Release chosen = *fallback;
  const std::filesystem::path dir = KQ_TRY(installation::verify_selected_release(installation, chosen));
  KQ_TRY(check_compatible(dir, chosen));
  Selection next = installation.selection;
  next.previous = waiting ? next.prepared : next.active;
  next.active = chosen;
  next.prepared = std::nullopt;
  next.transition = std::nullopt;
  // The failure names the candidate that was given up, not the release chosen to replace it.
  next.last_failure = LastFailure{.attempt = std::string(attempt),
                                  .artifact_sha256 = transition.to_artifact,
                                  .reason = reason};
  // Comes before the write: if it fails, this function returns with the hand-off not yet cleared
  // by its own write, so recovery can be asked for again.
  KQ_TRY(drain_pending_retirement(installation, next));
  return installation::write_installation_state(installation, std::move(next));
}

// Recovery when no hand-off is recorded: active and previous change places. Active B with previous
// A becomes active A with previous B, so a second call would swap them back.
Status fall_back_to_previous(Installation& installation) {
  KQ_TRY(runtime::guard_uninstall_processes());
  const Selection& current = installation.selection;
  if (!current.active) return fail("active release absent");
  if (!current.previous) return fail("no registered previous release");
  const Release old_active = *current.active;
  const Release previous = *current.previous;
  const std::filesystem::path dir = KQ_TRY(installation::verify_selected_release(installation, previous));
  KQ_TRY(check_compatible(dir, previous));
  Selection next = installation.selection;
  next.active = previous;
  next.previous = old_active;
  next.prepared = std::nullopt;
  next.transition = std::nullopt;
  // A failure already recorded for the release being left keeps its attempt and reason. Otherwise
  // a new one is made, with a random attempt because there is no hand-off to take it from.
  if (!next.last_failure || next.last_failure->artifact_sha256 != old_active.artifact_sha256) {
    next.last_failure = LastFailure{.attempt = KQ_TRY(installation::new_random_identifier()),
                                    .artifact_sha256 = old_active.artifact_sha256,
                                    .reason = FailureReason::startup_refused};
  }
  return installation::write_installation_state(installation, std::move(next));
}

// Takes the installation by value and hands it back updated, so the caller must go on with the
// result. A hand-off past waiting_parent is refused, so it cannot be completed twice.
Result<Installation> complete_handoff(Installation installation, std::string_view attempt) {
  const Selection& current = installation.selection;
  if (!current.transition) return fail("handoff absent");
  const Handoff transition = *current.transition;
  if (transition.attempt != attempt || transition.phase != HandoffPhase::waiting_parent) {
    return fail("handoff phase");
  }
  KQ_TRY(runtime::ensure_prior_process_gone(transition.parent));
  // The recorded child may be this very process, which cannot be required to be gone.
  if (transition.child && !(*transition.child == KQ_TRY(runtime::current_process_identity()))) {
    KQ_TRY(runtime::ensure_prior_process_gone(*transition.child));
  }
  if (!current.active) return fail("active release absent");
  if (!current.prepared) return fail("prepared release absent");
  const Release active = *current.active;
  const Release prepared = *current.prepared;
  if (active.artifact_sha256 != transition.from_artifact ||
      prepared.artifact_sha256 != transition.to_artifact) {
    return fail("handoff release identity");
  }
  // The outgoing release is verified as well, because it becomes the previous one that a later
  // recovery falls back to.
  KQ_TRY(installation::verify_selected_release(installation, active));
  const std::filesystem::path dir = KQ_TRY(installation::verify_selected_release(installation, prepared));
  // The helper that prepared the release may not have judged its launcher: one that could never
  // start is refused here, while the release before it is still active, and the recovery
  // request falls back from the waiting hand-off as from any other refused one.
  KQ_TRY(check_launcher_program(installation.root, dir, prepared));
  KQ_TRY(check_compatible(dir, prepared));
  Selection next = installation.selection;
  next.active = prepared;
  next.previous = active;
  // From this phase on, record_startup_failure falls back to the previous release instead of the
  // active one, so phase and releases must change in the same write.
  next.transition->phase = HandoffPhase::pending_launch;
  next.transition->child = std::nullopt;
  KQ_TRY(drain_pending_retirement(installation, next));
  KQ_TRY(installation::write_installation_state(installation, std::move(next)));
  // A run that stops here has already recorded pending_launch; the next one goes through
  // confirm_candidate instead of repeating the switch.
  KQ_TRY(qualification_cut("candidate_selected", transition.attempt));
  return installation;
}

// Changes nothing: complete_handoff already made the candidate active, so its files and
// compatibility are only checked again before another launch.
Status confirm_candidate(Installation& installation) {
  if (!installation.selection.active) return fail("selected candidate absent");
  const Release active = *installation.selection.active;
  const std::filesystem::path dir = KQ_TRY(installation::verify_selected_release(installation, active));
  return check_compatible(dir, active);
}

Status launch_active_release(Installation installation, const std::optional<std::string>& drive,
                             const std::filesystem::path& install_root, ByteView bootstrap_root,
                             ByteView channel_json) {
  std::optional<Installation> open(std::move(installation));
  // An installation can exist without an active release, for example when install_seed created it
  // but admission then failed, so admission is tried again.
  if (!open->selection.active) {
    KQ_TRY(admit_seed(*open));
  } else if (!installation::complete_pending_cleanup(*open)) {
    // The pending work stays recorded for a later run; this one goes on from a fresh handle.
    open.reset();
    open.emplace(KQ_TRY(installation::open_installation(install_root, bootstrap_root, channel_json)));
  }
  const ReadinessOutcome outcome = KQ_TRY(start_launcher(std::move(*open), drive));
  switch (outcome) {
    case ReadinessOutcome::Ready:
      return ok();
    case ReadinessOutcome::ExitedEarly:
      return fail("launcher exited before readiness; use startup recovery");
    case ReadinessOutcome::Unconfirmed:
      return fail("launcher readiness unknown; exact child remains owned and live");
  }
  // Each named outcome returns above, so only a value outside the enumeration gets here, and it is
  // treated as unconfirmed.
  return fail("launcher readiness unknown; exact child remains owned and live");
}

Status run_release_runtime(const std::optional<std::string>& drive,
                           const std::filesystem::path& install_root, ByteView bootstrap_root,
                           ByteView channel_json, bool recover_previous) {
  enable_test_hooks(channel_json);
  // Held until this function returns, so it covers the repair of the state as well as the launch
  // and its wait for readiness.
  const runtime::InstallationMutex owned = KQ_TRY(runtime::acquire_install_mutex(install_root));
  // A creation that failed before its first whole record leaves a state/ that no run could
  // open; it is no installation, so it is removed and this run creates the installation again.
  bool first_run = !entry_reported(install_root / "state");
  if (!first_run) first_run = KQ_TRY(installation::discard_failed_creation(install_root));
  if (first_run) KQ_TRY(install_seed(install_root, bootstrap_root, channel_json));
  Installation open =
      KQ_TRY(installation::open_installation(install_root, bootstrap_root, channel_json));
  if (!open.selection.transition) {
    if (recover_previous) KQ_TRY(fall_back_to_previous(open));
    return launch_active_release(std::move(open), drive, install_root, bootstrap_root, channel_json);
  }
  const Handoff transition = *open.selection.transition;
  KQ_TRY(ensure_transition_processes_gone(transition, KQ_TRY(runtime::current_process_identity())));
  if (recover_previous) {
    KQ_TRY(record_startup_failure(open, transition.attempt, FailureReason::startup_exited));
  } else if (transition.phase == HandoffPhase::waiting_parent) {
    open = KQ_TRY(complete_handoff(std::move(open), transition.attempt));
  } else if (transition.from_artifact != transition.to_artifact) {
    KQ_TRY(confirm_candidate(open));
  }
  return launch_active_release(std::move(open), drive, install_root, bootstrap_root, channel_json);
}

}  // namespace kq::release::flow
