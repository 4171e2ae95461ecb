/*
 * Reads, writes and checks the definitions of one working day. Reading and writing go straight
 * through the JSON field lists, so a record that was read has its form but has not met the rules.
 * The check holds it against the physical domain, the doors, the offers and the embedded roster
 * and calendar. Its order matters: early steps prove list sizes and station ids that later steps
 * index and look up, and the first broken rule decides the error text.
 */
#include "kq/content/workday_era/workday_definitions.h"

#include <algorithm>
#include <set>
#include <utility>

#include "kq/content/chain/embedded_documents.h"
#include "kq/content/chain/text_rules.h"
#include "kq/content/roster/roster.h"

namespace kq::content::workday {

namespace {

// Door actions must lie at or north of this line and the customer box wholly south of it: 20000 is
// allowed for a door action and refused for the box.
constexpr std::int32_t kCellLineNorthMm = 20000;

// Gives nullptr for an unknown id. The pointer leads into d.stations, so it holds only while that
// list is unchanged.
const Station* find_station(const Definitions& d, std::uint16_t id) {
  const auto it = std::ranges::find(d.stations, id, &Station::id);
  return it == d.stations.end() ? nullptr : &*it;
}

// Must run before anything indexes the lists: the exact counts here are what make phases[4] and
// commodities[1] valid later. All its rules share one error text.
Status check_actor_and_counts(const Definitions& d, const Physical& physical, const Roster& roster) {
  const auto unit = find_staff_unit_by_routine(roster, d.actor.role);
  const bool ok = unit && *unit == d.actor.id && d.offer.provider == d.actor.id &&
                  d.actor.semantic_id == "lowen_hemlock" &&
                  d.actor.role == "cloverhollow_outfitter" &&
                  is_point_in_domain(d.actor.initial_position, physical) &&
                  d.actor.initial_facing_millidegrees >= 0 &&
                  d.actor.initial_facing_millidegrees <= 359999 && d.calendar_offset <= 518399 &&
                  !d.stations.empty() && d.stations.size() <= 4 && d.routes.size() == 4 &&
                  d.phases.size() == 5 && d.commodities.size() == 2 && d.seeds.size() == 3 &&
                  d.service_sites.empty();
  if (!ok) return fail("workday definition bounds");
  return {};
}

Status check_stations(const Definitions& d, const Physical& physical) {
  for (std::size_t i = 0; i < d.stations.size(); ++i) {
    const Station& station = d.stations[i];
    // Looking only at earlier stations tests each pair once and keeps a station from matching
    // itself.
    const auto earlier = std::span(d.stations).first(i);
    const bool repeated = std::ranges::any_of(earlier, [&](const Station& other) {
      return other.id == station.id || other.semantic_id == station.semantic_id;
    });
    if (station.id == 0 || repeated || !is_content_id(station.semantic_id) ||
        !is_point_in_domain(station.position, physical)) {
      return fail("workday station identity/position");
    }
  }
  return {};
}

Status check_route(const Definitions& d, std::size_t i, const Physical& physical,
                   const Doors& doors) {
  const Route& route = d.routes[i];
  const auto earlier = std::span(d.routes).first(i);
  const bool repeated = std::ranges::any_of(earlier, [&](const Route& other) {
    return other.id == route.id || (other.from == route.from && other.to == route.to);
  });
  const Station* from = find_station(d, route.from);
  const Station* to = find_station(d, route.to);
  // This must come before the endpoint test, which dereferences both stations and takes the first
  // and last waypoint.
  if (route.id == 0 || route.version == 0 || repeated || from == nullptr || to == nullptr ||
      route.waypoints.size() < 2 || route.waypoints.size() > 64) {
    return fail("workday route identity/bound");
  }
  if (route.waypoints.front().position != from->position ||
      route.waypoints.back().position != to->position) {
    return fail("workday route endpoint");
  }
  for (const Waypoint& waypoint : route.waypoints) {
    if (!is_point_in_domain(waypoint.position, physical)) return fail("workday waypoint domain");
    if (!waypoint.door_action) continue;
    const std::vector<std::uint16_t>& ids = waypoint.door_action->doors;
    // Whole lists are compared, so only {3} and {1, 2} in that order pass; {2, 1}, {1, 2, 3} and
    // an empty list are refused.
    if (ids != std::vector<std::uint16_t>{3} && ids != std::vector<std::uint16_t>{1, 2}) {
      return fail("workday door activity group");
    }
    for (const std::uint16_t id : ids) {
      const bool exists = std::ranges::any_of(doors.doors, [&](const Door& door) { return door.id == id; });
      // position[1] is the north coordinate. The group may be well formed and still name a door
      // that the doors document does not hold.
      if (!exists || waypoint.position[1] < kCellLineNorthMm) {
        return fail("workday door approach ownership");
      }
    }
  }
  return {};
}

}  // namespace

Result<Definitions> read_workday_definitions(std::string_view bytes) {
  return json::read<Definitions>(bytes);
}

std::string encode_workday_definitions_json(const Definitions& definitions) {
  return json::write_canonical(definitions);
}

Result<std::string> check_workday_definitions(const Definitions& d, const Physical& physical,
                                              const Doors& doors, const Offers& offers,
                                              std::uint64_t equipment_items) {
  // Made first because its length is itself a rule, and kept so that success returns the very text
  // that was measured. Exactly 8192 bytes still pass.
  std::string encoding = encode_workday_definitions_json(d);
  if (encoding.size() > kDefinitionsEncodingBound || d.schema != kDefinitionsSchema) {
    return fail("workday definition bounds");
  }
  const Roster* roster = KQ_TRY(embedded_roster());
  KQ_TRY(check_actor_and_counts(d, physical, *roster));
  KQ_TRY(check_stations(d, physical));

  const Station* home = find_station(d, d.actor.home_station);
  if (home == nullptr) return fail("workday home station");
  // Position and service station are looked at only once the home station is known to exist.
  if (d.actor.initial_position != home->position || find_station(d, d.service_station) == nullptr ||
      d.service_station == d.actor.home_station) {
    return fail("workday initial/service station");
  }

  const RealmCalendar* calendar = KQ_TRY(embedded_calendar());
  for (std::size_t k = 0; k < 5; ++k) {
    if (d.phases[k].starts_at_tick != calendar->starts[k] ||
        find_station(d, d.phases[k].station) == nullptr) {
      return fail("workday authored schedule");
    }
  }
  const std::uint16_t service = d.service_station;
  // With the tests below, the day must run home, third, service, third, home, for example 1, 3, 2,
  // 3, 1. The three stations are distinct, as service and home were already told apart.
  const std::uint16_t third = d.phases[1].station;
  if (d.phases[0].station != home->id || d.phases[4].station != d.phases[0].station ||
      third == service || third == home->id || d.phases[3].station != third ||
      d.phases[2].station != service) {
    return fail("workday phase destinations");
  }
  // The four moves between neighbouring phases, for example 1 to 3, 3 to 2, 2 to 3 and 3 to 1.
  // They are all different because the three stations are.
  std::set<std::pair<std::uint16_t, std::uint16_t>> required;
  for (std::size_t i = 0; i < 4; ++i) required.emplace(d.phases[i].station, d.phases[i + 1].station);

  for (std::size_t i = 0; i < d.routes.size(); ++i) KQ_TRY(check_route(d, i, physical, doors));
  std::set<std::pair<std::uint16_t, std::uint16_t>> walked;
  for (const Route& route : d.routes) walked.emplace(route.from, route.to);
  // Sets are compared, so routes may be listed in any order. A fourth station may be declared, but
  // no route can touch it.
  if (walked != required) return fail("workday route graph");

  // Compared in 64 bits, so that no item count wraps onto a goods number.
  const auto is_commodity = [](const Commodity& c, std::uint64_t id, std::string_view semantic_id,
                               std::uint32_t stack_limit) {
    return c.id == id && c.semantic_id == semantic_id && c.stack_limit == stack_limit;
  };
  // The goods are numbered on from the equipment items: with 2 of them, coin must be 2 and arrow
  // 3, in this order. A count of 65538, which 16 bits would cut to 2, matches nothing.
  if (!is_commodity(d.commodities[0], equipment_items, "item.coin", 3) ||
      !is_commodity(d.commodities[1], equipment_items + 1, "item.arrow", 20)) {
    return fail("unsupported workday commodity");
  }
  const std::uint16_t coin = d.commodities[0].id;
  const std::uint16_t arrow = d.commodities[1].id;
  // Row order is free, but a repeated row is not: the list has exactly three rows, so a repeat
  // leaves two in the set and the comparison fails.
  const std::set<Seed> seeds(d.seeds.begin(), d.seeds.end());
  const std::set<Seed> expected = {{1, coin, 2}, {2, coin, 1}, {d.actor.id, arrow, 20}};
  // The offers check admits exactly one offer; a caller that did not run it gets a refusal here.
  if (seeds != expected || offers.offers.size() != 1 || d.offer != offers.offers.front()) {
    return fail("workday fixture/offer agreement");
  }

  const Approach& box = d.customer_approach;
  // Two opposite corners, in the order east, north, up that a Point uses.
  const Point low{box.east_mm[0], box.north_mm[0], box.up_mm[0]};
  const Point high{box.east_mm[1], box.north_mm[1], box.up_mm[1]};
  if (low[0] > high[0] || low[1] > high[1] || low[2] > high[2] ||
      !is_point_in_domain(low, physical) || !is_point_in_domain(high, physical) ||
      high[1] >= kCellLineNorthMm) {
    return fail("workday customer approach");
  }
  return encoding;
}

}  // namespace kq::content::workday
