// The captain selection era step: admits one of the two compiled-in captain selections on the
// grounded defeat scene of the Old Warrens, with its art, its halving record and, with the
// private-payload flag, its route.
#pragma once

#include <cstdint>
#include <filesystem>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/captain/captain_envelope.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/chain/file_pin.h"

namespace kq::content::captain {

// The era step the dispatcher selects for "velquor.v4.captain-era/1". Unlike the other steps it
// walks its predecessor at its own depth: the predecessor pin is fixed at 732 bytes, so the
// predecessor is never a captain selection and at most one level of the chain skips the
// increment.
Result<ContentSet> check_captain_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                     bool full_load);

// What the step takes from outside its document: the admitted selections and the walk of the
// reserved predecessor. The step above passes the compiled-in selections and the dispatcher.
struct CaptainSources {
  AdmittedSelections selections;
  PredecessorWalk walk_predecessor;
};
Result<ContentSet> check_captain_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                     bool full_load, const CaptainSources& sources);

}  // namespace kq::content::captain
