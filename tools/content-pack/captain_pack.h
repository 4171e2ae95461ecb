// The captain selection era of the reference pack: the captain's deterministic art files of
// their released sizes, the private route, the halving art with its record, and the two
// selection documents, which the program compiles in and the pack carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/content-pack/content_pack.h"

namespace kq::content_pack {

// What a captain selection is admitted on: the SHA-256 texts of its 732-byte predecessor
// document ("previous/manifest.json" beside the captain document) and of the physical record
// of the scene it keeps.
struct CaptainBase {
  std::string predecessor_sha256;
  std::string physical_sha256;
};

inline constexpr std::uint64_t kCaptainPredecessorBytes = 732;

// The captain's files at their paths relative to the captain document: the eleven art files
// (appearance, motion, then held, stowed and world of the hatchet, the sash and the ring), the
// route, and the eight halving files (record, clips, cut, remainder, head, torso, armL, armR).
// Built once per process (about 43 MB).
struct CaptainFiles {
  std::vector<PackFile> art;
  PackFile route;
  std::vector<PackFile> halving;
};
const CaptainFiles& captain_files();

// The art study the halving record names.
std::string captain_art_study_sha256();
// The route's 51 knots run from (-41000, 32000, 28000) to (112000, -2300, 42000) mm; a physical
// domain holding them reaches at least that far.
std::string captain_route_text();
// The halving record over the given art and halving files, padded to its released size.
std::string halving_record_text(const std::vector<PackFile>& art, const std::vector<PackFile>& halving);

// The selection document over `base`: two-space indentation, keys in byte order, LF line ends.
std::string captain_selection(const CaptainBase& base, bool halving);

// The base of the selections the program compiles in: the reference grounded defeat scene of the
// Old Warrens (the descriptor without a wall over the Old Warrens era) and that era's physical
// record.
CaptainBase reference_captain_base();

// The C++ header of the two selections the program admits, over `base`.
std::string captain_selections_header(const CaptainBase& base);

// Adds the captain files (the halving files only with `halving`) and, at `era_path`, the
// selection over `base`; the era becomes the root. The pack must hold the predecessor at
// "previous/manifest.json" beside `era_path`.
void add_captain_era(Pack& pack, const CaptainBase& base, bool halving,
                     const std::string& era_path = "captain-era.json");

// The reference chain through the captain selection, with or without its halving art: the
// reference grounded defeat scene of the Old Warrens moved below "previous/" (its descriptor at
// "previous/manifest.json") and the selection at "captain-era.json" as the root.
Pack reference_captain_pack(bool halving);

}  // namespace kq::content_pack
