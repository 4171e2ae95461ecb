/*
 * Takes a verified package from a reserved stage to the active release, writing each step to the
 * installation state. stage_download records a work item with a random stage name;
 * move_staged_work later repeats the target checks, has record_move_intent write down the coming
 * move, moves the directory and makes the release active. Every state change copies the current
 * selection, edits the copy and passes it to replace_installation_state.
 */
#include "kq/release/installation/work.h"

#include "kq/base/hex.h"
#include "kq/release/channel/qualification_hooks.h"
#include "kq/release/installation/identifier.h"
#include "kq/release/installation/installation_tree.h"
#include "kq/release/package/release_tree.h"
#include "kq/release/trust/target_receipts.h"

namespace kq::release::installation {

namespace {

bool same_realm(const Realm& realm, const Manifest& manifest) {
  return realm.world == manifest.world && realm.realm_namespace == manifest.realm_namespace;
}

}  // namespace

// The byte count and receipt come from the caller because they belong to the authorized target;
// the rest is derived from the package. Digests are stored as lower-case hex, the form they are
// compared in elsewhere.
Result<Release> release_of(const package::VerifiedPackage& package, std::uint64_t bytes,
                           TargetReceipt receipt) {
  Release r;
  r.sequence = package.manifest.sequence;
  r.label = package.manifest.label;
  r.artifact_sha256 = hex_lower(package.sha256);
  r.artifact_bytes = bytes;
  r.manifest_sha256 = KQ_TRY(manifest_sha256_text(package.manifest));
  r.manifest = package.manifest;
  r.target_receipt = std::move(receipt);
  return r;
}

Status mutation_cut(const Installation& installation, std::string_view cut) {
  const Selection& s = installation.selection;
  // Uses the work's id while there is work and the installation's id otherwise. Callers reach this
  // after replacing the state, so an error returned here leaves that new state recorded.
  return qualification_cut(cut, s.work ? s.work->id : s.installation_id);
}

// Reserves a stage for the seed package and returns its path without creating the directory. The
// name is in the state before anything is put there.
Result<fs::path> stage_download(Installation& installation, const package::VerifiedPackage& package,
                                const trust::TargetAuthorization& authorization,
                                WorkSource source) {
  if (installation.poisoned) return fail("installation requires reopen");
  TargetReceipt receipt = KQ_TRY(trust::check_target_owner(installation.trust, authorization));
  const trust::LiveTarget target = KQ_TRY(trust::check_authorization_live(authorization));
  // The package must be the very target that was authorized, by digest, size and name.
  if (package.sha256 != target.sha256 || package.bytes != target.bytes ||
      target.target != installation.channel.target) {
    return fail("stage target changed");
  }
  const Selection& s = installation.selection;
  // Staging is accepted for the seed package alone, and just while there is neither work in
  // progress nor an active release.
  if (s.work || s.active || source != WorkSource::seed ||
      package.path.lexically_normal() != (installation.root / kSeedPackage).lexically_normal()) {
    return fail("seed stage ownership");
  }
  std::string id = KQ_TRY(new_random_identifier());
  std::string stage = KQ_TRY(new_random_identifier());
  const fs::path stage_dir = stage_directory(installation.root, stage);
  if (KQ_TRY(entry_exists(stage_dir))) return fail("stage already exists");

  Work work;
  work.id = std::move(id);
  work.target = target.target;
  work.sha256 = hex_lower(package.sha256);
  work.bytes = target.bytes;
  work.source = source;
  work.verified = KQ_TRY(release_of(package, target.bytes, std::move(receipt)));
  work.stage = std::move(stage);
  // Stays false until record_move_intent announces the release directory.
  work.destination = false;
  work.phase = WorkPhase::staging;
  Selection next = s;
  next.work = std::move(work);
  KQ_TRY(replace_installation_state(installation, std::move(next)));
  KQ_TRY(mutation_cut(installation, "stage_reserved"));
  return stage_dir;
}

// Requires the work that stage_download recorded: still in the staging phase, with the same stage,
// digest and manifest. A failed check changes nothing.
Status record_move_intent(Installation& installation, const package::VerifiedPackage& package,
                          const fs::path& stage) {
  const Selection& s = installation.selection;
  if (!s.work) return fail("admission work absent");
  const Work& w = *s.work;
  if (w.phase != WorkPhase::staging || !w.stage ||
      stage_directory(installation.root, *w.stage).lexically_normal() != stage.lexically_normal() ||
      w.sha256 != hex_lower(package.sha256) || !w.verified ||
      !(w.verified->manifest == package.manifest)) {
    return fail("admission work differs");
  }
  const fs::path destination = *release_destination(installation.root, w);
  // Checked before the intent is recorded, so the state does not claim a directory that was
  // already there.
  if (KQ_TRY(entry_exists(destination))) return fail("unrelated destination already exists");
  Selection next = s;
  next.work->destination = true;
  next.work->phase = WorkPhase::moving;
  // `s` and `w` refer into the selection being replaced here, so neither is read after this call.
  KQ_TRY(replace_installation_state(installation, std::move(next)));
  KQ_TRY(mutation_cut(installation, "move_intent"));
  return ok();
}

Result<Release> move_staged_work(Installation& installation, const package::VerifiedPackage& package,
                                 const fs::path& stage,
                                 const trust::TargetAuthorization& authorization) {
  if (installation.poisoned) return fail("installation requires reopen");
  if (installation.selection.transition) return fail("activation in progress");
  const trust::LiveTarget target = KQ_TRY(trust::check_authorization_live(authorization));
  if (package.sha256 != target.sha256 || package.bytes != target.bytes ||
      target.target != installation.channel.target) {
    return fail("admission target changed");
  }
  TargetReceipt receipt = KQ_TRY(trust::check_target_owner(installation.trust, authorization));
  const Manifest& manifest = package.manifest;
  KQ_TRY(check_package_manifest(manifest, installation.channel, installation.bootstrap_root));
  const Realm realm{manifest.world, manifest.realm_namespace};
  // The realm is unset until a first release is admitted; from then on, a package must match both
  // its world and its namespace.
  if (installation.selection.realm && !same_realm(*installation.selection.realm, manifest)) {
    return fail("candidate changes installation realm");
  }
  const Floor& floor = installation.selection.release_floor;
  // With a floor at sequence 7 and digest A, sequence 6 is refused, and so is 7 with digest B.
  // Sequence 7 with digest A and sequence 8 both pass.
  if (manifest.sequence < floor.sequence ||
      (manifest.sequence == floor.sequence && hex_lower(package.sha256) != floor.sha256)) {
    return fail("release sequence rollback or equivocation");
  }
  // The stage must be a direct child of the staging directory. The comparison is on normalized
  // path text and follows no links.
  if (!stage.has_parent_path() ||
      stage.parent_path().lexically_normal() !=
          (installation.root / kStagingDirectory).lexically_normal()) {
    return fail("owned stage required");
  }
  KQ_TRY(package::verify_release_tree(stage, manifest));

  Release release = KQ_TRY(release_of(package, target.bytes, std::move(receipt)));
  const fs::path destination = release_directory(installation.root, release);
  // Recorded before the move: a stop between the two leaves a work item in the moving phase that
  // accounts for the directory at either place.
  KQ_TRY(record_move_intent(installation, package, stage));
  KQ_TRY(move_stage_directory(stage, destination));
  KQ_TRY(mutation_cut(installation, "work_moved"));
  // Checked again at its final place, before the state names it active. On failure the work stays
  // recorded as moving.
  KQ_TRY(package::verify_release_tree(destination, manifest));

  // Copied afresh because record_move_intent has replaced the selection since the start.
  Selection next = installation.selection;
  next.work.reset();
  next.realm = realm;
  // Cannot lower the floor, since the check above refused smaller sequences.
  next.release_floor = Floor{release.sequence, release.artifact_sha256};
  next.active = release;
  // One replacement clears the work, raises the floor and sets the active release, so no recorded
  // state holds just part of that change.
  KQ_TRY(replace_installation_state(installation, std::move(next)));
  return release;
}

}  // namespace kq::release::installation
