// The grounded defeat era: a descriptor that selects released crouch, prone and wall contact
// models and declares the presentation's motions, standing on a readiness era whose
// presentation agrees with the loaded fitted art.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/fitted/greatsword_art.h"
#include "kq/content/grounded_defeat/grounded_defeat_records.h"
#include "kq/content/grounded_defeat/released_selections.h"

namespace kq::content::grounded_defeat {

inline constexpr std::size_t kEnvelopeBound = 2048;
// The body fit and the locomotion the released files were made for.
inline constexpr std::string_view kFitName = "male_adult_thin";

// Whether (bytes, sha256) is one of the two released prone models.
bool is_released_prone_model(std::uint64_t bytes, std::string_view sha256,
                             const ReleasedSelections& released = released_selections());

// Reads the descriptor and holds it to the released selections.
Result<Era> check_grounded_defeat_envelope(ByteView bytes,
                                           const ReleasedSelections& released = released_selections());

// The predecessor pin against the identity of the loaded chain, and the male body fit of the
// fitted art: family 0, playable, made from the released male motion.
Status check_grounded_defeat_fit(const Era& era, const Identity& identity, const greatsword_art::Art& art,
                                 const ReleasedSelections& released = released_selections());

// The era step.
Result<ContentSet> check_grounded_defeat(const std::filesystem::path& path, Bytes bytes,
                                         std::uint8_t depth, bool full_load);
// The same against other released selections, the predecessor walked by `walk`.
Result<ContentSet> check_grounded_defeat(const std::filesystem::path& path, Bytes bytes,
                                         std::uint8_t depth, bool full_load,
                                         const ReleasedSelections& released,
                                         PredecessorWalk walk = check_predecessor_era);

}  // namespace kq::content::grounded_defeat
