/*
 * Hands out the directory of a recorded release only after the trust store has proven its receipt
 * and its files have been checked against its manifest.
 */
#include "kq/release/installation/cleanup_checks.h"
#include "kq/release/installation/installation_tree.h"
#include "kq/release/package/release_tree.h"
#include "kq/release/trust/target_receipts.h"

namespace kq::release::installation {

Result<fs::path> verify_selected_release(const Installation& installation, const Release& release) {
  if (installation.poisoned) return fail("installation requires reopen");
  const Selection& s = installation.selection;
  // Only these three slots count: a release that stands merely in `retire` or in pending work is
  // refused.
  const bool selected = (s.active && *s.active == release) ||
                        (s.previous && *s.previous == release) ||
                        (s.prepared && *s.prepared == release);
  if (!selected) return fail("release is not a selected completed installation");
  KQ_TRY(trust::verify_historical(installation.trust, release.target_receipt));
  const fs::path dir = release_directory(installation.root, release);
  KQ_TRY(package::verify_release_tree(dir, release.manifest));
  return dir;
}

}  // namespace kq::release::installation
