// The rules of a physical record's water surfaces: bounded count, unique identifiers, simple
// counter-clockwise outlines inside the domain, a bounded grid reservation, no overlaps.
#pragma once

#include <span>

#include "kq/base/error.h"
#include "kq/content/world/physical.h"

namespace kq::content {

Status check_physical_water(std::span<const Water> waters, const Domain& domain);

}  // namespace kq::content
