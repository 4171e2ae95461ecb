// The readiness era step: the approved readiness clocks, standing on the approved predecessor
// that descends from the approved fitted ancestor, with an optional presentation that agrees
// with the loaded fitted art and cites the approved rules proof.
#pragma once

#include <cstdint>
#include <filesystem>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/readiness/readiness_constants.h"

namespace kq::content::readiness {

Result<ContentSet> check_readiness_era(const std::filesystem::path& path, Bytes bytes,
                                       std::uint8_t depth, bool full_load);
// The same against other approved content, the predecessor walked by `walk`.
Result<ContentSet> check_readiness_era(const std::filesystem::path& path, Bytes bytes,
                                       std::uint8_t depth, bool full_load,
                                       const ApprovedContent& approved,
                                       PredecessorWalk walk = check_predecessor_era);

}  // namespace kq::content::readiness
