/*
 * Removes the release recorded for retirement so that an interrupted run can be resumed: the
 * checks come first, then the deleting mark is stored, the tree and the cache file are deleted,
 * and the record is cleared last. Until then the record stays, and the next call starts again from
 * it. complete_pending_cleanup cleans the work trees before this, and drain_pending_retirement
 * runs it ahead of a state change that drops a selected release.
 */
#include "kq/release/installation/retirement.h"

#include <string>
#include <vector>

#include "kq/release/installation/cleanup_checks.h"
#include "kq/release/installation/installation_tree.h"
#include "kq/release/installation/plan_deletion.h"
#include "kq/release/installation/state_rules.h"
#include "kq/release/installation/work.h"
#include "kq/release/runtime/process_guards.h"

namespace kq::release::installation {

Status complete_pending_cleanup(Installation& installation) {
  KQ_TRY(clean_work_trees(installation));
  return retire_releases(installation);
}

Status retire_releases(Installation& installation) {
  if (installation.poisoned) return fail("installation requires reopen");
  KQ_TRY(check_installation_entries(installation));
  if (!installation.selection.retire) return ok();
  // A copy, because the installation's state is replaced below while `release` is still in use.
  const Retire retire = *installation.selection.retire;
  const Release& release = retire.release;
  const Selection& s = installation.selection;
  const RuleContext context{installation.bootstrap_root, installation.channel, installation.trust};
  KQ_TRY(check_ownership_witness(s, context, release, /*retiring=*/true));
  for (const auto* slot : {&s.active, &s.previous, &s.prepared}) {
    // The cache file is located by artifact digest, so a selected release with the same digest
    // would lose its cached package.
    if (*slot && (*slot)->artifact_sha256 == release.artifact_sha256) {
      return fail("retiree is selected");
    }
  }
  const fs::path dir = release_directory(installation.root, release);
  std::vector<std::string> declared;
  for (const Entry& entry : release.manifest.files) declared.push_back(entry.path);
  KQ_TRY(runtime::scan_retiring_processes(dir.string(), declared));
  const CleanupPlan plan =
      KQ_TRY(collect_cleanup_tree(dir, release.manifest, retire.deleting, std::nullopt));
  const fs::path cache = cache_file_path(installation.root, release.artifact_sha256);
  KQ_TRY(check_cache_file(cache, release.artifact_bytes, release.artifact_sha256,
                          /*absence_allowed=*/true));

  // Stored before the first deletion, so a later run that finds files missing knows that a
  // deletion had begun.
  if (!retire.deleting) {
    Selection next = installation.selection;
    next.retire->deleting = true;
    KQ_TRY(replace_installation_state(installation, std::move(next)));
    KQ_TRY(mutation_cut(installation, "retire_deleting"));
  }
  KQ_TRY(delete_plan(installation, plan, "retire_file_deleted", "retire_directory_deleted"));
  // Checked again because the whole tree was deleted since the first check. Absence is fine: an
  // earlier run may have stopped after deleting the cache file.
  if (KQ_TRY(entry_exists(cache))) {
    KQ_TRY(check_cache_file(cache, release.artifact_bytes, release.artifact_sha256,
                            /*absence_allowed=*/false));
    KQ_TRY(delete_file_durably(cache));
  }
  KQ_TRY(mutation_cut(installation, "retire_before_clear"));
  Selection next = installation.selection;
  next.retire.reset();
  return replace_installation_state(installation, std::move(next));
}

Status drain_pending_retirement(Installation& installation, Selection& next) {
  if (!installation.selection.retire) return ok();
  if (!drops_selected_release(installation.selection, next)) return ok();
  KQ_TRY(retire_releases(installation));
  // Takes over the cleared record, so that storing `next` does not bring the finished retirement
  // back.
  next.retire = installation.selection.retire;
  return ok();
}

}  // namespace kq::release::installation
