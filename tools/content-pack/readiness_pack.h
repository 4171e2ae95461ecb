// The readiness era of the reference pack: the approved clocks, a presentation made from the
// pack's fitted art, the rules proof it cites and the constructor it names, and the values the
// program compiles in of them.
#pragma once

#include <cstdint>
#include <string>

#include "tools/content-pack/content_pack.h"


namespace kq::content_pack {

// The approved clocks in their canonical form (61 bytes).
std::string readiness_clocks_text();

// The constructor the reference presentation names, as deterministic bytes.
std::string readiness_constructor_bytes();

// The rules proof: an earlier readiness era on the predecessor `predecessor` (the pin text of
// the era it stands on) over the approved clocks at "readiness/definitions.json", without a
// presentation.
std::string readiness_rules_proof(const std::string& predecessor);

// A presentation of every fit of the fitted art at `art_path` of the pack, citing `rules`.
std::string readiness_presentation_text(const Pack& pack, const PackFile& rules,
                                        const std::string& art_path = "fitted-art.json");

// What the era step may be given beside the reference: a definitions document of other text,
// no presentation, or the members of the era document in another order.
struct ReadinessOptions {
  std::string definitions = readiness_clocks_text();
  bool presentation = true;
  // The era document with `definitions` before `predecessor`: the same length, another digest.
  bool reordered = false;
};

// Adds above the pack's root (a fitted era) the definitions, the rules proof, the presentation
// and a readiness era at `era_path`; the era becomes the root.
void add_readiness_era(Pack& pack, const ReadinessOptions& options = {},
                       const std::string& era_path = "readiness-era.json");

// The reference chain with a fitted era of two earlier generations and a readiness era above it.
Pack reference_readiness_pack(const ReadinessOptions& options = {});

// The header of the approved readiness content the program compiles in.
std::string approved_readiness_header();

}  // namespace kq::content_pack
