/*
 * Tests the rules of the workday definitions and their encoding. The builders make one day that
 * passes, together with a matching domain, doors and offers. The table applies one edit at a time
 * to a fresh day and compares the exact error text, so it also fixes which rule answers first. The
 * other tests cover the number of offers and the way from record to text and back.
 */
#include "kq/content/workday_era/workday_definitions.h"

#include <gtest/gtest.h>

#include <functional>

namespace kq::content::workday {
namespace {

// The commodity, seed and offer numbers in the builders are written out for this count, so they
// have to change with it.
constexpr std::uint64_t kItems = 2;  // coin 2, arrow 3

// Only east and north are set. The up range keeps its default, and the case with a corner at
// 1000001 relies on that lying outside it.
Physical world() {
  Physical physical;
  physical.domain = {.east = {-50000, 50000}, .north = {-50000, 50000}};
  return physical;
}

// The definitions check looks at nothing but the door ids, so the other fields keep their
// defaults.
Doors four_doors() {
  Doors doors{"velquor.v4.workday-doors/1", {}};
  for (std::uint16_t id = 1; id <= 4; ++id) {
    Door door;
    door.id = id;
    doors.doors.push_back(door);
  }
  return doors;
}

// Makes a new value on each call, so a test may change its copy. The provider is the actor's id in
// day(), as the check demands.
Offers offers() {
  Offer offer;
  offer.id = 1;
  offer.semantic_id = "offer.arrows";
  offer.label = "Arrows";
  offer.revision = 1;
  offer.provider = 3;
  offer.price_definition = 2;
  offer.price_quantity = 1;
  offer.goods_definition = 3;
  offer.goods_quantity = 10;
  return {"velquor.v4.workday-offers/1", {offer}};
}

// A straight route with version 1 and no door actions. It copies the station positions, so its
// endpoints agree with the stations until a case moves one of them.
Route route(std::uint16_t id, const Station& from, const Station& to) {
  return {id, 1, from.id, to.id, {{from.position, std::nullopt}, {to.position, std::nullopt}}};
}

// The outfitter's day: home (north of the cell line), a third station D, and the service station.
Definitions day() {
  Definitions d;
  d.schema = std::string(kDefinitionsSchema);
  const Station home{1, "home", {0, 30000, 0}};
  const Station service{2, "counter", {0, 10000, 0}};
  const Station third{3, "yard", {5000, 25000, 0}};
  // Id 3 is not a free choice: it has to be the unit that the embedded roster gives for this role.
  d.actor = {3, "lowen_hemlock", home.position, 0, 1, "cloverhollow_outfitter"};
  d.calendar_offset = 0;
  // The ticks repeat the starts of the embedded calendar, and the stations run home, yard,
  // counter, yard, home.
  d.phases = {{0, 1}, {108000, 3}, {151200, 2}, {388800, 3}, {432000, 1}};
  d.stations = {home, service, third};
  d.routes = {route(1, home, third), route(2, third, service), route(3, service, third),
              route(4, third, home)};
  // Allowed here because the route starts at home, at north 30000, which is beyond the line at
  // 20000.
  d.routes[0].waypoints[0].door_action = DoorAction{{3}, true};
  d.commodities = {{2, "item.coin", 3}, {3, "item.arrow", 20}};
  // Not in sorted order on purpose of the rule: the check compares the rows as a set.
  d.seeds = {{3, 3, 20}, {1, 2, 2}, {2, 2, 1}};
  d.offer = offers().offers[0];
  d.service_station = 2;
  // North ends at 19999, the highest value that still passes.
  d.customer_approach = {{-1000, 1000}, {0, 19999}, {0, 2000}};
  return d;
}

// Success gives an empty string, which is why passing cases in the table expect "".
std::string check(const Definitions& d, const Offers& o = offers()) {
  const auto result = check_workday_definitions(d, world(), four_doors(), o, kItems);
  return result ? "" : result.error().text();
}

TEST(WorkdayDefinitions, Rules) {
  struct Case {
    std::string name;
    std::function<void(Definitions&)> edit;
    std::string error;
  };
  constexpr auto kBounds = "workday definition bounds";
  constexpr auto kStation = "workday station identity/position";
  constexpr auto kRoute = "workday route identity/bound";
  constexpr auto kAgreement = "workday fixture/offer agreement";
  // Limits are tried from both sides where they have a passing edge, such as facing 359999 and
  // 360000. The oversized case adds 200 waypoints of 44 bytes with their commas, 8800 in all. It
  // also breaks the limit of 64 waypoints, yet expects the bounds text because the length is
  // tested first.
  const std::vector<Case> cases = {
      {"the outfitter's day", [](Definitions&) {}, ""},
      {"version 2", [](Definitions& d) { d.schema = "velquor.v4.workday-definitions/2"; }, kBounds},
      {"encoding over 8192 bytes",
       [](Definitions& d) { d.routes[1].waypoints.insert(d.routes[1].waypoints.begin() + 1, 200, {{0, 10000, 0}, std::nullopt}); },
       kBounds},
      {"actor not the outfitter's unit", [](Definitions& d) { d.actor.id = 7; }, kBounds},
      {"offer of another provider", [](Definitions& d) { d.offer.provider = 7; }, kBounds},
      {"another semantic id", [](Definitions& d) { d.actor.semantic_id = "lowen"; }, kBounds},
      {"facing 359999", [](Definitions& d) { d.actor.initial_facing_millidegrees = 359999; }, ""},
      {"facing 360000", [](Definitions& d) { d.actor.initial_facing_millidegrees = 360000; }, kBounds},
      {"facing -1", [](Definitions& d) { d.actor.initial_facing_millidegrees = -1; }, kBounds},
      {"offset 518399", [](Definitions& d) { d.calendar_offset = 518399; }, ""},
      {"offset 518400", [](Definitions& d) { d.calendar_offset = 518400; }, kBounds},
      {"five stations", [](Definitions& d) {
         // Two are added to the three of the day, giving five where four are allowed.
         d.stations.push_back({4, "a", {0, 0, 0}});
         d.stations.push_back({5, "b", {0, 0, 0}});
       }, kBounds},
      {"a service site", [](Definitions& d) { d.service_sites.push_back({}); }, kBounds},
      {"two stations with id 2", [](Definitions& d) { d.stations[2].id = 2; }, kStation},
      {"station id 0", [](Definitions& d) { d.stations[2].id = 0; }, kStation},
      {"repeated station name", [](Definitions& d) { d.stations[2].semantic_id = "home"; }, kStation},
      {"station outside the domain", [](Definitions& d) { d.stations[2].position[0] = 50001; }, kStation},
      {"no home station", [](Definitions& d) { d.actor.home_station = 9; }, "workday home station"},
      {"starts a millimetre from home", [](Definitions& d) { d.actor.initial_position[2] = 1; },
       "workday initial/service station"},
      {"serves at home", [](Definitions& d) { d.service_station = 1; }, "workday initial/service station"},
      {"third phase a tick late", [](Definitions& d) { d.phases[2].starts_at_tick = 151201; },
       "workday authored schedule"},
      {"home, service, D, service, home", [](Definitions& d) {
         // Every phase still names a known station at the right tick, so the schedule rule passes
         // and the order of the stops is what fails.
         d.phases[1].station = 2;
         d.phases[2].station = 3;
         d.phases[3].station = 2;
       }, "workday phase destinations"},
      {"one waypoint", [](Definitions& d) { d.routes[0].waypoints.pop_back(); }, kRoute},
      {"64 waypoints", [](Definitions& d) {
         // 62 points join the two already there, making 64. They go in after the first, so both
         // endpoints stay in place.
         d.routes[1].waypoints.insert(d.routes[1].waypoints.begin() + 1, 62, {{0, 10000, 0}, std::nullopt});
       }, ""},
      {"65 waypoints", [](Definitions& d) {
         d.routes[1].waypoints.insert(d.routes[1].waypoints.begin() + 1, 63, {{0, 10000, 0}, std::nullopt});
       }, kRoute},
      {"repeated pair", [](Definitions& d) {
         // The waypoints no longer fit the new stations either; the repeated pair is reported
         // because identity is tested before endpoints.
         d.routes[1].from = 1;
         d.routes[1].to = 3;
       }, kRoute},
      {"repeated route id", [](Definitions& d) { d.routes[3].id = 1; }, kRoute},
      {"version 0", [](Definitions& d) { d.routes[0].version = 0; }, kRoute},
      {"route from no station", [](Definitions& d) { d.routes[0].from = 9; }, kRoute},
      {"endpoint off its station", [](Definitions& d) { d.routes[0].waypoints.back().position[0] += 1; },
       "workday route endpoint"},
      {"waypoint outside the domain", [](Definitions& d) {
         d.routes[0].waypoints.insert(d.routes[0].waypoints.begin() + 1, {{0, 60000, 0}, std::nullopt});
       }, "workday waypoint domain"},
      {"doors 2 then 1", [](Definitions& d) { d.routes[0].waypoints[0].door_action->doors = {2, 1}; },
       "workday door activity group"},
      {"doors 1, 2, 3", [](Definitions& d) { d.routes[0].waypoints[0].door_action->doors = {1, 2, 3}; },
       "workday door activity group"},
      {"doors 1 and 2", [](Definitions& d) { d.routes[0].waypoints[0].door_action->doors = {1, 2}; }, ""},
      {"door action at north 20000", [](Definitions& d) {
         d.routes[0].waypoints.insert(d.routes[0].waypoints.begin() + 1, {{0, 20000, 0}, DoorAction{{3}, false}});
       }, ""},
      {"door action at north 19999", [](Definitions& d) {
         d.routes[0].waypoints.insert(d.routes[0].waypoints.begin() + 1, {{0, 19999, 0}, DoorAction{{3}, false}});
       }, "workday door approach ownership"},
      {"home straight to service", [](Definitions& d) {
         // The route is sound by itself and its pair is new, so only the comparison with the
         // required moves can refuse it.
         d.routes[0] = route(1, d.stations[0], d.stations[1]);
       }, "workday route graph"},
      {"commodities swapped", [](Definitions& d) { std::swap(d.commodities[0], d.commodities[1]); },
       "unsupported workday commodity"},
      {"seeds in another order", [](Definitions& d) { std::swap(d.seeds[0], d.seeds[2]); }, ""},
      {"three coins for unit 1", [](Definitions& d) { d.seeds[1].quantity = 3; }, kAgreement},
      {"a repeated seed row", [](Definitions& d) { d.seeds[0] = d.seeds[1]; }, kAgreement},
      {"offer of another label", [](Definitions& d) { d.offer.label = "Bolts"; }, kAgreement},
      {"approach north up to 20000", [](Definitions& d) { d.customer_approach.north_mm = {0, 20000}; },
       "workday customer approach"},
      {"approach east reversed", [](Definitions& d) { d.customer_approach.east_mm = {10, 5}; },
       "workday customer approach"},
      {"approach corner outside", [](Definitions& d) { d.customer_approach.up_mm = {0, 1000001}; },
       "workday customer approach"},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so that no edit carries over to the next.
    Definitions d = day();
    c.edit(d);
    EXPECT_EQ(check(d), c.error) << c.name;
  }
}

// The check reads the single offer of the offers document; called without the offers check it
// refuses an offers document that does not hold exactly one, instead of reading past its end.
TEST(WorkdayDefinitions, DirectCallWithoutTheSingleOfferIsRefused) {
  Offers none = offers();
  none.offers.clear();
  EXPECT_EQ(check(day(), none), "workday fixture/offer agreement");
  Offers two = offers();
  // Both entries equal the offer in the definitions, so nothing but their number can cause the
  // refusal.
  two.offers.push_back(two.offers[0]);
  EXPECT_EQ(check(day(), two), "workday fixture/offer agreement");
}

TEST(WorkdayDefinitions, EncodingIsTheComparedForm) {
  const Definitions d = day();
  const auto checked = check_workday_definitions(d, world(), four_doors(), offers(), kItems);
  ASSERT_TRUE(checked) << checked.error().text();
  EXPECT_EQ(*checked, encode_workday_definitions_json(d));
  EXPECT_EQ(checked->find("service_sites"), std::string::npos);
  const auto reread = read_workday_definitions(*checked);
  ASSERT_TRUE(reread) << reread.error().text();
  // The encodings are compared because Definitions has no operator== of its own.
  EXPECT_EQ(encode_workday_definitions_json(*reread), *checked);
  Definitions with_site = d;
  // Encoding applies no rules: this record would fail the check for having a service site, yet it
  // is written, and the key appears once the list is not empty.
  with_site.service_sites.push_back({2, 2, {}});
  EXPECT_NE(encode_workday_definitions_json(with_site).find(R"("service_sites":[{"phase":2)"),
            std::string::npos);
}

}  // namespace
}  // namespace kq::content::workday
