// The fitted weapon content of the reference pack: the compiled fitted invariant contract (two
// body fits; the male fit's input pins are the pack's body, motion and wrist gear), art
// candidates made from it that re-pin every file to deterministic bank and sword files of the
// pack, the stable base the fitted eras stand on, and version 1 and version 2 envelopes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/content-pack/content_pack.h"

namespace kq::content_pack {

// The contract text: one line of compact JSON and a line feed.
std::string fitted_contract_text();

// An art candidate equal to the contract but for its file pins: every bank, the layer's bank and
// the sword of each fit become files below `directory` of the pack (deterministic bytes varied
// by `seed`), added when missing. Returns the candidate's text.
std::string fitted_art_text(Pack& pack, const std::string& directory = "fitted", std::uint32_t seed = 0);

// The canonical base64 of bytes (standard alphabet, padded).
std::string fitted_base64(std::string_view bytes);

// ---- the stable base and the envelopes ----

// The chain the fitted eras stand on; its root document, the domino era, is the stable base.
Pack fitted_base_pack();
// The stable base's SHA-256 (lower-case hexadecimal) and length, which the program compiles in.
std::string fitted_stable_base_sha256();
std::uint64_t fitted_stable_base_bytes();

// One earlier generation of a fitted era: its envelope and its art.
struct FittedGeneration {
  std::string envelope;
  std::string art;
};

// A version 1 envelope on `base` with `art`; a version 2 envelope on `base` replacing the envelope
// `predecessor`, with `art` and `history`.
std::string fitted_era1_text(const PackFile& base, const PackFile& art);
std::string fitted_era2_text(const PackFile& base, const std::string& predecessor, const PackFile& art,
                             const PackFile& history);

// The canonical history text of `generations`, oldest first.
std::string fitted_history_text(const std::vector<FittedGeneration>& generations);

// The generations a version 2 envelope replaces, over the stable base `base` (the pack file the
// envelopes pin): a version 1 envelope first, then version 2 envelopes, each naming the one
// before it and pinning the history before it. Their art files are added to the pack.
std::vector<FittedGeneration> fitted_generations(Pack& pack, const PackFile& base, int count);

// Adds above the pack's root (the stable base) a fitted era at `era_path`, its art at
// "fitted-art.json": version 1 when `generations` is 0, else version 2 replacing that many
// earlier generations, with its history at "fitted/history.json". The era becomes the root.
void add_fitted_era(Pack& pack, int generations = 0, const std::string& era_path = "fitted-era.json");

// The reference chain with a fitted era: version 1 (`generations` 0) or version 2.
Pack reference_fitted_pack(int generations = 2);

}  // namespace kq::content_pack
