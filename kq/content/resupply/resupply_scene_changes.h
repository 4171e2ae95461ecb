// The resupply scene against the scene it replaces: everything kept, doors, placements, assets,
// floors and solids only added, the domain only widened, and the solids of three Home 6 door
// leaves taken out of the static geometry (they are doors 5, 6 and 7 from now on).
#pragma once

#include <set>
#include <span>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/resupply/resupply_records.h"

namespace kq::content::resupply {

// P is the predecessor set, N the set built from the resupply presentation.
Status check_resupply_scene_changes(const ContentSet& P, const ContentSet& N,
                                    const workday::Doors& doors,
                                    std::span<const DoorRemoval> removals);

// Proves that the removed solids are the leaves' geometry, placed where the doors stand; gives
// the predecessor's solids without them.
Result<std::vector<Triangle>> check_home6_door_role_changes(const Physical& physical,
                                                            const workday::Doors& doors,
                                                            std::span<const DoorRemoval> removals);

// The solids whose index is not in `removed`, in their order.
std::vector<Triangle> collect_home6_doors(std::span<const Triangle> solids,
                                          const std::set<std::uint64_t>& removed);

}  // namespace kq::content::resupply
