// What the closure's service-hours check reads of an admitted content set: the era offers, the
// staff routines the eras serve by, and the expedition's actor. The era steps that carry them
// fill them in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kq/content/workday/workday_offer.h"

namespace kq::content::hours {

// Where a routine serves: its stations, and the station of each phase (or, without sites, the
// service station in the day phase).
struct RoutineStation {
  std::uint16_t id = 0;
  std::string semantic_id;
};
struct ServiceSite {
  std::uint8_t phase = 0;  // 0 night, 1 dawn, 2 day, 3 dusk
  std::uint16_t station = 0;
};
struct Routine {
  std::uint64_t actor = 0;
  std::vector<RoutineStation> stations;
  std::uint16_t service_station = 0;
  std::vector<ServiceSite> service_sites;
};

struct ServiceInputs {
  // The offers of the newest era that carries an offers document (the resupply era's when there
  // is one, else the workday era's).
  std::vector<workday::Offer> era_offers;
  // The workday, resupply and resupply scene routines, in that order, where they were kept.
  std::vector<Routine> routines;
  std::optional<std::uint64_t> expedition_actor;
};

}  // namespace kq::content::hours
