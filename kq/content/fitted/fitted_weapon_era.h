// The fitted-weapon era step: admits a pack's fitted weapon art, with the history of envelopes it
// replaces, above the stable base, and returns the base's content set with the art, the chain's
// links and this envelope's digest.
#pragma once

#include <cstdint>
#include <filesystem>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/fitted/fitted_context.h"

namespace kq::content::fitted {

inline constexpr std::uint64_t kHistoryPinBound = 1048576;

// The era step of both envelope versions.
Result<ContentSet> check_fitted_weapon_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                           bool full_load);
// The same against another context, the stable base walked by `walk`.
Result<ContentSet> check_fitted_weapon_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                           bool full_load, const Context& context,
                                           PredecessorWalk walk = check_predecessor_era);

}  // namespace kq::content::fitted
