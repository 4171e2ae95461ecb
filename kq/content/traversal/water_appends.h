// The rows a water era withdraws and appends: inn beds and furnishings, a region's floors and
// solids, a forge's interior boxes and the new water surfaces, each declared range by range in
// the selection's provenance; and no solid but a water's own bed may reach into its surface.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/traversal/traversal_records.h"
#include "kq/content/world/physical.h"

namespace kq::content::traversal {

// Every own error is "water era …"; errors of the row operations and conversions pass through.
Status check_traversal_appends(const Physical& before, const Physical& after, const Selection& s,
                               std::uint64_t kept_floors, std::uint64_t kept_solids);

// The twelve triangles of a box (east, north, east, north, up, up): bottom, top, then the sides
// at the first north, the second east, the second north and the first east.
std::array<Triangle, 12> box_triangles(const std::array<std::int32_t, 6>& box);

}  // namespace kq::content::traversal
