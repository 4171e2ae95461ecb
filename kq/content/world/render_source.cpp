/*
 * Bounds the number of groups and ranges first, then walks the groups in order and returns the
 * first breach it meets.
 */
#include "kq/content/world/render_source.h"

#include <tuple>

namespace kq::content {

Status check_render_source_selection(std::span<const SourceFaces> groups) {
  if (groups.empty() || groups.size() > 18) return fail("render source selection reservation");
  std::size_t ranges = 0;
  for (const auto& group : groups) ranges += group.ranges.size();
  if (ranges > 321) return fail("render source selection reservation");
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto& group = groups[g];
    if (g > 0) {
      // Comparing with the direct predecessor is enough to order the whole list, and `<=` refuses
      // a repeated key as well.
      const auto& before = groups[g - 1];
      if (std::tie(group.node, group.mesh, group.primitive) <=
          std::tie(before.node, before.mesh, before.primitive)) {
        return fail("render source group order or empty selection");
      }
    }
    if (group.ranges.empty()) return fail("render source group order or empty selection");
    for (std::size_t r = 0; r < group.ranges.size(); ++r) {
      const auto [first, last] = group.ranges[r];
      // Both ends are inclusive: after 4 to 7 the next range may start at 8 but not at 7, and
      // 499999 is the highest face.
      if (first > last || last >= 500000 || (r > 0 && first <= group.ranges[r - 1][1])) {
        return fail("render source range order or reservation");
      }
    }
  }
  return ok();
}

}  // namespace kq::content
