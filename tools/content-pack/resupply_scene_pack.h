// The resupply scene era of a pack: the Home 6 door revision applied to the resupply era's
// scene, one added floor, the physical rules' second version and, as a private file, the
// provisioner's routine with its inn detour.
#pragma once

#include <string>

#include "tools/content-pack/content_pack.h"

namespace kq::content_pack {

// A Home 6 door revision of the authored shape over the pack's resupply era scene (which
// add_resupply_era built): every change's value before is the scene's, its value after a
// shifted one; the revised models are written into the pack as new files.
std::string home6_revision_for(Pack& pack, const std::string& producer_pin);

// Adds, above the pack's resupply era (its root), a resupply scene era at `era_path` whose scene
// is the resupply era's with `revision` applied; the era becomes the root.
void add_resupply_scene(Pack& pack, const std::string& revision,
                        const std::string& era_path = "resupply-scene.json");

}  // namespace kq::content_pack
