#include "tools/content-pack/reference_chain.h"

#include "tools/content-pack/traversal_pack.h"

namespace kq::content_pack {

// The newest traversal era the closure admits: the reading era of branch B, over the expedition
// and every era below it.
Pack reference_chain() { return reference_traversal_pack().pack; }

std::vector<const PackFile*> pack_documents(const Pack& pack) {
  std::vector<const PackFile*> documents;
  for (const PackFile& file : pack.files) {
    if (file.path.ends_with(".json")) documents.push_back(&file);
  }
  return documents;
}

}  // namespace kq::content_pack
