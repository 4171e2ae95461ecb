#include "tools/update-helper/staged_update.h"

#include <optional>

#include "kq/platform/clock.h"
#include "kq/release/installation/identifier.h"
#include "kq/release/installation/installation.h"
#include "kq/release/installation/installation_tree.h"
#include "kq/release/installation/plan_deletion.h"
#include "kq/release/installation/work.h"
#include "kq/release/package/launcher_image.h"
#include "kq/release/package/package_extraction.h"
#include "kq/release/package/package_frame.h"
#include "kq/release/package/release_tree.h"
#include "kq/release/runtime/install_mutex.h"
#include "kq/release/runtime/process_custody.h"
#include "kq/release/trust/target_receipts.h"
#include "kq/release/trust/trust_attempt.h"
#include "tools/update-helper/helper_work.h"

namespace kq::update_helper {

namespace {

namespace fs = std::filesystem;
using namespace kq::release;
using installation::Installation;

// Every step from the recorded download to the recorded prepared release. A failure leaves the
// work `work` as far as it got, for the caller to undo.
Result<std::string> stage_recorded(Installation& open, const package::VerifiedPackage& package,
                                   const trust::TargetAuthorization& authorization,
                                   const Release& release, const Work& work) {
  const fs::path& root = open.root;
  Selection downloading = open.selection;
  downloading.work = work;
  KQ_TRY(publish_checked(open, std::move(downloading)));
  // The recorded work names this copy of the package: whoever undoes the work proves a partly
  // extracted stage against it before deleting anything of it.
  const Digest cached =
      KQ_TRY(write_cache_file(root, work.sha256, package.file.get(), package.bytes));
  if (cached != package.sha256) return fail("package changed while it was cached");

  const std::string stage = KQ_TRY(installation::new_random_identifier());
  const fs::path stage_dir = installation::stage_directory(root, stage);
  if (KQ_TRY(installation::entry_exists(stage_dir))) return fail("stage already exists");
  Selection staging = open.selection;
  staging.work->verified = release;
  staging.work->stage = stage;
  staging.work->phase = WorkPhase::staging;
  KQ_TRY(publish_checked(open, std::move(staging)));
  KQ_TRY(package::extract_package(package, stage_dir, authorization));

  KQ_TRY(installation::record_move_intent(open, package, stage_dir));
  const fs::path destination = installation::release_directory(root, release);
  KQ_TRY(installation::move_stage_directory(stage_dir, destination));
  KQ_TRY(package::verify_release_tree(destination, release.manifest));

  Selection next = open.selection;
  next.work.reset();
  // No release above the floor is ever recorded: the staged one raises it.
  next.release_floor = Floor{.sequence = release.sequence, .sha256 = release.artifact_sha256};
  next.prepared = release;
  next.transition = Handoff{.attempt = KQ_TRY(installation::new_random_identifier()),
                            .from_artifact = open.selection.active->artifact_sha256,
                            .to_artifact = release.artifact_sha256,
                            .phase = HandoffPhase::waiting_parent,
                            .parent = KQ_TRY(runtime::current_process_identity()),
                            .child = std::nullopt};
  KQ_TRY(publish_checked(open, std::move(next)));
  return installation::release_directory_name(release);
}

}  // namespace

Result<std::string> stage_verified_package(std::optional<Installation>& open,
                                           const package::VerifiedPackage& package,
                                           const trust::TargetAuthorization& authorization) {
  const Release release = KQ_TRY(installation::release_of(
      package, package.bytes, KQ_TRY(trust::check_target_owner(open->trust, authorization))));
  Work work;
  work.id = KQ_TRY(installation::new_random_identifier());
  work.target = open->channel.target;
  work.sha256 = release.artifact_sha256;
  work.bytes = release.artifact_bytes;
  work.source = WorkSource::cache;
  work.phase = WorkPhase::downloading;

  auto staged = stage_recorded(*open, package, authorization, release, work);
  if (!staged) return fail(undo_work(open, work.id, std::move(staged).error()));
  // The release is whole without the copy, which only served to undo its stage.
  KQ_TRY(installation::delete_file_durably(installation::cache_file_path(open->root, work.sha256)));
  return staged;
}

Result<std::string> stage_update(const fs::path& root, const fs::path& metadata,
                                 const fs::path& package_path, ByteView bootstrap_root,
                                 ByteView channel_json) {
  const runtime::InstallationMutex owned = KQ_TRY(runtime::acquire_install_mutex(root));
  std::optional<Installation> open;
  open.emplace(KQ_TRY(installation::open_installation(root, bootstrap_root, channel_json)));
  if (!open->selection.active) return fail("no active release to update");
  if (open->selection.transition || open->selection.prepared) return fail("an update is pending");
  // A work that a helper stopped in the middle left is undone first, as the bootstrap's runs
  // undo one; an entry that no record accounts for stops the update before anything is made.
  KQ_TRY(installation::clean_work_trees(*open));

  const std::uint64_t now = KQ_TRY(platform::system_utc_millis());
  const trust::TargetAuthorization authorization =
      KQ_TRY(trust::update_trust(metadata, open->trust, open->channel.target, now));
  const package::VerifiedPackage package = KQ_TRY(
      package::read_package_frame(package_path, authorization, open->channel, bootstrap_root));
  // A release whose launcher could never start, or would run with a file of the installation
  // as its interpreter, is refused before anything is recorded for it.
  KQ_TRY(package::check_package_launcher(package.manifest, package.launcher_head, root));
  return stage_verified_package(open, package, authorization);
}

}  // namespace kq::update_helper
