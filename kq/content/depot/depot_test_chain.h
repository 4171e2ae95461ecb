// The chain the depot tests stand on: the builder's depot base (the workday chain with a
// resupply and a resupply scene era above it) admitted through the resupply and resupply scene
// steps' own checks, over a workday set standing in for the hunt era, and the depot era over it.
#pragma once

#include <filesystem>
#include <functional>

#include "kq/content/depot/depot_era.h"
#include "kq/content/manifest/presentation_document.h"
#include "kq/content/resupply/resupply_test_chain.h"
#include "kq/content/resupply_scene/resupply_scene_test_chain.h"
#include "tools/content-pack/depot_pack.h"

namespace kq::content::depot::testing {

// The depot base with a depot era above it.
inline content_pack::DepotBase depot_pack() {
  content_pack::DepotBase base = content_pack::depot_base_pack();
  content_pack::add_depot_era(base.pack);
  return base;
}

// The resupply scene era of the pack written to `dir`, admitted over its resupply era, itself
// admitted over the workday set given the village scene's placements and assets.
inline Result<ContentSet> admit_resupply_scene(const std::filesystem::path& dir, const content_pack::DepotBase& base,
                                               bool full_load = false) {
  const Presentation village =
      KQ_TRY(read_presentation(resupply::testing::read_text(dir / content_pack::kVillagePresentation)));
  ContentSet predecessor = KQ_TRY(resupply::testing::admit_resupply(dir, full_load, [&](ContentSet& set) {
    set.manifest.placements = village.manifest.placements;
    set.manifest.assets = village.manifest.assets;
  }));
  return resupply_scene::testing::admit_scene_over(dir, std::move(predecessor), full_load,
                                                   {base.revision, base.producer});
}

// The depot era at `era_path` in `dir`, admitted over the resupply scene, which `change` may
// alter first.
inline Result<ContentSet> admit_depot(const std::filesystem::path& dir, const content_pack::DepotBase& base,
                                      const std::function<void(ContentSet&)>& change = {},
                                      const std::string& era_path = "depot-era.json") {
  ContentSet predecessor = KQ_TRY(admit_resupply_scene(dir, base));
  if (change) change(predecessor);
  const std::string bytes = resupply::testing::read_text(dir / era_path);
  const Era era = KQ_TRY(json::read<Era>(bytes));
  KQ_TRY(check_depot_descriptor(era));
  return admit_depot_era(std::move(predecessor), std::filesystem::canonical(dir), era, as_bytes(bytes));
}

}  // namespace kq::content::depot::testing
