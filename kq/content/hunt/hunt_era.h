// The hunt era step: admits a hunted animal encounter above a melee era. Its scene must keep
// everything of the scene already loaded, and the hunt must lie inside it. A chain holds one hunt
// era at most.
#pragma once

#include <cstdint>
#include <filesystem>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"

namespace kq::content::hunt {

// The era step the dispatcher selects for "velquor.v4.hunt-era/1". The set it returns holds the
// hunt scene in place of the old one and the hunt record; no link is added.
Result<ContentSet> check_hunt_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                  bool full_load);

// Whether the scene of `after` keeps the scene of `before`: the same body, motion, fit, joints,
// clips and body vertex limit, every old asset's content, the old placements first (every
// placement named, no name twice), the same body envelope, spawn and rates, the old floor and
// solid rows first, and a domain that contains the old one.
Status compare_hunt_scene(const ContentSet& before, const ContentSet& after);

}  // namespace kq::content::hunt
