// Whether the notice catalogue fits the admitted content: the scene it pins (or a successor that
// keeps its board), the body its contact was made for, the solids that carry the notice paper and
// the one scene placement of the board.
#pragma once

#include <span>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/manifest/placement.h"
#include "kq/content/notice/notice_catalogue.h"

namespace kq::content {

// The placements, in manifest order, whose id is the catalogue placement's.
std::vector<const Placement*> collect_notice_placements(std::span<const Placement> placements,
                                                        const notice::Catalogue& catalogue);

Status check_notice_placement(const notice::Catalogue& catalogue, const ContentSet& set,
                              const NoticePins& pins = compiled_notice_pins());

// A 32-bit float in metres as whole millimetres (halves away from zero), saturating.
std::int32_t metres_to_millimetres(float metres, float factor);
// Radians as whole millidegrees (halves away from zero), saturating.
std::int32_t radians_to_millidegrees(float radians);

}  // namespace kq::content
