// The deepest chain of the reference pack: the content a release ships, and the chain the
// fuzz targets and benchmarks of the content checks start from. As deeper eras are added to the
// reference pack, this one function names the new newest era; every caller follows.
#pragma once

#include <string>
#include <vector>

#include "tools/content-pack/content_pack.h"

namespace kq::content_pack {

// The reference pack up to its deepest era (the pack's root).
Pack reference_chain();

// The reference chains that together hold every era schema the program reads: the deepest, and
// beside it those whose eras one chain cannot hold together (a fitted era of either version
// stands on the one stable base).
std::vector<Pack> reference_chains();

// The content documents of a pack (its JSON files), in the pack's order.
std::vector<const PackFile*> pack_documents(const Pack& pack);

// The paths of the era documents of the pack's chain, newest first: from the root, each document
// followed back through its `base` pin (a fitted era's), else its `predecessor` pin, to the
// first document that pins neither.
std::vector<std::string> chain_documents(const Pack& pack);

}  // namespace kq::content_pack
