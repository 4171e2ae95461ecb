// The presentation contracts: the body model, clips, limits, placements, physical rules and
// pinned files that every manifest of a chain must meet, and the root step of the chain.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"

namespace kq::content {

// The root of the chain: reads `bytes` as a content manifest, takes the canonical directory of
// `path` as the pack root ("manifest parent" when there is none) and checks the manifest under
// "velquor.v4.content/1" with 32 assets at most. Gives the first set of the chain.
Result<ContentSet> check_content_manifest(const std::filesystem::path& path, Bytes bytes);

// Checks `manifest` under the contract `expected_schema` and gives a fresh set holding it, its
// physical record and the default settings, identified by `manifest_digest`.
Result<ContentSet> check_presentation_contracts(const std::filesystem::path& pack_root,
                                                Manifest manifest, const Digest& manifest_digest,
                                                std::uint64_t asset_limit,
                                                std::optional<std::uint64_t> placement_limit,
                                                std::string_view expected_schema);

}  // namespace kq::content
