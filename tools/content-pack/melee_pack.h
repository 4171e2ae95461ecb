// The melee era of the reference pack: its definitions and the five files of the sword and the
// wolf (deterministic bytes), with the era that pins them.
#pragma once

#include <string>

#include "tools/content-pack/content_pack.h"

namespace kq::content_pack {

// A melee definitions document of version 1 (no public awareness) or 2 (an awareness range).
std::string melee_definitions(int version = 2);

// Adds, above the pack's root (which must hold a workday era, and the reference equipment eras
// below it), the definitions at "melee/definitions.json", the five files under "melee/" and a
// melee era at `era_path`; the era becomes the root.
void add_melee_era(Pack& pack, const std::string& era_path = "melee-era.json",
                   std::string definitions = melee_definitions());

// The reference chain up to its melee era: the workday chain, a presentation era and the melee era.
Pack reference_melee_pack();

}  // namespace kq::content_pack
