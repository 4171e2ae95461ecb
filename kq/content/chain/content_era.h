// The era dispatcher: reads one era document, selects the era step its `schema` names and hands
// the document to it. Every era step loads its predecessor through the dispatcher one level
// deeper, so the chain is walked from the newest era back to the root content manifest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/chain/file_pin.h"
#include "kq/json/value.h"
#include "kq/platform/file_tree.h"

namespace kq::content {

// The deepest level read; a chain holds at most 23 documents, the root manifest included.
inline constexpr std::uint8_t kMaxEraDepth = 22;
// Every era document, not only a manifest, is bounded to 1 MiB.
inline constexpr std::uint64_t kEraDocumentBound = 1048576;

// An era step: (path, the document's bytes, depth, full_load). It resolves its predecessor
// against the directory of `path`, loads it with check_predecessor_era at depth + 1, checks
// itself against the set it gets and makes the SHA-256 of its bytes the current identity.
using EraStep = Result<ContentSet> (*)(const std::filesystem::path& path, Bytes bytes,
                                       std::uint8_t depth, bool full_load);

// Reads the document at `path` (at most 1 MiB, "manifest bound"; depth above 22,
// "content era depth", touches nothing) and dispatches it.
Result<ContentSet> check_content_era(const std::filesystem::path& path, std::uint8_t depth,
                                     bool full_load);
// The same over the files of `tree` (platform/file_tree.h): the walk it opens reads that tree
// alone. Within a walk, the walk's own tree is read, whichever is given.
Result<ContentSet> check_content_era(const platform::FileTree& tree, const std::filesystem::path& path,
                                     std::uint8_t depth, bool full_load);

// Dispatches a predecessor that its successor has reserved already: `file` holds the canonical
// path and the bytes that were checked against the pin, so the document judged is the one that
// was pinned, never the path opened a second time.
Result<ContentSet> check_predecessor_era(PinnedFile file, std::uint8_t depth, bool full_load);

// What an era step calls to load its predecessor: the depth bound first (nothing is touched
// above it), then the pin reserved against `root`, then the walk from the bytes reserved, at
// `depth` (the successor's depth + 1). A pinned document over the 1 MiB bound is only verified,
// never held, and then fails "manifest bound".
Result<ContentSet> check_pinned_predecessor(const std::filesystem::path& root, const FilePin& pin,
                                            std::uint8_t depth, bool full_load);

// How a step walks the predecessor it has reserved: the dispatcher, `check_predecessor_era`. A
// step's tests may pass a walk of their own, to hold the steps below to values of their own.
using PredecessorWalk = Result<ContentSet> (*)(PinnedFile file, std::uint8_t depth, bool full_load);
// check_pinned_predecessor with the reserved document handed to `walk`.
Result<ContentSet> check_pinned_predecessor(const std::filesystem::path& root, const FilePin& pin,
                                            std::uint8_t depth, bool full_load, PredecessorWalk walk);

// The step that the schema table selects for a document; nullptr selects the root manifest.
struct EraTableEntry {
  std::string_view schema;
  std::string_view era;  // the era's name, as its texts call it
  EraStep step;  // every entry has its step
};
// `schema` is the text of a document's top-level member `schema` (json::peek_schema), absent when
// the document is no object or the member is missing or no text.
const EraTableEntry* select_era_step(const std::optional<std::string>& schema);
// The whole table, in the order it is searched.
std::span<const EraTableEntry> era_table();

}  // namespace kq::content
