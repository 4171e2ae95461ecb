#include "kq/release/installation/installation_tree.h"

#include <cerrno>

#include "kq/base/error_text.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/durable_publication.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/path_walk.h"

namespace kq::release::installation {

fs::path cache_file_path(const fs::path& root, std::string_view name) {
  return root / kCacheDirectory / (std::string(name) + ".part");
}

std::string release_directory_name(const Release& release) {
  return std::to_string(release.sequence) + "-" + release.artifact_sha256;
}

fs::path release_directory(const fs::path& root, const Release& release) {
  return root / kReleasesDirectory / release_directory_name(release);
}

std::optional<fs::path> release_destination(const fs::path& root, const Work& work) {
  if (!work.verified) return std::nullopt;
  return release_directory(root, *work.verified);
}

fs::path stage_directory(const fs::path& root, std::string_view stage) {
  return root / kStagingDirectory / std::string(stage);
}

Status move_stage_directory(const fs::path& source, const fs::path& target) {
  if (!source.has_parent_path()) return fail("stage parent");
  if (!target.has_parent_path()) return fail("release parent");
  // Each path is tested once, and the rename goes between the two directories that the tests
  // held: a directory on either way swapped for a link afterwards moves nothing elsewhere.
  const platform::HeldPath from = KQ_TRY(platform::hold_parent_of(source));
  const platform::HeldPath to = KQ_TRY(platform::hold_parent_of(target));
  // The rename flushes both directories it changed.
  return platform::rename_no_replace_at(from.parent.get(), from.name, to.parent.get(), to.name);
}

Result<bool> entry_exists(const fs::path& path) {
  // Walked one name at a time, never following a link, and the entry examined in the directory
  // that holds it: a directory on the way swapped for a link is not looked through.
  const platform::HeldPath held = platform::hold_path(path);
  switch (held.walk.finding) {
    case platform::WalkFinding::clean:
      // A path too long for the system cannot be looked at: that says nothing of its absence.
      if (!held.entry && held.missing_error == ENAMETOOLONG) return fail(os_error(ENAMETOOLONG));
      return held.entry.has_value();
    case platform::WalkFinding::unreadable: return fail(os_error(held.walk.error));
    case platform::WalkFinding::alias: break;
  }
  // The entry itself is a link: it counts as itself.
  if (!held.name.empty()) return true;
  return fail(platform::trust_publication_error(Error("publication alias")));
}

}  // namespace kq::release::installation
