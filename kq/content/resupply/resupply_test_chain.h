// The chain the resupply tests stand on: the reference pack up to the workday era, with the
// Home 6 door leaves among its solids and a hunt part, standing in for the hunt era's set.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "kq/content/chain/content_era.h"
#include "kq/content/resupply/resupply_era.h"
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

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The pack's resupply era (at "resupply-era.json" in `dir`) admitted over the hunt-like
// predecessor, which `change_predecessor` may alter first.
inline Result<ContentSet> admit_resupply(const std::filesystem::path& dir, bool full_load,
                                         const std::function<void(ContentSet&)>& change_predecessor = {}) {
  ContentSet predecessor = KQ_TRY(hunt_like_predecessor(dir, full_load));
  if (change_predecessor) change_predecessor(predecessor);
  const std::string bytes = read_text(dir / "resupply-era.json");
  Era era = KQ_TRY(json::read<Era>(bytes));
  KQ_TRY(check_resupply_descriptor(era));
  return admit_resupply_era(std::move(predecessor), std::filesystem::canonical(dir), std::move(era),
                            as_bytes(bytes), full_load);
}

}  // namespace kq::content::resupply::testing
