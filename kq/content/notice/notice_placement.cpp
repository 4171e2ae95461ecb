/*
 * Holds a notice catalogue against a content set in a chain of checks that stops at the first
 * failure: the catalogue itself, the scene, the body sizes, the solids and last the board's
 * placement. The scene gives floats in metres and radians, so they become whole millimetres and
 * millidegrees before an exact comparison with the catalogue's integers. Both conversions end in
 * one saturating step, which gives a defined result for NaN and huge values too.
 */
#include "kq/content/notice/notice_placement.h"

#include <cmath>
#include <limits>

#include "kq/content/chain/content_digest.h"
#include "kq/content/notice/notice_selection.h"

namespace kq::content {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// The nearest 32-bit integer of an already rounded value: NaN gives 0, values beyond the range
// the nearest limit.
std::int32_t saturate(double rounded) {
  // The tests come before the cast because converting NaN or an out-of-range double to an integer
  // is undefined in C++.
  if (std::isnan(rounded)) return 0;
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

std::int32_t metres_to_millimetres(float metres, float factor) {
  const float product = metres * factor;  // a 32-bit product, as the scene's coordinates are
  return saturate(static_cast<double>(std::round(product)));
}

std::int32_t radians_to_millidegrees(float radians) {
  return saturate(std::round(static_cast<double>(radians) * kDegreesPerRadian * 1000.0));
}

// The pointers refer into the caller's storage and must not outlive it; placements without an id
// are skipped.
std::vector<const Placement*> collect_notice_placements(std::span<const Placement> placements,
                                                        const notice::Catalogue& catalogue) {
  std::vector<const Placement*> found;
  for (const Placement& p : placements) {
    if (p.id && *p.id == catalogue.placement.id) found.push_back(&p);
  }
  return found;
}

Status check_notice_placement(const notice::Catalogue& catalogue, const ContentSet& set, const NoticePins& pins) {
  KQ_TRY(check_notice_catalogue(catalogue, pins));
  const bool pinned_scene = hex_text(set.current_identity) == catalogue.scene_sha256 &&
                            set.manifest.physical.sha256 == catalogue.physical_sha256;
  // The selection check runs just when the direct match fails, and admits a later scene that keeps
  // the board.
  if (!pinned_scene && !check_notice_selection_digest(set, pins)) return fail("notice current physical identity/body");
  const auto& body = set.physical.body;
  if (body.half_width_mm != catalogue.contact.body_half_width_mm ||
      body.clearance_height_mm != catalogue.contact.body_height_mm) {
    return fail("notice current physical identity/body");
  }
  const std::uint64_t solids = set.physical.solids.size();
  for (std::uint64_t face : catalogue.contact.paper_faces) {
    // A paper face is an index into the solids, so face 417 needs at least 418 of them.
    if (face >= solids) return fail("notice current physical identity/body");
  }
  const auto found = collect_notice_placements(set.manifest.placements, catalogue);
  if (found.size() != 1) return fail("notice placement count");
  const Placement& p = *found.front();
  // The scene's third coordinate goes second with its sign turned, and its second goes last: (-11,
  // 42, -13) metres becomes (-11000, 13000, 42000).
  const std::array<std::int32_t, 3> enu = {metres_to_millimetres(p.position[0], 1000.0F),
                                           metres_to_millimetres(p.position[2], -1000.0F),
                                           metres_to_millimetres(p.position[1], 1000.0F)};
  const auto model = set.manifest.assets.find(p.asset);
  const bool same = enu == catalogue.placement.position_enu_mm &&
                    p.scale == std::array<float, 3>{1.0F, 1.0F, 1.0F} &&
                    radians_to_millidegrees(p.yaw) == catalogue.placement.yaw_mdeg &&
                    model != set.manifest.assets.end() && model->second.sha256 == catalogue.placement.model_sha256;
  if (!same) return fail("notice scene placement differs");
  return ok();
}

}  // namespace kq::content
