#include "kq/platform/durable_publication.h"

#include <algorithm>
#include <utility>

#include "kq/base/decode.h"
#include "kq/base/error_text.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/file_ops.h"

namespace kq::platform {
namespace {

constexpr std::string_view kPublicationPrefix = "trust publication: ";

constexpr OpenOptions kReadWriteExisting{Access::read_write, Disposition::open_existing};

Status publication_walk_status(const AliasWalk& walk) {
  switch (walk.finding) {
    case WalkFinding::clean: return ok();
    case WalkFinding::alias: return decode_failure("publication alias");
    case WalkFinding::unreadable: return fail(os_error(walk.error));
  }
  return ok();
}

// The directory a held path's entry lives in, or the system error of the lookup that found it
// missing.
Result<int> directory_of(const HeldPath& held) {
  if (!held.parent) return fail(os_error(held.missing_error));
  return held.parent.get();
}

// The name of a sibling of the entry `name`.
std::string sibling_name(const std::string& name, std::string_view extension) {
  return sibling_path(name, extension).native();
}

// The publication path test of one entry of the held directory; true when it names something
// (a dangling link leads nowhere and counts as absent, as in the whole-path test).
Result<bool> entry_present(int directory, const std::string& name) {
  const std::optional<FileInfo> entry = KQ_TRY(check_publication_entry(directory, name));
  return entry && entry->kind != FileKind::symlink;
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

// Opens and locks the selected file `name` of the held directory and tests its link count.
Result<UniqueFd> open_selected(int directory, const std::string& name, bool create_new) {
  UniqueFd fd = KQ_TRY(open_locked_at(
      directory, name,
      {Access::read_write, create_new ? Disposition::create_new : Disposition::open_existing}));
  const FileInfo info = KQ_TRY(file_info(fd.get()));
  if (info.kind != FileKind::regular) return decode_failure("established selected file missing");
  if (info.links != 1) return decode_failure("selected file hardlink");
  return fd;
}

Status write_temporary_at(int directory, const std::string& name, ByteView content,
                          std::uint64_t bound) {
  const UniqueFd fd =
      KQ_TRY(open_locked_at(directory, name, {Access::read_write, Disposition::create_new}));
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

// Removes the leftovers of an interrupted publication of the same file.
Status sweep_orphan(int directory, const std::string& name, std::uint64_t bound) {
  if (!KQ_TRY(entry_present(directory, name))) return ok();
  {
    const UniqueFd fd = KQ_TRY(open_locked_at(directory, name, kReadWriteExisting));
    const FileInfo info = KQ_TRY(file_info(fd.get()));
    if (info.size > bound) return decode_failure("orphan bound");
  }
  return remove_file_at(directory, name);
}

// Copies the current content to the "previous" sibling, through "previous-pending".
Status keep_predecessor_copy(int directory, const std::string& selected, const UniqueFd& current,
                             std::uint64_t bound) {
  if (!current) return decode_failure("publication data unavailable");
  const FileInfo info = KQ_TRY(file_info(current.get()));
  if (info.size > bound) return decode_failure("predecessor bound");
  const Bytes old_content = KQ_TRY(read_up_to(current.get(), read_limit_for(bound)));
  if (old_content.size() > bound) return decode_failure("predecessor bound");

  const std::string previous = sibling_name(selected, kPreviousExtension);
  const std::string pending = sibling_name(selected, kPreviousPendingExtension);
  const bool previous_present = KQ_TRY(entry_present(directory, previous));
  KQ_TRY(entry_present(directory, pending));
  if (previous_present) KQ_TRY(remove_file_at(directory, previous));
  KQ_TRY(write_temporary_at(directory, pending, old_content, bound));
  return rename_replace_at(directory, pending, directory, previous);
}

}  // namespace

std::filesystem::path sibling_path(const std::filesystem::path& path, std::string_view extension) {
  std::filesystem::path sibling = path;
  sibling.replace_extension(std::filesystem::path(extension));
  return sibling;
}

Status check_publication_path(const std::filesystem::path& path) {
  return publication_walk_status(find_alias_on_path(path));
}

Result<HeldPath> hold_publication_path(const std::filesystem::path& path) {
  HeldPath held = hold_path(path);
  KQ_TRY(publication_walk_status(held.walk));
  return held;
}

Result<HeldPath> hold_publication_path_beneath(const HeldDirectory& directory,
                                               std::string_view relative) {
  HeldPath held = hold_path_beneath(directory, relative);
  KQ_TRY(publication_walk_status(held.walk));
  return held;
}

Result<std::optional<FileInfo>> check_publication_entry(int directory, const std::string& name) {
  const EntryLook look = look_at_entry(directory, name);
  KQ_TRY(publication_walk_status({look.finding, {}, look.error}));
  return look.entry;
}

Result<PublicationTarget> check_owner_lease(const std::filesystem::path& path, bool create) {
  const HeldPath held = KQ_TRY(hold_publication_path(path));
  if (!create && (!held.entry || held.entry->kind != FileKind::regular)) {
    return decode_failure("established selected file missing");
  }
  const int directory = KQ_TRY(directory_of(held));
  const std::string owner_name = sibling_name(held.name, kOwnerExtension);
  KQ_TRY(entry_present(directory, owner_name));
  UniqueFd owner = KQ_TRY(
      open_locked_at(directory, owner_name, {Access::read_write, Disposition::open_always}));
  const FileInfo info = KQ_TRY(file_info(owner.get()));
  // Only an empty regular file is a lease; a FIFO or device in its place is refused as well.
  if (info.kind != FileKind::regular || info.size != 0) {
    return decode_failure("logical lease shape");
  }
  KQ_TRY(sync_file(owner.get()));
  return PublicationTarget{path, std::move(owner)};
}

Result<UniqueFd> check_selected_not_hardlink(const PublicationTarget& target, bool create_new) {
  const HeldPath held = KQ_TRY(hold_publication_path(target.path));
  return open_selected(KQ_TRY(directory_of(held)), held.name, create_new);
}

Status write_temporary_readback(const std::filesystem::path& path, ByteView content,
                                std::uint64_t bound) {
  const HeldPath held = KQ_TRY(hold_publication_path(path));
  return write_temporary_at(KQ_TRY(directory_of(held)), held.name, content, bound);
}

Status replace_same_directory(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (from.parent_path() != to.parent_path()) {
    return decode_failure("same directory publication required");
  }
  const HeldPath held = KQ_TRY(hold_publication_path(to));
  const int directory = KQ_TRY(directory_of(held));
  return rename_replace_at(directory, from.filename().native(), directory, held.name);
}

Status publish_state_file(const PublicationTarget& target, UniqueFd& current, ByteView content,
                          std::uint64_t bound, bool keep_predecessor) {
  if (content.empty() || content.size() > bound) return decode_failure("publication bound");

  // The directory is resolved once; every sibling below is named relative to it.
  const HeldPath held = KQ_TRY(hold_publication_path(target.path));
  const int directory = KQ_TRY(directory_of(held));
  const std::string& selected = held.name;
  const std::string replacement = sibling_name(selected, kReplacementExtension);

  KQ_TRY(sweep_orphan(directory, replacement, bound));
  KQ_TRY(sweep_orphan(directory, sibling_name(selected, kPreviousPendingExtension), bound));

  KQ_TRY(entry_present(directory, replacement));
  KQ_TRY(write_temporary_at(directory, replacement, content, bound));

  if (keep_predecessor) KQ_TRY(keep_predecessor_copy(directory, selected, current, bound));

  // A file held open and locked is not replaced under its holder: let it go first.
  current.reset();
  KQ_TRY(rename_replace_at(directory, replacement, directory, selected));

  UniqueFd reopened = KQ_TRY(open_selected(directory, selected, /*create_new=*/false));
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
