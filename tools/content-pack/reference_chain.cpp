#include "tools/content-pack/reference_chain.h"

#include "tools/content-pack/captain_pack.h"
#include "tools/content-pack/fitted_pack.h"
#include "tools/content-pack/grounded_defeat_pack.h"
#include "tools/content-pack/hunt_pack.h"
#include "tools/content-pack/pack_json.h"
#include "tools/content-pack/traversal_pack.h"

namespace kq::content_pack {

// The newest era the closure admits: the captain selection with its halving art, over the
// grounded defeat scene of the Old Warrens, the readiness and fitted eras, the domino era and
// every era below it.
Pack reference_chain() { return reference_captain_pack(true); }

Pack fuzzed_chain() { return reference_hunt_pack(); }

Pack released_chain() { return reference_chain(); }

std::vector<Pack> reference_chains() {
  std::vector<Pack> chains;
  chains.push_back(reference_chain());
  // A version 1 fitted era (the deepest chain holds a version 2 one), and the grounded defeat
  // descriptor with a wall, which stands on the readiness era.
  chains.push_back(reference_fitted_pack(0));
  chains.push_back(reference_grounded_defeat_pack());
  return chains;
}

std::vector<const PackFile*> pack_documents(const Pack& pack) {
  std::vector<const PackFile*> documents;
  for (const PackFile& file : pack.files) {
    if (file.path.ends_with(".json")) documents.push_back(&file);
  }
  return documents;
}

std::vector<std::string> chain_documents(const Pack& pack) {
  std::vector<std::string> paths;
  for (std::string path = pack.root; find_file(pack, path) != nullptr && paths.size() <= pack.files.size();) {
    paths.push_back(path);
    const json::Value document = parse(pack, path);
    const json::Value* pin = document.find("base");
    if (pin == nullptr || pin->find("path") == nullptr) pin = document.find("predecessor");
    if (pin == nullptr || pin->find("path") == nullptr || pin->find("path")->as_text() == nullptr) break;
    path = beside(path, *pin->find("path")->as_text());
  }
  return paths;
}

}  // namespace kq::content_pack
