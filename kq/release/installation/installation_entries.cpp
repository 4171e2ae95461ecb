/*
 * Checks that the cache, staging and releases directories hold nothing the installation record
 * does not account for. The allowed names are gathered from the record into one set for each
 * directory, and each directory is then listed against its set. A recorded name that is missing on
 * disk is not an error here.
 */
#include <set>
#include <string>

#include "kq/base/utf8.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/ordinary_file.h"
#include "kq/release/installation/cleanup_checks.h"
#include "kq/release/installation/installation_tree.h"

namespace kq::release::installation {

namespace {

// The entries read of one owned directory. It may hold only the few names the record accounts
// for, so a directory with more holds an unknown entry among any of them that are read.
constexpr std::size_t kOwnedEntriesMax = 32768;

// The pointers lead into s, so they are valid only while it lives unchanged. A release held in two
// slots appears twice, which the sets of names built from this list merge.
std::vector<const Release*> recorded_releases(const Selection& s) {
  std::vector<const Release*> releases;
  for (const auto* slot : {&s.active, &s.previous, &s.prepared}) {
    if (*slot) releases.push_back(&**slot);
  }
  if (s.retire) releases.push_back(&s.retire->release);
  return releases;
}

Status check_owned_directory(const fs::path& dir, const std::set<std::string>& names,
                             bool entries_are_directories) {
  KQ_TRY(platform::require_ordinary_path(dir, /*directory=*/true));
  const auto entries = KQ_TRY(platform::list_directory_up_to(dir, kOwnedEntriesMax + 1));
  for (const platform::DirectoryEntry& entry : entries) {
    if (!valid_utf8(entry.name)) return fail("ownership name encoding");
    if (!names.contains(entry.name)) return fail("unknown installation work or release entry");
    KQ_TRY(platform::require_ordinary_path(dir / entry.name, entries_are_directories));
  }
  return ok();
}

}  // namespace

Status check_installation_entries(const Installation& installation) {
  if (installation.poisoned) return fail("installation requires reopen");
  const Selection& s = installation.selection;
  std::set<std::string> cache, staging, releases;
  for (const Release* r : recorded_releases(s)) {
    cache.insert(r->artifact_sha256 + ".part");
    releases.insert(release_directory_name(*r));
  }
  if (s.work) {
    if (s.work->source == WorkSource::cache) cache.insert(s.work->sha256 + ".part");
    if (s.work->stage) staging.insert(*s.work->stage);
    if (s.work->destination) {
      // The destination directory is named after the verified release, so without one there is no
      // name to allow.
      if (!s.work->verified) return fail("move witness absent");
      releases.insert(release_directory_name(*s.work->verified));
    }
  }
  const fs::path& root = installation.root;
  // Entries of the cache must be ordinary files, those of the other two directories ordinary
  // directories.
  KQ_TRY(check_owned_directory(root / kCacheDirectory, cache, false));
  KQ_TRY(check_owned_directory(root / kStagingDirectory, staging, true));
  KQ_TRY(check_owned_directory(root / kReleasesDirectory, releases, true));
  return ok();
}

}  // namespace kq::release::installation
