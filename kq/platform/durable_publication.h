// Durable publication of small state files (install.bin, trust.bin).
//
// A publication writes the new bytes into a "replacement" sibling, flushes it and reads it
// back, optionally copies the current content to the "previous" sibling, renames the
// replacement over the selected file and flushes the directory, then reopens the selected file
// and proves that it holds exactly the new bytes. A crash at any moment leaves the old or the
// new file in place, whole; leftover siblings are swept by the next publication.
//
// Holding a file: the caller takes the owner lease once (check_owner_lease), opens the selected
// file once (check_selected_not_hardlink) into its current-file slot, then publishes any number
// of times through that slot. The owner file stays locked for the life of the
// PublicationTarget and the selected file between publications, so a second process (or a
// second holder in this one) fails at once instead of waiting.
//
// Every operation resolves its path once without following links and then works relative to
// the directory it holds (see HeldPath), so an ancestor swapped for a link after the test is
// never followed. A publication resolves the selected file's directory once and does all of
// its steps there.
//
// Errors: the publication's own failures are decode errors carrying one phrase ("publication
// bound", "selected file hardlink", ...); system failures are their display text ("message (os
// error N)"), a lock held elsewhere being the would-block error. Callers turn every failure of
// these operations into the user's text with trust_publication_error.
//
// Usage:
//   auto target = KQ_TRY(check_owner_lease(root / "state/install.bin", /*create=*/false));
//   UniqueFd current = KQ_TRY(check_selected_not_hardlink(target, /*create_new=*/false));
//   if (auto s = publish_state_file(target, current, bytes, 8388654, /*keep=*/true); !s)
//     return fail(trust_publication_error(std::move(s).error()));
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/platform/path_walk.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform {

// The extensions of a selected file's siblings, which live in its directory and are named by
// replacing its extension (install.bin -> install.owner; instance -> instance.owner).
inline constexpr std::string_view kReplacementExtension = "replacement";
inline constexpr std::string_view kPreviousPendingExtension = "previous-pending";
inline constexpr std::string_view kPreviousExtension = "previous";
inline constexpr std::string_view kOwnerExtension = "owner";

// `path` with the extension of its file name replaced by `extension` (one appended when the
// name has none).
std::filesystem::path sibling_path(const std::filesystem::path& path, std::string_view extension);

// What a caller holds for one selected file: its path and the open, locked, empty owner file.
// Destroying it closes the owner file, which releases the lease.
struct PublicationTarget {
  std::filesystem::path path;
  UniqueFd owner;
};

// Tests the path and each ancestor that exists: a symbolic link anywhere fails with
// "publication alias"; an entry that exists but cannot be examined fails with the system error.
Status check_publication_path(const std::filesystem::path& path);

// The same test, keeping what it resolved: the directory of the last entry stays open so that
// later steps name the entry relative to it. A missing ancestor is not an error here (the
// result holds no directory and says why).
Result<HeldPath> hold_publication_path(const std::filesystem::path& path);

// The same for directory.path / relative, walked from the held directory.
Result<HeldPath> hold_publication_path_beneath(const HeldDirectory& directory,
                                               std::string_view relative);

// The same test for one entry of a directory held after that test, examined without following
// it: a link there fails with "publication alias", an entry that cannot be examined with the
// system error. Returns the entry (a dangling link as a link), or nothing when it is missing.
Result<std::optional<FileInfo>> check_publication_entry(int directory, const std::string& name);

// Takes the owner lease of a selected file: the empty sibling "<stem>.owner", created when
// absent, locked exclusively and flushed. Without `create` the selected file must already exist
// as a regular file ("established selected file missing"). A non-empty owner file fails with
// "logical lease shape".
Result<PublicationTarget> check_owner_lease(const std::filesystem::path& path, bool create);

// Opens the selected file for reading and writing and locks it: an existing file, or with
// `create_new` a new empty one (failing when the name exists). A file with more than one hard
// link fails with "selected file hardlink". The returned handle is the current-file slot.
Result<UniqueFd> check_selected_not_hardlink(const PublicationTarget& target, bool create_new);

// Replaces the selected file with `content` (1 to `bound` bytes, else "publication bound").
// `current` is the caller's current-file slot: it is consumed (closed) from the replacement on
// and, on success, holds the handle of the new file. With `keep_predecessor` the current
// content is first copied to the "previous" sibling ("publication data unavailable" when the
// slot is empty). A failure before the slot is consumed leaves the file and the slot as they
// were; after it the slot is empty and the handle unusable; a failure after the rename leaves
// the new content on disk.
Status publish_state_file(const PublicationTarget& target, UniqueFd& current, ByteView content,
                          std::uint64_t bound, bool keep_predecessor);

// Creates `path` new, locked, writes `content`, flushes it and reads it back ("temporary bound"
// when the length is wrong or above `bound`, "temporary readback" when the bytes differ). A
// failed temporary file is left for the next publication's sweep.
Status write_temporary_readback(const std::filesystem::path& path, ByteView content,
                                std::uint64_t bound);

// Renames `from` over `to`, both in one directory ("same directory publication required"
// otherwise), and flushes that directory.
Status replace_same_directory(const std::filesystem::path& from, const std::filesystem::path& to);

// The user's text of a failure of the operations above: "trust publication: " and the error's
// display text, the whole cut to 384 characters.
std::string trust_publication_error(Error error);

}  // namespace kq::platform
