// Whether a placement's selection of rendered source faces is well formed and small enough.
#pragma once

#include <span>

#include "kq/base/error.h"
#include "kq/content/manifest/placement.h"

namespace kq::content {

// 1 to 18 groups, 321 ranges at most, groups strictly ascending by (node, mesh, primitive), no
// empty group, ranges ascending without overlap and every face below 500000.
Status check_render_source_selection(std::span<const SourceFaces> groups);

}  // namespace kq::content
