// The traversal eras of the reference content, over the reference expedition era (the chain
// root). Branch A: its first era (17910 floors and 84529 solids: the expedition's last floor and
// solid rows withdrawn) and its climb era (45 climb faces over two new supports). Branch B: its
// first era (18925 floors), its climb era (19240 floors, 45 climb faces), the water era (a pond,
// the region's 970 floors, 9674 solids, 55 assets and 119 placements, and the adopted roots: the
// forge (3 placements and assets, 36 solids), the fields with their 12 plots, the needs, the
// smith's jory, the bow, the fishing rod, and the rest and tabletop sections, the bare table
// turning the expedition's two dressed inn tables into game tables), the reading era (the bookshelf and the lectern with their 608 solids, and the books
// art section) and the domino era (the dominoes model in the tabletop section).
//
// Every era document and selection lies in the pack's top directory; so do the presentations of
// the first and climb eras. A scene's pins lie below its presentation's directory, so the water
// era's scene (two directories below the reading era's, "tx/w") holds copies of the files it
// keeps; the reading era ("tx") names its predecessor's pins by moving them under the directory
// between the two scenes ("w/").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/content-pack/content_pack.h"

namespace kq::content_pack {

// The digests an era's identity row pins (lower-case hexadecimal), as the builder made them.
struct TraversalDigests {
  std::string era;
  std::string predecessor;
  std::string presentation;
  std::string selection;
  std::string physical;
};

// What a test may change before an era is written: text replacements in the presentation and
// the selection (each the first occurrence of `from` by `to`), and members added to the
// presentation (",\"bow\":{…}").
struct TraversalParts {
  std::string presentation_from;
  std::string presentation_to;
  std::string presentation_extra;
  std::string selection_from;
  std::string selection_to;
  // The era's own doors document: the first `from` in the presentation's doors replaced by `to`.
  std::string doors_from;
  std::string doors_to;
  // One kept solid row moved by a millimetre east.
  bool move_kept_solid = false;
  // Empty: the era's own file name in the pack's top directory.
  std::string era_path;
};

// Each builder adds its era above the pack's root, which must be the era it follows, and makes
// it the root.
// Above the reference expedition era ("expedition-era.json"): the first era of branch A (row 0)
// or of branch B (row 2).
TraversalDigests add_traversal_era(Pack& pack, const TraversalParts& parts = {});
TraversalDigests add_branch_b_era(Pack& pack, const TraversalParts& parts = {});
// Above the first era of either branch: its climb era (row 1 or row 3).
TraversalDigests add_climb_era(Pack& pack, const TraversalParts& parts = {});
// Above the climb era of branch B (row 3).
TraversalDigests add_water_era(Pack& pack, const TraversalParts& parts = {});
// Above the water era (row 4).
TraversalDigests add_reading_era(Pack& pack, const TraversalParts& parts = {});
// Above the reading era (row 5), whose scene must hold a tabletop section: the domino era gives
// it the released dominoes model (row 6) in a scene one directory above the reading era's, on
// the reading era's physical record.
TraversalDigests add_domino_era(Pack& pack, const TraversalParts& parts = {});

// The reading era's stations: the two placements, their model files and the solid rows each
// appends, in the order the era adds them.
struct ReadingStation {
  std::string_view placement;
  std::string_view path;
  std::uint32_t seed;
  std::size_t bytes;
  std::size_t solids;
  std::array<double, 3> position;
  double yaw;
};
std::array<ReadingStation, 2> reading_stations();

// The further digests the traversal comparisons compare, made from the reference content.
struct TraversalProvenance {
  std::array<std::string, 2> station_models;
  std::string stations_record;
  std::string books_record;
  std::string gate;
  std::string dominoes_sets;
  // The tabletop adoption of the water era: the table sets, the reach banks' source and the
  // dressed tables' model.
  std::string tabletop_sets;
  std::string reach_source;
  std::string tableware;
};
TraversalProvenance traversal_provenance();

// The reference content through the traversal eras: the pack (root: the newest era) and the
// rows the builder made: 0 to 6 (the Old Warrens era is not made).
struct ReferenceTraversal {
  Pack pack;
  std::array<std::optional<TraversalDigests>, 8> rows;
  // The era documents of the rows, in the pack.
  std::array<std::string, 8> era_paths;
};
ReferenceTraversal reference_traversal_pack();

// The deepest traversal chain of the reference content, ending in the domino era: the expedition
// and above it branch B's first and climb eras, the water, reading and domino eras (root: the
// domino era, "domino-era.json"). The eras above the traversal eras stand on it.
Pack reference_domino_pack();

// The generated header of the traversal identity digests the program compiles in.
std::string reference_traversal_digests_header();

}  // namespace kq::content_pack
