// The Old Warrens era of the reference content: the captain's home added to the newest traversal
// scene below the pack's root (841 floor rows, 3353 solid rows, and 16 placements with their
// models), over a predecessor that is no traversal era (the readiness era above the fitted era
// that stands on the domino era).
//
// Its scene lies one directory above its predecessor's: the chain below moves into
// "previous/", and the era keeps every pin of the scene it extends behind that directory, as the
// comparison moves a predecessor's pins.
#pragma once

#include <string>

#include "tools/content-pack/content_pack.h"
#include "tools/content-pack/traversal_pack.h"

namespace kq::content_pack {

// The directory the chain below the era moves into.
inline constexpr std::string_view kOldWarrensBelow = "previous";

// The managed packet the captain's home comes from, by its lower-case hexadecimal SHA-256: the
// value the era's provenance names and the program compiles in.
std::string managed_packet_sha256();

// What a test may change before the era is written: the packet the provenance names, the count
// of placements it lists, and text replacements (the first `from` by `to`) in the presentation,
// the selection and the physical record.
struct OldWarrensParts {
  std::string packet_sha256 = managed_packet_sha256();
  std::size_t listed_placements = 16;
  std::string presentation_from;
  std::string presentation_to;
  std::string selection_from;
  std::string selection_to;
  std::string physical_from;
  std::string physical_to;
};

// The asset (and placement id) names of the 16 added placements, in placement order.
std::string old_warrens_asset(std::size_t k);

// The era's physical record, beside the era document.
inline constexpr std::string_view kOldWarrensPhysical = "old-warrens/physical.json";

// Moves the whole pack below `kOldWarrensBelow` and adds the era above its root, extending the
// scene of the newest traversal era the root descends from (followed back through each document's
// `base`, else its `predecessor`). The era document ("old-warrens-era.json", in the top
// directory) becomes the root. Gives the digests its identity row pins.
TraversalDigests add_old_warrens_era(Pack& pack, const OldWarrensParts& parts = {});

// The reference chain through the Old Warrens era: the readiness chain with the era above it.
struct ReferenceOldWarrens {
  Pack pack;
  TraversalDigests digests;
};
ReferenceOldWarrens reference_old_warrens_pack();

// The part of the traversal digests header the program compiles in of the Old Warrens era: its
// identity row's digests and the managed packet.
std::string old_warrens_digests_header();

}  // namespace kq::content_pack
