// The provisioner's working day: her routine (a workday definitions document of version 2)
// must name her roster unit and offer, follow the realm calendar's phases between her four
// stations, and walk exactly the routes that the schedule needs.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/chain/embedded_documents.h"
#include "kq/content/resupply/resupply_records.h"
#include "kq/content/workday_era/workday_definitions.h"

namespace kq::content::resupply {

inline constexpr std::string_view kRoutineSchema = "velquor.v4.workday-definitions/2";
inline constexpr std::size_t kRoutineEncodingBound = 16384;

using Leg = std::pair<std::uint16_t, std::uint16_t>;  // from, to

// The legs between consecutive phases.
std::set<Leg> resupply_route_closure(std::span<const workday::Phase> phases);
// The stations a run of phases visits.
std::set<std::uint16_t> collect_resupply_route(std::span<const workday::Phase> phases);

// {"east_mm":[…],"north_mm":[…],"up_mm":[…]}.
std::string encode_approach_box(const workday::Approach& approach);

// Checks the routine against the scene's domain, its doors and the checked terms; gives the
// routine's compact encoding.
Result<std::string> check_resupply_route(const workday::Definitions& routine,
                                         const Physical& physical, const workday::Doors& doors,
                                         const Terms& terms);
Result<std::string> check_resupply_route(const workday::Definitions& routine,
                                         const Physical& physical, const workday::Doors& doors,
                                         const Terms& terms, EmbeddedDocuments& documents);

}  // namespace kq::content::resupply
