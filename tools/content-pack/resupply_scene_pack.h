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

// The revision the program compiles in, over the reference resupply era scene: two-space
// indentation, CR LF line breaks, and as producer pin the SHA-256 of the producer manifest the
// builder writes beside the revised models ("models/home6/producer-manifest.json").
struct Home6RevisionFiles {
  std::string text;
  std::string producer_pin;
};
Home6RevisionFiles reference_home6_revision(Pack& pack);

// Adds, above the pack's resupply era (its root), a resupply scene era at `era_path` whose scene
// is the resupply era's with `revision` applied; the era becomes the root.
void add_resupply_scene(Pack& pack, const std::string& revision,
                        const std::string& era_path = "resupply-scene.json");

// The reference chain up to its resupply era: the hunt chain, its scene holding the Home 6 door
// leaves, and the resupply era above it.
Pack reference_resupply_pack();
// The same with the resupply scene above it, held to the reference revision.
Pack reference_resupply_scene_pack();

}  // namespace kq::content_pack
