// The grounded defeat era of the reference pack: the released crouch, prone and wall contact
// models, the chain below (the readiness chain, or the Old Warrens era over it) moved below
// "previous/" with its era at "previous/manifest.json", the descriptor above it, and the
// released selections the program compiles in.
#pragma once

#include <string>

#include "tools/content-pack/content_pack.h"

namespace kq::content_pack {

// Deterministic model bytes of the released files.
std::string grounded_crouch_model();
// The standing-capable prone model (`standing`) or the other one.
std::string grounded_prone_model(bool standing);
std::string grounded_wall_model();

// Moves every file of the pack below `directory` and renames its root document to
// `directory`/`root_name`. Pins are relative to the pinning document, so they stay true, and
// nothing pins the root.
void nest_pack(Pack& pack, const std::string& directory, const std::string& root_name);

struct GroundedDefeatOptions {
  // The predecessor: the reference readiness era (the wall-capable one) or the other released
  // one, the Old Warrens era above it (the scene a captain selection stands on).
  bool other_predecessor = false;
  bool standing_prone = true;
  bool wall = true;
  // The seven motion flags, in declaration order; a leading run of them is set.
  int flags = 7;
};

// The descriptor text over a pack that holds "previous/manifest.json" and the model files.
std::string grounded_defeat_descriptor(const Pack& pack, const GroundedDefeatOptions& options = {});

// The chain of the released predecessor `other` names: the reference readiness chain, or the
// reference Old Warrens chain over it.
Pack grounded_defeat_predecessor_pack(bool other);

// That chain under the released models and descriptor, as `grounded_defeat_pack_over` lays them.
Pack reference_grounded_defeat_pack(const GroundedDefeatOptions& options = {});

// The header of the released selections the program compiles in.
std::string released_grounded_defeat_header();

// `chain` (its root a readiness era) moved below "previous/" with its root at
// "previous/manifest.json", the released models and the descriptor at "grounded-defeat.json" as
// the root, as `options` select them; `options.other_predecessor` is not read (`chain` is the
// predecessor).
Pack grounded_defeat_pack_over(Pack chain, const GroundedDefeatOptions& options = {});

}  // namespace kq::content_pack
