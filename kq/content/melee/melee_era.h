// The melee era step: admits the melee combat candidate above a workday era whose newest
// equipment catalogue holds the two items of the candidate. A chain holds one melee era at most.
#pragma once

#include <cstdint>
#include <filesystem>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"

namespace kq::content::melee {

// The era step the dispatcher selects for "velquor.v4.melee-era/1". The definitions and every
// pinned file are checked before the predecessor is loaded; the pair (predecessor, this era) is
// appended to the admitted links only.
Result<ContentSet> check_melee_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                   bool full_load);

}  // namespace kq::content::melee
