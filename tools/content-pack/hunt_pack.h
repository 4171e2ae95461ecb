// The hunt era of the reference pack: the meadow hare of the compiled-in roster (unit 6), its
// three model files (deterministic bytes), and a hunt scene that keeps the workday scene, adds the
// village's notice board and cottages, and reaches east and north over the hare's roaming ranges.
#pragma once

#include <string>

#include "tools/content-pack/content_pack.h"

namespace kq::content_pack {

// The id of the notice board placement of the village, which the hunt scene adds with the
// village's cottages (143 placements in all) and every scene above it keeps.
inline constexpr const char* kNoticeBoardId = "cloverhollow.object.cloverhollow.notice_board.green.0.426c1387192b";

// The hunt definitions of the reference hare.
std::string hunt_definitions();
// The physical world of the hunt scene: the workday world with a domain reaching to 95 m east
// and 50 m north, one more floor under the hare's ranges and `solids` (the text of solid
// triangles, comma-separated, may be empty).
std::string hunt_physical(const std::string& solids = "");

// Adds, above the pack's root (which must hold the workday era's presentation
// "workday-presentation.json" and a melee era), the definitions, models, scene (at
// "hunt-presentation.json", its world at "hunt/physical.json", with `solids` as in
// hunt_physical) and a hunt era at `era_path`; the era becomes the root.
void add_hunt_era(Pack& pack, const std::string& era_path = "hunt-era.json", const std::string& solids = "");

// The reference chain up to its hunt era, above reference_melee_pack().
Pack reference_hunt_pack(const std::string& solids = "");

}  // namespace kq::content_pack
