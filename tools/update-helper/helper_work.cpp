/*
 * Steps of an update that must leave the installation usable when something fails: publishing a
 * new state, undoing unfinished work and copying an artifact into the cache. Each reports failure
 * as a value, and undo_work combines the original error with its own.
 */
#include "tools/update-helper/helper_work.h"

#include <algorithm>
#include <vector>

#include "kq/platform/file_ops.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/path_walk.h"
#include "kq/release/installation/installation_tree.h"
#include "kq/release/installation/state_rules.h"
#include "kq/release/installation/work.h"

namespace kq::update_helper {

namespace {

using release::installation::Installation;

constexpr std::size_t kCopyChunk = 65536;

}  // namespace

// The check comes first, so a state that breaks the rules is never written.
Status publish_checked(Installation& installation, release::Selection next) {
  const release::installation::RuleContext context{installation.bootstrap_root,
                                                   installation.channel, installation.trust};
  KQ_TRY(release::installation::check_installation_state(next, context,
                                                         installation.channel_json));
  return release::installation::replace_installation_state(installation, std::move(next));
}

// Always returns an error: the first one unchanged if the undo succeeded, otherwise with the
// reason for the failed undo added.
Error undo_work(std::optional<Installation>& open, std::string_view work_id, Error first) {
  const Status undone = [&]() -> Status {
    if (!open) return fail("installation not open");
    if (open->poisoned) {
      // The leases allow one handle: the unusable one is closed before the record is read again.
      const std::filesystem::path root = open->root;
      // Copied because reset destroys the object that holds them. If reopening fails, open is left
      // empty for the caller.
      const Bytes bootstrap_root = open->bootstrap_root;
      const Bytes channel_json = open->channel_json;
      open.reset();
      open.emplace(KQ_TRY(release::installation::open_installation(root, bootstrap_root,
                                                                    channel_json)));
    }
    const std::optional<release::Work>& work = open->selection.work;
    // No work, or work with another id, means there is nothing of ours to undo, which counts as
    // success.
    if (!work || work->id != work_id) return ok();
    return release::installation::clean_work_trees(*open);
  }();
  if (undone) return first;
  return Error(first.text() + "; left for the next run: " + undone.error().text());
}

// Copies exactly length bytes from the start of source and returns the digest of what was written,
// so the caller can compare it.
Result<Digest> write_cache_file(const std::filesystem::path& root, std::string_view artifact,
                                int source, std::uint64_t length) {
  // The cache file's own name, in the cache directory that is held.
  const std::filesystem::path file = release::installation::cache_file_path(root, artifact);
  const std::filesystem::path directory = file.parent_path();
  auto cache = platform::hold_directory(directory);
  if (!cache) {
    // The whole-path test says why the directory could not be held.
    KQ_TRY(platform::require_ordinary_path(directory, /*directory=*/true));
    return fail(cache.error());
  }
  const platform::UniqueFd out = KQ_TRY(platform::open_file_at(
      cache->fd.get(), file.filename().native(),
      {.access = platform::Access::read_write, .disposition = platform::Disposition::create_new}));
  std::vector<std::uint8_t> buffer(kCopyChunk);
  Sha256 written;
  for (std::uint64_t at = 0; at < length;) {
    // A length of 70000 is copied as 65536 and then 4464 bytes.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, length - at));
    const std::size_t got = KQ_TRY(platform::read_at(source, at, {buffer.data(), want}));
    // The request never goes past length, so a short read means the source ends too early.
    if (got != want) return fail("file truncated");
    const ByteView piece(buffer.data(), got);
    KQ_TRY(platform::write_all(out.get(), piece));
    written.update(piece);
    at += got;
  }
  KQ_TRY(platform::sync_file(out.get()));
  // The file's contents are synced first, then the directory, so that the new name survives a
  // crash as well.
  KQ_TRY(platform::sync_directory_at(cache->fd.get()));
  return written.finish();
}

}  // namespace kq::update_helper
