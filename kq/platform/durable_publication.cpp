#include "kq/platform/durable_publication.h"

#include <algorithm>
#include <utility>

#include "kq/base/decode.h"
#include "kq/base/error_text.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/path_walk.h"

namespace kq::platform {
namespace {

constexpr std::string_view kPublicationPrefix = "trust publication: ";

constexpr OpenOptions kReadWriteExisting{Access::read_write, Disposition::open_existing};

// Whether the path names something, following links (a failing stat counts as absent).
bool exists_followed(const std::filesystem::path& path) {
  return path_info(path, /*follow_links=*/true).has_value();
}

// Reads the whole file behind `fd` from offset 0 and compares it with `expected`: the length
// first (size_phrase), then the bytes (identity_phrase).
Status prove_content(int fd, ByteView expected, std::string_view size_phrase,
                     std::string_view identity_phrase) {
  const FileInfo info = KQ_TRY(file_info(fd));
  if (info.size != expected.size()) return decode_failure(size_phrase);
  const Bytes read = KQ_TRY(read_up_to(fd, read_limit_for(expected.size())));
  if (!std::ranges::equal(read, expected)) return decode_failure(identity_phrase);
  return ok();
}

// Removes the leftovers of an interrupted publication of the same file.
Status sweep_orphan(const std::filesystem::path& path, std::uint64_t bound) {
  if (!exists_followed(path)) return ok();
  KQ_TRY(check_publication_path(path));
  {
    const UniqueFd fd = KQ_TRY(open_locked(path, kReadWriteExisting));
    const FileInfo info = KQ_TRY(file_info(fd.get()));
    if (info.size > bound) return decode_failure("orphan bound");
  }
  return remove_file(path);
}

// Copies the current content to the "previous" sibling, through "previous-pending".
Status keep_predecessor_copy(const PublicationTarget& target, const UniqueFd& current,
                             std::uint64_t bound) {
  if (!current) return decode_failure("publication data unavailable");
  const FileInfo info = KQ_TRY(file_info(current.get()));
  if (info.size > bound) return decode_failure("predecessor bound");
  const Bytes old_content = KQ_TRY(read_up_to(current.get(), read_limit_for(bound)));
  if (old_content.size() > bound) return decode_failure("predecessor bound");

  const std::filesystem::path previous = sibling_path(target.path, kPreviousExtension);
  const std::filesystem::path pending = sibling_path(target.path, kPreviousPendingExtension);
  KQ_TRY(check_publication_path(previous));
  KQ_TRY(check_publication_path(pending));
  if (exists_followed(previous)) KQ_TRY(remove_file(previous));
  KQ_TRY(write_temporary_readback(pending, old_content, bound));
  return replace_same_directory(pending, previous);
}

}  // namespace

std::filesystem::path sibling_path(const std::filesystem::path& path, std::string_view extension) {
  std::filesystem::path sibling = path;
  sibling.replace_extension(std::filesystem::path(extension));
  return sibling;
}

Status check_publication_path(const std::filesystem::path& path) {
  const AliasWalk walk = find_alias_on_path(path);
  switch (walk.finding) {
    case WalkFinding::clean: return ok();
    case WalkFinding::alias: return decode_failure("publication alias");
    case WalkFinding::unreadable: return fail(os_error(walk.error));
  }
  return ok();
}

Result<PublicationTarget> check_owner_lease(const std::filesystem::path& path, bool create) {
  KQ_TRY(check_publication_path(path));
  if (!create) {
    const auto info = path_info(path, /*follow_links=*/false);
    if (!info || info->kind != FileKind::regular) {
      return decode_failure("established selected file missing");
    }
  }
  const std::filesystem::path owner_path = sibling_path(path, kOwnerExtension);
  KQ_TRY(check_publication_path(owner_path));
  UniqueFd owner =
      KQ_TRY(open_locked(owner_path, {Access::read_write, Disposition::open_always}));
  const FileInfo info = KQ_TRY(file_info(owner.get()));
  // Only an empty regular file is a lease; a FIFO or device in its place is refused as well.
  if (info.kind != FileKind::regular || info.size != 0) {
    return decode_failure("logical lease shape");
  }
  KQ_TRY(sync_file(owner.get()));
  return PublicationTarget{path, std::move(owner)};
}

Result<UniqueFd> check_selected_not_hardlink(const PublicationTarget& target, bool create_new) {
  KQ_TRY(check_publication_path(target.path));
  UniqueFd fd = KQ_TRY(open_locked(
      target.path, {Access::read_write,
                    create_new ? Disposition::create_new : Disposition::open_existing}));
  const FileInfo info = KQ_TRY(file_info(fd.get()));
  if (info.kind != FileKind::regular) return decode_failure("established selected file missing");
  if (info.links != 1) return decode_failure("selected file hardlink");
  return fd;
}

Status write_temporary_readback(const std::filesystem::path& path, ByteView content,
                                std::uint64_t bound) {
  const UniqueFd fd =
      KQ_TRY(open_locked(path, {Access::read_write, Disposition::create_new}));
  KQ_TRY(write_all(fd.get(), content));
  KQ_TRY(sync_file(fd.get()));
  const FileInfo info = KQ_TRY(file_info(fd.get()));
  if (bound < content.size() || info.size != content.size()) {
    return decode_failure("temporary bound");
  }
  Bytes read(content.size());
  const std::size_t got = KQ_TRY(read_at(fd.get(), 0, read));
  if (got != content.size() || !std::ranges::equal(read, content)) {
    return decode_failure("temporary readback");
  }
  return ok();
}

Status replace_same_directory(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (from.parent_path() != to.parent_path()) {
    return decode_failure("same directory publication required");
  }
  return rename_replace(from, to);
}

Status publish_state_file(const PublicationTarget& target, UniqueFd& current, ByteView content,
                          std::uint64_t bound, bool keep_predecessor) {
  if (content.empty() || content.size() > bound) return decode_failure("publication bound");

  KQ_TRY(sweep_orphan(sibling_path(target.path, kReplacementExtension), bound));
  KQ_TRY(sweep_orphan(sibling_path(target.path, kPreviousPendingExtension), bound));

  const std::filesystem::path replacement = sibling_path(target.path, kReplacementExtension);
  KQ_TRY(check_publication_path(replacement));
  KQ_TRY(write_temporary_readback(replacement, content, bound));

  if (keep_predecessor) KQ_TRY(keep_predecessor_copy(target, current, bound));

  // A file held open and locked is not replaced under its holder: let it go first.
  current.reset();
  KQ_TRY(replace_same_directory(replacement, target.path));

  UniqueFd reopened = KQ_TRY(check_selected_not_hardlink(target, /*create_new=*/false));
  KQ_TRY(prove_content(reopened.get(), content, "published size", "published identity"));
  current = std::move(reopened);
  return ok();
}

std::string trust_publication_error(Error error) {
  std::string text(kPublicationPrefix);
  text += error.text();
  return cut_chars(text);
}

}  // namespace kq::platform
