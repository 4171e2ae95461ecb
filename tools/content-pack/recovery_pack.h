// The player recovery era and the recovery scene era of the reference pack. The recovery era
// stands on the depot era and pins copies of the compiled-in recovery terms and cohort; the
// recovery scene directly above it completes the ground beside two ground tiles with 106 floor
// triangles. The program compiles in the completion (and the depot scene's solid 1500, which the
// scene check reads) as this builder writes them over reference_depot_pack().
//
// The interface stays as it is for the eras built above the recovery scene: the recovery scene's
// presentation is "recovery-presentation.json" at the pack's top directory, its physical world
// "recovery-scene/physical.json"; its placements, assets and doors are the depot scene's.
#pragma once

#include <string>

#include "tools/content-pack/content_pack.h"

namespace kq::content_pack {

// The compiled-in recovery terms and cohort documents, byte for byte.
std::string recovery_terms_text();
std::string recovery_cohort_text();

// Adds, above the pack's root (a depot era), a player recovery era at `era_path` pinning
// "recovery/terms.json" and "recovery/cohort.json"; the era becomes the root.
void add_recovery_era(Pack& pack, const std::string& era_path = "player-recovery-era.json");

// The ground completion over the depot scene whose presentation is `depot_presentation` (one
// line of compact JSON and CR LF): the two tiles' placement ids and model digests, the scene's
// physical digest and the 106 floors.
std::string recovery_ground_for(const Pack& pack, const std::string& depot_presentation = "depot-presentation.json");
// The depot scene's solid 1500 as a JSON triangle and a line feed.
std::string recovery_ground_solid_for(const Pack& pack,
                                      const std::string& depot_presentation = "depot-presentation.json");

// Adds, directly above the pack's player recovery era (its root), a recovery scene era at
// `era_path` over the depot scene of `depot_presentation`, with `ground` (by default the
// completion recovery_ground_for gives) at "recovery/ground.json"; the era becomes the root.
void add_recovery_scene(Pack& pack, const std::string& depot_presentation = "depot-presentation.json",
                        const std::string& era_path = "recovery-scene.json", std::string ground = {});

// The depot scene the compiled-in ground completion is made for: the depot base with its depot
// era (see depot_pack.h).
Pack reference_depot_pack();

}  // namespace kq::content_pack
