// The chain the resupply tests stand on: the reference pack up to the workday era, with the
// Home 6 door leaves among its solids and a hunt part, standing in for the hunt era's set.
#pragma once

#include <filesystem>

#include "kq/content/chain/content_era.h"
#include "kq/content/world/physical.h"
#include "tools/content-pack/resupply_pack.h"

namespace kq::content::resupply::testing {

inline content_pack::Pack resupply_pack() {
  content_pack::Pack built = content_pack::smallest_pack();
  content_pack::add_reference_equipment_eras(built);
  content_pack::add_workday_era(built);
  content_pack::add_resupply_era(built);
  return built;
}

// The workday era's set (read from `dir`, where resupply_pack() was written) as a hunt era
// would leave it.
inline Result<ContentSet> hunt_like_predecessor(const std::filesystem::path& dir, bool full_load) {
  ContentSet set = KQ_TRY(check_content_era(dir / "workday-era.json", 1, full_load));
  set.physical.solids = json::read<std::vector<Triangle>>(content_pack::home6_door_solids()).value();
  set.workday->hunt_part = HuntPart{};
  return set;
}

}  // namespace kq::content::resupply::testing
