// The depot era of the reference pack: the village depot and its two locker walls placed into
// the resupply scene, their floors and solids appended to its physical world, the depot terms
// and the depot additions (the documents the program compiles in) and the depot's three model
// files (deterministic bytes of their declared sizes, written at test time).
#pragma once

#include <cstdint>
#include <string>

#include "tools/content-pack/content_pack.h"

namespace kq::content_pack {

// The depot terms document, byte for byte the file the program compiles in.
std::string depot_terms_text();

// The depot additions document: one line of compact JSON and CR LF. The program compiles in
// the text this gives (the build writes it from here), so the pack's copy and the compiled-in
// document are the same bytes.
const std::string& depot_additions_text();

// The depot building's model file (5938620 bytes) and the one model file both locker walls
// show (1569188 bytes).
const std::string& depot_building_model();
const std::string& locker_wall_model();

// The number of placements a scene below the depot holds (the depot adds three).
inline constexpr std::size_t kDepotBasePlacements = 151;

// Adds, above the pack's root (a resupply scene era whose presentation is `presentation`), a
// depot era at `era_path`: the presentation "depot-presentation.json" (in the directory of
// `presentation`) keeps every member of the resupply scene's and adds the three placements and
// their assets, its physical world "depot/physical.json" appends the additions' floors and
// solids, the terms and additions are copies at "depot/terms.json" and "depot-additions.json",
// and the models are "assets/<sha256>.glb". The doors stay the resupply scene's. The era
// becomes the root.
void add_depot_era(Pack& pack, const std::string& presentation = "resupply-scene-presentation.json",
                   const std::string& era_path = "depot-era.json");

// A small chain a depot stands on, for the depot step's own tests (the reference chain is
// reference_depot_pack() of recovery_pack.h): the reference workday chain whose physical world has the body the depot terms are measured for
// (280 mm half width, 2000 mm clearance, 120 mm wall foot), then a resupply era built over the
// village scene kVillagePresentation (the workday scene with 139 more placements, among them
// the two ground tiles "joined:fitted_ground_81" and "joined:fitted_ground_82" that the
// recovery scene completes, so that the resupply scene holds 151), and a resupply scene era
// whose door revision is `revision` (made by home6_revision_for with `producer`). No era admits
// the village scene: the resupply era's own checks admit it over a workday set given that
// scene's placements and assets, standing in for the hunt era below it.
inline constexpr const char* kVillagePresentation = "village-presentation.json";
struct DepotBase {
  Pack pack;
  std::string producer;
  std::string revision;
};
DepotBase depot_base_pack();

}  // namespace kq::content_pack
