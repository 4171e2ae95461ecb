// The deepest chain of the reference pack: the content a release ships, and the chain the
// fuzz targets and benchmarks of the content checks start from. As deeper eras are added to the
// reference pack, this one function names the new newest era; every caller follows.
#pragma once

#include <vector>

#include "tools/content-pack/content_pack.h"

namespace kq::content_pack {

// The reference pack up to its deepest era (the pack's root).
Pack reference_chain();

// The content documents of a pack (its JSON files), in the pack's order.
std::vector<const PackFile*> pack_documents(const Pack& pack);

}  // namespace kq::content_pack
