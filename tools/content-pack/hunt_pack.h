// The hunt era of the reference pack: the meadow hare of the compiled-in roster (unit 6), its
// three model files (deterministic bytes), and a hunt scene that keeps the workday scene and
// reaches east and north over the hare's roaming ranges.
#pragma once

#include <string>

#include "tools/content-pack/content_pack.h"

namespace kq::content_pack {

// The hunt definitions of the reference hare.
std::string hunt_definitions();
// The physical world of the hunt scene: the workday world with a domain reaching to 95 m east
// and 50 m north and one more floor under the hare's ranges.
std::string hunt_physical();

// Adds, above the pack's root (which must hold the workday era's presentation
// "workday-presentation.json" and a melee era), the definitions, models, scene and a hunt era at
// `era_path`; the era becomes the root.
void add_hunt_era(Pack& pack, const std::string& era_path = "hunt-era.json");

}  // namespace kq::content_pack
