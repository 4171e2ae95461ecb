// The presentation era step: pins a presentation settings document above a chain that holds a
// workday part and replaces the chain's settings with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"

namespace kq::content::presentation {

inline constexpr std::string_view kEraSchema = "velquor.v4.presentation-era/1";
// The largest settings document an era may pin.
inline constexpr std::uint64_t kSettingsPinBound = 1024;

// The era step the dispatcher selects for "velquor.v4.presentation-era/1". The settings are read
// and checked before the predecessor is loaded; the pair (predecessor, this era) is appended to
// both link lists of the workday part.
Result<ContentSet> check_presentation_era(const std::filesystem::path& path, Bytes bytes,
                                          std::uint8_t depth, bool full_load);

}  // namespace kq::content::presentation
