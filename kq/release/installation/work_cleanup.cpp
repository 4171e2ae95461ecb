#include "kq/release/installation/cleanup_checks.h"
#include "kq/release/installation/installation_tree.h"
#include "kq/release/installation/plan_deletion.h"
#include "kq/release/installation/state_rules.h"
#include "kq/release/installation/work.h"
#include "kq/release/package/package_frame.h"

namespace kq::release::installation {

namespace {

Status set_phase(Installation& installation, WorkPhase phase) {
  Selection next = installation.selection;
  next.work->phase = phase;
  return replace_installation_state(installation, std::move(next));
}

// The work's download cache file, checked against the work (its digest once the release is
// verified) and deleted when it exists.
Status delete_cache_copy(const Work& work, const fs::path& artifact) {
  std::optional<std::string> digest;
  if (work.verified) digest = work.sha256;
  KQ_TRY(check_cache_file(artifact, work.bytes, digest, /*absence_allowed=*/true));
  if (KQ_TRY(entry_exists(artifact))) KQ_TRY(delete_file_durably(artifact));
  return ok();
}

// The stage and destination trees of a work with a verified release, proven and then deleted.
// What the work made itself goes first, before any record is written, so that a disk the work
// filled has room for the records: the stage, which every phase accepts in any part, each file
// proven a prefix of its package file; then, once no tree of the work is left, its download
// cache copy, which proves only a stage that exists. A run stopped anywhere in between leaves
// a work that the next one undoes as before. A destination may be partly deleted only once
// the phase says so.
Status clean_trees(Installation& installation, const fs::path& artifact,
                   const std::optional<fs::path>& stage,
                   const std::optional<fs::path>& destination) {
  const Work work = *installation.selection.work;
  const Release& verified = *work.verified;
  const RuleContext context{installation.bootstrap_root, installation.channel, installation.trust};
  KQ_TRY(check_ownership_witness(installation.selection, context, verified, /*retiring=*/false));

  CleanupPlan stage_plan;
  if (stage && KQ_TRY(entry_exists(*stage))) {
    const package::CleanupPackage kept =
        KQ_TRY(package::read_cleanup_package(artifact, verified));
    stage_plan = KQ_TRY(collect_cleanup_tree(*stage, verified.manifest, /*absence_allowed=*/true,
                                             PackageReference{kept.file.get(), kept.body_offset}));
  }
  CleanupPlan destination_plan;
  bool destination_present = false;
  if (work.destination) {
    destination_present = KQ_TRY(entry_exists(*destination));
    const bool absence = work.phase == WorkPhase::cleaning_trees || !destination_present;
    destination_plan =
        KQ_TRY(collect_cleanup_tree(*destination, verified.manifest, absence, std::nullopt));
  }
  KQ_TRY(delete_plan(installation, stage_plan, "work_file_deleted", "work_directory_deleted"));
  if (!destination_present && work.source == WorkSource::cache) {
    KQ_TRY(delete_cache_copy(work, artifact));
  }
  if (work.phase != WorkPhase::cleaning_trees) {
    KQ_TRY(set_phase(installation, WorkPhase::cleaning_trees));
  }
  KQ_TRY(delete_plan(installation, destination_plan, "work_file_deleted",
                     "work_directory_deleted"));
  return ok();
}

}  // namespace

Status clean_work_trees(Installation& installation) {
  if (installation.poisoned) return fail("installation requires reopen");
  KQ_TRY(check_installation_entries(installation));
  if (!installation.selection.work) return ok();
  const Work work = *installation.selection.work;
  const fs::path& root = installation.root;
  const fs::path artifact = work.source == WorkSource::seed ? root / kSeedPackage
                                                           : cache_file_path(root, work.sha256);
  std::optional<fs::path> stage;
  if (work.stage) stage = stage_directory(root, *work.stage);
  const std::optional<fs::path> destination = release_destination(root, work);

  if (work.phase != WorkPhase::cleaning_cache) {
    if (work.verified) KQ_TRY(clean_trees(installation, artifact, stage, destination));
    // A download's partial copy, which may have filled the disk, goes before the record that
    // needs room: without a verified release its absence is as valid as its presence.
    if (!work.verified && work.source == WorkSource::cache) KQ_TRY(delete_cache_copy(work, artifact));
    KQ_TRY(set_phase(installation, WorkPhase::cleaning_cache));
    KQ_TRY(mutation_cut(installation, "work_cache_phase"));
  }

  if (stage && KQ_TRY(entry_exists(*stage))) return fail("cleaned work tree reappeared");
  if (work.destination && destination && KQ_TRY(entry_exists(*destination))) {
    return fail("cleaned work tree reappeared");
  }
  if (work.source == WorkSource::cache) {
    KQ_TRY(delete_cache_copy(work, artifact));
    KQ_TRY(mutation_cut(installation, "work_cache_deleted"));
  }
  KQ_TRY(mutation_cut(installation, "work_before_clear"));
  Selection next = installation.selection;
  next.work.reset();
  return replace_installation_state(installation, std::move(next));
}

}  // namespace kq::release::installation
