// The deepest chain of the reference pack: the chain the benchmarks of the content checks
// start from. As deeper eras are added to the
// reference pack, this one function names the new newest era; every caller follows.
#pragma once

#include <string>
#include <vector>

#include "tools/content-pack/content_pack.h"

namespace kq::content_pack {

// The reference pack up to its deepest era (the pack's root).
Pack reference_chain();

// The chain the era-documents fuzz target mutates: the hunt era's, the deepest whose eras the
// program admits by their rules alone. Above it eras are admitted only under digests the program
// compiles in of the reference content, so a mutated document re-pinned up the chain stops at the
// first of them; walking the deeper chain would also take longer than the fuzzer's timeout.
Pack fuzzed_chain();

// The folder, below the directory that the era-documents fuzz target writes the fuzzed chain
// into, that holds a second copy of the chain's files, never changed: a mutated document may pin
// the copy's documents and files, so that the eras, scenes and files it reaches lie in a
// sub-directory of the pack.
inline constexpr const char* kFuzzedChainCopy = "nested";

// The chain a development release ships: the deepest, `reference_chain()`. A package's public
// closure reaches its files because every document that pins files lies beside the era that
// reads it, where the era steps and the closure resolve its pins alike.
Pack released_chain();

// The reference chains that together hold every era schema the program reads: the deepest, and
// beside it those whose eras one chain cannot hold together (a fitted era of either version
// stands on the one stable base; a grounded defeat descriptor with a wall stands on the readiness
// era, the captain's on the Old Warrens era).
std::vector<Pack> reference_chains();

// The content documents of a pack (its JSON files), in the pack's order.
std::vector<const PackFile*> pack_documents(const Pack& pack);

// The paths of the era documents of the pack's chain, newest first: from the root, each document
// followed back through its `base` pin (a fitted era's), else its `predecessor` pin, to the
// first document that pins neither.
std::vector<std::string> chain_documents(const Pack& pack);

}  // namespace kq::content_pack
