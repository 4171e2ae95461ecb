/*
 * Decides whether the provisioner's working day fits the village, the calendar, the doors and her
 * private terms, and returns its encoded text. Counts and identity are tested first, because the
 * later steps index phases and service sites without testing sizes again. Stations follow, then
 * home and destinations, the schedule, the service sites and finally the routes, which look up
 * stations already known to be unique. The legs the routes must cover are not listed anywhere but
 * derived from the order of the phases.
 */
#include "kq/content/resupply/resupply_route.h"

#include <algorithm>

#include "kq/content/chain/text_rules.h"
#include "kq/json/codec.h"

namespace kq::content::resupply {

namespace {

using workday::Definitions;
using workday::Route;
using workday::Station;

// The pointer leads into the routine's own list, so it holds only while that list is unchanged. An
// unknown id gives null.
const Station* find_station(const Definitions& r, std::uint16_t id) {
  for (const Station& s : r.stations) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

bool is_station_id(const Definitions& r, std::uint16_t id) { return find_station(r, id) != nullptr; }

// A single message covers every rule here, so the text does not tell which one failed.
Status check_identity(const Definitions& r, std::size_t encoded, const Physical& physical,
                      const Terms& terms, EmbeddedDocuments& documents) {
  constexpr const char* kText = "Orla routine identity/reservation";
  if (encoded > kRoutineEncodingBound || r.schema != kRoutineSchema) return fail(kText);
  const Roster* roster = KQ_TRY(documents.roster());
  // The roster is searched by role, and the unit found must be both the actor and the provider of
  // the routine's offer.
  const auto unit = find_staff_unit_by_routine(*roster, r.actor.role);
  if (!unit || *unit != r.actor.id || r.offer.provider != r.actor.id) return fail(kText);
  // Facing runs from 0 to 359999 thousandths of a degree; 360000 is refused, being the same
  // direction as 0. The exact counts of four stations, four routes, five phases and two service
  // sites are what later steps rely on.
  if (r.actor.semantic_id != "cloverhollow_provisioner" || r.actor.role != "cloverhollow_provisioner" ||
      r.calendar_offset > 518399 || !workday::is_point_in_domain(r.actor.initial_position, physical) ||
      r.actor.initial_facing_millidegrees < 0 || r.actor.initial_facing_millidegrees > 359999 ||
      r.stations.size() != 4 || r.routes.size() != 4 || r.phases.size() != 5 || !r.seeds.empty() ||
      !r.commodities.empty() || r.offer != terms.offers[0] || r.service_sites.size() != 2) {
    return fail(kText);
  }
  return {};
}

Status check_stations(const Definitions& r, const Physical& physical) {
  std::set<std::uint16_t> ids;
  // The views point into the routine's strings, which outlive this set. Id 0 is refused, as is any
  // repeated id or name.
  std::set<std::string_view> names;
  for (const Station& s : r.stations) {
    if (s.id == 0 || !ids.insert(s.id).second || !is_content_id(s.semantic_id) ||
        !names.insert(s.semantic_id).second || !workday::is_point_in_domain(s.position, physical)) {
      return fail("Orla station identity/domain");
    }
  }
  return {};
}

Status check_schedule(const Definitions& r, const RealmCalendar& calendar) {
  // The fixed 5 relies on the phase count tested with the identity. Each start must equal the
  // calendar's tick exactly.
  for (std::size_t i = 0; i < 5; ++i) {
    if (r.phases[i].starts_at_tick != calendar.starts[i] || !is_station_id(r, r.phases[i].station)) {
      return fail("Orla authored schedule");
    }
  }
  return {};
}

// Each range must run from low to high, though equal ends are allowed. Only the two opposite
// corners are then tested against the domain.
bool approach_in_domain(const workday::Approach& a, const Physical& physical) {
  if (a.east_mm[0] > a.east_mm[1] || a.north_mm[0] > a.north_mm[1] || a.up_mm[0] > a.up_mm[1]) {
    return false;
  }
  return workday::is_point_in_domain({a.east_mm[0], a.north_mm[0], a.up_mm[0]}, physical) &&
         workday::is_point_in_domain({a.east_mm[1], a.north_mm[1], a.up_mm[1]}, physical);
}

Status check_service(const Definitions& r, const Physical& physical) {
  const auto& sites = r.service_sites;
  // Phases count from 0, so the two sites belong to the second and third phase and must name those
  // phases' stations.
  if (sites[0].phase != 1 || sites[0].station != r.phases[1].station || sites[1].phase != 2 ||
      sites[1].station != r.phases[2].station) {
    return fail("Orla staffed service approach");
  }
  for (const auto& site : sites) {
    if (!approach_in_domain(site.approach, physical)) return fail("Orla staffed service approach");
  }
  // The second site is the primary one: the routine's own service station and customer approach
  // must repeat it. The boxes are compared through their encoded text.
  if (r.service_station != sites[1].station ||
      encode_approach_box(r.customer_approach) != encode_approach_box(sites[1].approach)) {
    return fail("Orla primary service agreement");
  }
  return {};
}

bool has_door(const workday::Doors& doors, std::uint16_t id) {
  return std::ranges::any_of(doors.doors, [&](const workday::Door& d) { return d.id == id; });
}

bool is_home6_door_group(const std::vector<std::uint16_t>& group) {
  // The lists are compared in order, so {6, 5} is refused, and so is {5} alone.
  return group == std::vector<std::uint16_t>{7} || group == std::vector<std::uint16_t>{5, 6};
}

// A leg has a direction, so going from 1 to 2 and from 2 to 1 are two legs, but the same leg may
// not be given twice.
Status check_routes(const Definitions& r, const Physical& physical, const workday::Doors& doors) {
  std::set<std::uint16_t> ids;
  std::set<Leg> legs;
  for (const Route& route : r.routes) {
    if (route.id == 0 || route.version == 0 || !ids.insert(route.id).second ||
        !legs.insert({route.from, route.to}).second || !is_station_id(r, route.from) ||
        !is_station_id(r, route.to) || route.waypoints.size() < 2 || route.waypoints.size() > 64) {
      return fail("Orla route identity/bounds");
    }
    // The lookups cannot give null, and first and last waypoints exist, because the test above has
    // refused unknown stations and routes of fewer than two waypoints.
    if (route.waypoints.front().position != find_station(r, route.from)->position ||
        route.waypoints.back().position != find_station(r, route.to)->position) {
      return fail("Orla route endpoint");
    }
    for (const workday::Waypoint& w : route.waypoints) {
      if (!workday::is_point_in_domain(w.position, physical)) return fail("Orla waypoint domain");
      if (!w.door_action) continue;
      const auto& group = w.door_action->doors;
      // Points are ordered east, north, up, so the last condition keeps door actions at 20000 mm
      // north or beyond. The doors must also exist in the doors document.
      if (!is_home6_door_group(group) ||
          !std::ranges::all_of(group, [&](std::uint16_t id) { return has_door(doors, id); }) ||
          w.position[1] < 20000) {
        return fail("Orla Home 6 door group");
      }
    }
  }
  // The sets must be equal, so a missing leg fails just as an extra one does.
  if (legs != resupply_route_closure(r.phases)) return fail("Orla route graph");
  return {};
}

}  // namespace

// Phases at stations 1, 2, 3, 4, 1 give the legs 1-2, 2-3, 3-4 and 4-1. Adding to the index,
// rather than subtracting from the size, keeps an empty list from wrapping. Two phases in a row at
// one station give a leg from it to itself.
std::set<Leg> resupply_route_closure(std::span<const workday::Phase> phases) {
  std::set<Leg> legs;
  for (std::size_t i = 0; i + 1 < phases.size(); ++i) {
    legs.insert({phases[i].station, phases[i + 1].station});
  }
  return legs;
}

std::set<std::uint16_t> collect_resupply_route(std::span<const workday::Phase> phases) {
  std::set<std::uint16_t> stations;
  for (const auto& phase : phases) stations.insert(phase.station);
  return stations;
}

std::string encode_approach_box(const workday::Approach& approach) {
  return json::write_canonical(approach);
}

Result<std::string> check_resupply_route(const Definitions& routine, const Physical& physical,
                                         const workday::Doors& doors, const Terms& terms) {
  return check_resupply_route(routine, physical, doors, terms, embedded_documents());
}

Result<std::string> check_resupply_route(const Definitions& r, const Physical& physical,
                                         const workday::Doors& doors, const Terms& terms,
                                         EmbeddedDocuments& documents) {
  // Encoding comes first because its length is itself tested; the same text is returned at the
  // end, so it is built once.
  std::string encoded = workday::encode_workday_definitions_json(r);
  KQ_TRY(check_identity(r, encoded.size(), physical, terms, documents));
  KQ_TRY(check_stations(r, physical));

  const Station* home = find_station(r, r.actor.home_station);
  if (home == nullptr) return fail("Orla home station");
  std::set<std::uint16_t> all_stations;
  for (const Station& s : r.stations) all_stations.insert(s.id);
  // Four phases must cover all four stations, so each of the first four is at a different one. The
  // day starts at home and the fifth phase returns there.
  if (home->position != r.actor.initial_position || r.phases[0].station != home->id ||
      r.phases[4].station != home->id ||
      collect_resupply_route(std::span(r.phases).first(4)) != all_stations) {
    return fail("Orla home/market/shop/inn destinations");
  }

  const RealmCalendar* calendar = KQ_TRY(documents.calendar());
  KQ_TRY(check_schedule(r, *calendar));
  KQ_TRY(check_service(r, physical));
  KQ_TRY(check_routes(r, physical, doors));
  return encoded;
}

}  // namespace kq::content::resupply
