#include "tools/content-pack/reference_chain.h"

#include "tools/content-pack/hunt_pack.h"

namespace kq::content_pack {

Pack reference_chain() { return reference_hunt_pack(); }

std::vector<const PackFile*> pack_documents(const Pack& pack) {
  std::vector<const PackFile*> documents;
  for (const PackFile& file : pack.files) {
    if (file.path.ends_with(".json")) documents.push_back(&file);
  }
  return documents;
}

}  // namespace kq::content_pack
