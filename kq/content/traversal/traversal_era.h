// The traversal era step: a traversal era document is recognised among the compiled-in
// identities, its pinned files are checked against its row, its predecessor is loaded through the
// dispatcher, its presentation and doors are checked, and the comparison with the predecessor
// decides; the predecessor's set is then advanced with one more traversal era record.
#pragma once

#include <cstdint>
#include <filesystem>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/traversal/traversal_comparison.h"

namespace kq::content::traversal {

Result<ContentSet> check_traversal_era(const std::filesystem::path& path, Bytes bytes,
                                       std::uint8_t depth, bool full_load);
Result<ContentSet> check_traversal_era(const std::filesystem::path& path, Bytes bytes,
                                       std::uint8_t depth, bool full_load, const Context& context);

// The second half: the era's scene against the predecessor set `predecessor`, which it consumes.
Result<ContentSet> check_traversal_scene(ContentSet predecessor, const std::filesystem::path& era_root,
                                         const Era& era, ByteView era_bytes, const Identity& row,
                                         const Context& context);

}  // namespace kq::content::traversal
