// The first traversal era of the reference content: it follows the expedition era and takes its
// scene back to the first branch's rows (17910 floors and 84529 solids: the expedition's last
// floor and solid rows withdrawn), keeping every pin, placement and door.
#pragma once

#include <string>

#include "tools/content-pack/content_pack.h"

namespace kq::content_pack {

// The digests its identity row pins (lower-case hexadecimal), as the builder made them.
struct TraversalDigests {
  std::string era;
  std::string predecessor;
  std::string presentation;
  std::string selection;
  std::string physical;
};

// What a test may change before the era is written: text replacements in the presentation and
// the selection (each the first occurrence of `from` by `to`), and members added to the
// presentation (",\"bow\":{…}").
struct TraversalParts {
  std::string presentation_from;
  std::string presentation_to;
  std::string presentation_extra;
  // The era's own doors document: the first `from` in the presentation's doors replaced by `to`.
  std::string doors_from;
  std::string doors_to;
  // One kept solid row moved by a millimetre east.
  bool move_kept_solid = false;
  std::string era_path = "traversal-era.json";
};

// Adds the era above the pack's root, which must be the reference expedition era
// ("expedition-era.json" with "expedition-presentation.json"); the era becomes the root.
TraversalDigests add_traversal_era(Pack& pack, const TraversalParts& parts = {});

}  // namespace kq::content_pack
