// The resupply scene's routine may change the resupply era's routine only by a detour to the
// inn on the two inn routes (7 out, 8 back): seven waypoints at the end of the outbound route,
// the same seven reversed at the start of the return route, which then ends with the old walk
// home through the Home 6 doors.
#pragma once

#include "kq/base/error.h"
#include "kq/content/workday_era/workday_definitions.h"

namespace kq::content::resupply_scene {

// `previous` is the resupply era's routine, `routine` the scene's.
Status check_inn_route(const workday::Definitions& previous, const workday::Definitions& routine);

}  // namespace kq::content::resupply_scene
