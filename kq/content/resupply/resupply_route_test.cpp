/*
 * Runs check_resupply_route on a reference routine, changed in one respect per case, and compares
 * the full outcome: "accepted" or the exact error text. Each case gets a newly built fixture, so
 * changes never add up. Where a change could break two rules at once, the data is arranged so that
 * the expected text shows which rule refuses first. The last test calls the two schedule helpers
 * directly, with hand-made phases and no pack.
 */
#include "kq/content/resupply/resupply_route.h"

#include <gtest/gtest.h>

#include <functional>

#include "kq/content/workday_era/workday_doors.h"
#include "tools/content-pack/resupply_pack.h"

namespace kq::content::resupply {
namespace {

namespace pack = kq::content_pack;
using workday::Definitions;
using workday::Phase;
using workday::Waypoint;

// Holds the four inputs of the check by value, so a case can change the routine, the scene or the
// doors without touching another case.
struct Fixture {
  Definitions routine;
  Physical physical;
  workday::Doors doors;
  Terms terms;
};

// The three additions all work on the one pack. Scene and doors are then parsed from its files,
// while routine and terms come from the pack library's own texts; all four must belong together,
// or the unchanged routine would not be accepted.
Fixture reference() {
  pack::Pack built = pack::smallest_pack();
  pack::add_reference_equipment_eras(built);
  pack::add_workday_era(built);
  pack::add_resupply_era(built);
  return {workday::read_workday_definitions(pack::resupply_routine_text()).value(),
          read_physical(pack::find_file(built, "resupply/physical.json")->bytes).value(),
          workday::read_workday_doors(pack::find_file(built, "resupply/doors.json")->bytes).value(),
          json::read<Terms>(pack::resupply_terms_text()).value()};
}

// Folds success and failure into one string, so a single comparison per case covers both and a
// wrong refusal shows its text.
std::string outcome(const Result<std::string>& result) {
  return result ? "accepted" : result.error().text();
}

// Looks a route up by id, so the cases do not depend on the order of the routes. ADD_FAILURE marks
// the test failed but does not stop it, so a valid reference must still be returned; the list must
// not be empty.
workday::Route& route(Definitions& r, std::uint16_t id) {
  for (auto& route : r.routes) {
    if (route.id == id) return route;
  }
  ADD_FAILURE() << "no route " << id;
  return r.routes.front();
}

// The assertion ends the test on a refusal, before the result is dereferenced.
TEST(ResupplyRoute, ReferenceRoutineGivesItsCompactEncoding) {
  const Fixture f = reference();
  const auto encoded = check_resupply_route(f.routine, f.physical, f.doors, f.terms);
  ASSERT_TRUE(encoded) << encoded.error().text();
  EXPECT_EQ(*encoded, workday::encode_workday_definitions_json(f.routine));
}

TEST(ResupplyRoute, Rules) {
  // Many rules share this text, so such a case proves that one of them refused, not which one.
  const std::string identity = "Orla routine identity/reservation";
  struct Case {
    std::string name;
    std::function<void(Fixture&)> change;
    std::string text;
  };
  // Limits are tested from both sides: calendar offset 518399 passes and 518400 fails, facing
  // 359999 passes and 360000 fails, 64 waypoints pass and 65 fail.
  const std::vector<Case> cases = {
      {"encoding over 16384 bytes",
       [](Fixture& f) {
         // Padding a station id lengthens the encoding without breaking any rule before it.
         auto& r = route(f.routine, 6);
         // Stops at the first size above the bound. The added waypoints copy the first one and go
         // in right behind it, so both ends of the route stay at their stations. The expected text
         // is the identity one, so the size is judged before the waypoint count, whatever that
         // count has reached.
         while (workday::encode_workday_definitions_json(f.routine).size() <= kRoutineEncodingBound) {
           r.waypoints.insert(r.waypoints.begin() + 1, r.waypoints.front());
         }
       },
       identity},
      {"schema version 1", [](Fixture& f) { f.routine.schema = "velquor.v4.workday-definitions/1"; }, identity},
      {"actor not the provisioner's unit", [](Fixture& f) { f.routine.actor.id = 3; }, identity},
      {"offer of another provider", [](Fixture& f) { f.routine.offer.provider = 3; }, identity},
      {"semantic id", [](Fixture& f) { f.routine.actor.semantic_id = "orla"; }, identity},
      {"calendar offset 518399", [](Fixture& f) { f.routine.calendar_offset = 518399; }, "accepted"},
      {"calendar offset 518400", [](Fixture& f) { f.routine.calendar_offset = 518400; }, identity},
      {"facing 359999", [](Fixture& f) { f.routine.actor.initial_facing_millidegrees = 359999; }, "accepted"},
      {"facing 360000", [](Fixture& f) { f.routine.actor.initial_facing_millidegrees = 360000; }, identity},
      {"facing -1", [](Fixture& f) { f.routine.actor.initial_facing_millidegrees = -1; }, identity},
      {"start outside the domain", [](Fixture& f) { f.routine.actor.initial_position[1] = 30001; }, identity},
      {"a seed", [](Fixture& f) { f.routine.seeds.push_back({7, 6, 1}); }, identity},
      {"offer differs from the terms", [](Fixture& f) { f.routine.offer.label = "Sell meat"; }, identity},
      {"one service site", [](Fixture& f) { f.routine.service_sites.pop_back(); }, identity},
      {"station id 0", [](Fixture& f) { f.routine.stations[2].id = 0; }, "Orla station identity/domain"},
      {"two stations of one semantic id",
       [](Fixture& f) { f.routine.stations[3].semantic_id = f.routine.stations[0].semantic_id; },
       "Orla station identity/domain"},
      {"station outside the domain", [](Fixture& f) { f.routine.stations[1].position[0] = 5001; },
       "Orla station identity/domain"},
      {"no home station", [](Fixture& f) { f.routine.actor.home_station = 9; }, "Orla home station"},
      {"home elsewhere than the start", [](Fixture& f) { f.routine.actor.initial_position[0] += 1; },
       "Orla home/market/shop/inn destinations"},
      {"home, market, shop, home, home",
       [](Fixture& f) { f.routine.phases[3].station = 1; }, "Orla home/market/shop/inn destinations"},
      {"a phase one tick late", [](Fixture& f) { f.routine.phases[2].starts_at_tick += 1; },
       "Orla authored schedule"},
      {"first site's station", [](Fixture& f) { f.routine.service_sites[0].station = 3; },
       "Orla staffed service approach"},
      {"east bounds upper first",
       [](Fixture& f) {
         // The two numbers stay the same and only their order changes: a range must be given as
         // lower, then upper.
         auto& east = f.routine.service_sites[0].approach.east_mm;
         std::swap(east[0], east[1]);
       },
       "Orla staffed service approach"},
      {"approach corner outside the domain", [](Fixture& f) { f.routine.service_sites[0].approach.north_mm[1] = 30001; },
       "Orla staffed service approach"},
      {"service station", [](Fixture& f) { f.routine.service_station = 2; }, "Orla primary service agreement"},
      {"customer approach", [](Fixture& f) { f.routine.customer_approach.up_mm[1] = 2001; },
       "Orla primary service agreement"},
      {"route id 0", [](Fixture& f) { f.routine.routes[0].id = 0; }, "Orla route identity/bounds"},
      {"route version 0", [](Fixture& f) { f.routine.routes[0].version = 0; }, "Orla route identity/bounds"},
      {"repeated route id", [](Fixture& f) { f.routine.routes[1].id = f.routine.routes[0].id; },
       "Orla route identity/bounds"},
      {"one waypoint", [](Fixture& f) { route(f.routine, 6).waypoints.pop_back(); }, "Orla route identity/bounds"},
      {"64 waypoints",
       [](Fixture& f) {
         // Filling up behind the first waypoint keeps both endpoints, so only the count changes.
         // The inserted value refers into the vector itself, which vector::insert allows.
         auto& w = route(f.routine, 6).waypoints;
         while (w.size() < 64) w.insert(w.begin() + 1, w.front());
       },
       "accepted"},
      {"65 waypoints",
       [](Fixture& f) {
         // The same filling with one more waypoint, which puts the count just over the limit.
         auto& w = route(f.routine, 6).waypoints;
         while (w.size() < 65) w.insert(w.begin() + 1, w.front());
       },
       "Orla route identity/bounds"},
      {"route from no station", [](Fixture& f) { route(f.routine, 6).from = 9; }, "Orla route identity/bounds"},
      {"route ends away from its station", [](Fixture& f) { route(f.routine, 6).waypoints.back().position[2] = 1; },
       "Orla route endpoint"},
      {"waypoint outside the domain",
       [](Fixture& f) {
         // The bad point goes between the ends; at either end the endpoint rule could answer in
         // place of the domain rule.
         auto& w = route(f.routine, 6).waypoints;
         w.insert(w.begin() + 1, Waypoint{{0, -5001, 0}, std::nullopt});
       },
       "Orla waypoint domain"},
      {"doors 6 then 5", [](Fixture& f) { route(f.routine, 8).waypoints[1].door_action->doors = {6, 5}; },
       "Orla Home 6 door group"},
      {"door 7 south of the Home 6 line",
       [](Fixture& f) {
         // Only the north coordinate moves and the door action stays, so the refusal concerns
         // where the door is used, not which door it is.
         auto& w = route(f.routine, 5).waypoints[1];
         w.position[1] = 19999;
       },
       "Orla Home 6 door group"},
      {"a door of the workday", [](Fixture& f) { route(f.routine, 5).waypoints[1].door_action->doors = {3}; },
       "Orla Home 6 door group"},
      {"door 7 missing from the doors",
       [](Fixture& f) { f.doors.doors.pop_back(); }, "Orla Home 6 door group"},
      {"a route running backwards",
       [](Fixture& f) {
         // Stations and waypoints are turned round together, so each end still lies at its station
         // and the endpoint rule passes. What remains wrong is the direction: the schedule has no
         // such leg.
         auto& r = route(f.routine, 6);
         std::swap(r.from, r.to);
         std::reverse(r.waypoints.begin(), r.waypoints.end());
       },
       "Orla route graph"},
  };
  for (const auto& c : cases) {
    Fixture f = reference();
    c.change(f);
    // The case name goes into the message because many cases expect the same text.
    EXPECT_EQ(outcome(check_resupply_route(f.routine, f.physical, f.doors, f.terms)), c.text) << c.name;
  }
}

TEST(ResupplyRoute, LegsAndStationsOfTheSchedule) {
  // Every phase gets the same first value, 0, so the expected sets follow from the order of the
  // stations alone.
  auto phases = [](std::vector<std::uint16_t> stations) {
    std::vector<Phase> out;
    for (auto s : stations) out.push_back({0, s});
    return out;
  };
  using Legs = std::set<Leg>;
  // Five phases give four legs. The last phase is not joined to the first: that would add {1, 1},
  // which the expected set lacks. The parentheses keep the commas in the braces from splitting the
  // macro's arguments.
  EXPECT_EQ(resupply_route_closure(phases({1, 2, 3, 4, 1})), (Legs{{1, 2}, {2, 3}, {3, 4}, {4, 1}}));
  // Four steps but two legs, because repeated legs fall together in the set; the two directions
  // count separately.
  EXPECT_EQ(resupply_route_closure(phases({1, 2, 1, 2, 1})), (Legs{{1, 2}, {2, 1}}));
  // Staying at a station for two phases gives the leg {1, 1}; it is not dropped.
  EXPECT_EQ(resupply_route_closure(phases({1, 1, 2, 3, 1})), (Legs{{1, 1}, {1, 2}, {2, 3}, {3, 1}}));
  // The set sorts the stations, so the order of the visits is lost.
  EXPECT_EQ(collect_resupply_route(phases({4, 3, 2, 1})), (std::set<std::uint16_t>{1, 2, 3, 4}));
  EXPECT_EQ(collect_resupply_route(phases({1, 2, 1, 2})), (std::set<std::uint16_t>{1, 2}));
  // No phases is valid input and gives no stations.
  EXPECT_TRUE(collect_resupply_route({}).empty());
}

}  // namespace
}  // namespace kq::content::resupply
