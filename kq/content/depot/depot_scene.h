// The depot's additive scene rule: the depot scene is the resupply scene it stands on with
// exactly the depot additions appended (three placements with their assets, floors and solids),
// the same doors, and everything else of the manifest and physical record unchanged.
#pragma once

#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/depot/depot_records.h"
#include "kq/content/workday_era/workday_doors.h"

namespace kq::content::depot {

inline constexpr std::size_t kPredecessorPlacements = 151;
inline constexpr std::size_t kDepotPlacements = 154;

// `predecessor` is the set the depot stands on, `scene` the set its presentation gave.
Status check_depot_scene(const ContentSet& predecessor, const ContentSet& scene, const workday::Doors& doors,
                         const Additions& additions);

// Whether a placed model names an asset the predecessor already has, or one the scene lacks or
// pins with other content than the model's.
bool placed_models_conflict(const std::vector<PlacedModel>& placed, const FilePinMap& before,
                            const FilePinMap& after);

}  // namespace kq::content::depot
