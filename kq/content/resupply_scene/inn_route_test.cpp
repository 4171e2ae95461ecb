/*
 * Runs check_inn_route over a table of small edits to one accepted pair of routines. Each case
 * starts from a fresh fixture, applies its change and compares the outcome as text, so it shows
 * which rule answered and not merely that something was refused. The check stops at the first
 * broken rule, so a change has to leave the earlier rules intact to reach the one it is meant for.
 */
#include "kq/content/resupply_scene/inn_route.h"

#include <gtest/gtest.h>

#include <functional>

#include "tools/content-pack/resupply_pack.h"

namespace kq::content::resupply_scene {
namespace {

using workday::Definitions;
using workday::DoorAction;
using workday::Route;
using workday::Waypoint;

template <class T>
std::string outcome(const Result<T>& result) {
  return result ? "accepted" : result.error().text();
}

// A reference has to be returned even when the id is absent, so the failure is recorded and the
// first route stands in. The test continues but is already marked as failed.
Route& route(Definitions& d, std::uint16_t id) {
  for (auto& r : d.routes) {
    if (r.id == id) return r;
  }
  ADD_FAILURE() << "no route " << id;
  return d.routes.front();
}

Waypoint at(std::int32_t east, std::int32_t north) { return {{east, north, 0}, std::nullopt}; }

// The resupply era's routine and the scene's: seven detour points A..G at the end of route 7
// and G..A at the start of route 8, which then walks home as before.
struct Fixture {
  Definitions previous;
  Definitions routine;
};

// The routine begins as a copy of the previous one, so whatever is not edited here matches in the
// final comparison.
Fixture reference() {
  Fixture f{workday::read_workday_definitions(content_pack::resupply_routine_text()).value(), {}};
  f.routine = f.previous;
  Route& out = route(f.routine, 7);
  Route& back = route(f.routine, 8);
  out.version = back.version = 2;
  std::vector<Waypoint> detour;
  // Runs from (4000, 14000) through (3900, 14100) to (3400, 14600); the last position is then
  // replaced.
  for (int i = 0; i < 7; ++i) detour.push_back(at(4000 - 100 * i, 14000 + 100 * i));
  // Outbound: shop, then the detour, ending at the inn (the last point is the inn itself).
  detour.back().position = out.waypoints.back().position;
  // The braced list copies the first point before the assignment replaces the vector's contents.
  // With the detour added the route has 1 + 7 = 8 points.
  out.waypoints = {out.waypoints.front()};
  out.waypoints.insert(out.waypoints.end(), detour.begin(), detour.end());
  // Return: the detour backwards from the inn, then the old route whole: its home passage
  // starts at the inn, the waypoint before its first door action.
  const auto& old_back = route(f.previous, 8).waypoints;
  // This puts the end of route 7 at the front of route 8. The endpoint check accepts that only if
  // the old route 8 starts at the same position.
  back.waypoints.assign(detour.rbegin(), detour.rend());
  back.waypoints.insert(back.waypoints.end(), old_back.begin(), old_back.end());
  return f;
}

TEST(InnRoute, Rules) {
  struct Case {
    std::string name;
    std::function<void(Fixture&)> change;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"reference", [](Fixture&) {}, "accepted"},
      {"no old route 8", [](Fixture& f) { route(f.previous, 8).id = 9; }, "old inn route"},
      {"no new route 7", [](Fixture& f) { route(f.routine, 7).id = 9; }, "new inn route"},
      {"new version 3", [](Fixture& f) { route(f.routine, 7).version = 3; }, "inn route version/length"},
      {"old version 2", [](Fixture& f) { route(f.previous, 7).version = 2; }, "inn route version/length"},
      {"outbound of 6 waypoints",
       [](Fixture& f) {
         auto& w = route(f.routine, 7).waypoints;
         // Eight points less three, plus the old start put back, makes six. Both ends still match,
         // so the length alone is at fault.
         w.erase(w.begin(), w.begin() + 3);
         w.insert(w.begin(), route(f.previous, 7).waypoints.front());
       },
       "inn route version/length"},
      {"outbound of 65 waypoints",
       [](Fixture& f) {
         // Copies of the first point go in right behind it, which leaves both ends and the last
         // seven points as they were.
         auto& w = route(f.routine, 7).waypoints;
         while (w.size() < 65) w.insert(w.begin() + 1, w.front());
       },
       "inn route version/length"},
      {"outbound of 64 waypoints",
       [](Fixture& f) {
         // 64 is the longest route accepted, one point shorter than in the case above.
         auto& w = route(f.routine, 7).waypoints;
         while (w.size() < 64) w.insert(w.begin() + 1, w.front());
       },
       "accepted"},  // the points before the detour are the route's own to choose
      {"first point moved", [](Fixture& f) { route(f.routine, 7).waypoints.front().position[2] = 1; },
       "inn route version/length"},
      {"a door action on the third-last outbound point",
       [](Fixture& f) {
         auto& w = route(f.routine, 7).waypoints;
         // Index 5 of 8 lies within the detour at indices 1 to 7, so the check on each detour
         // point answers before the one on the whole route.
         w[w.size() - 3].door_action = DoorAction{{7}, true};
       },
       "inn detour adds door action"},
      {"a door action on the first outbound point",
       [](Fixture& f) { route(f.routine, 7).waypoints.front().door_action = DoorAction{{7}, true}; },
       "outbound inn door action"},
      {"old return with a door action first",
       [](Fixture& f) { route(f.previous, 8).waypoints.front().door_action = DoorAction{{7}, true}; },
       "home approach anchor"},
      {"old return without a door action",
       [](Fixture& f) {
         // With no action to find, the old route has no home passage to compare with.
         for (auto& w : route(f.previous, 8).waypoints) w.door_action.reset();
       },
       "home approach anchor"},
      {"a point inserted in the home passage",
       [](Fixture& f) {
         auto& w = route(f.routine, 8).waypoints;
         // Inserting before the last point keeps the end position, so the endpoint check passes
         // and the comparison of the tail has to catch the change.
         w.insert(w.end() - 1, at(-2000, 27000));
       },
       "inn return changes home passage"},
      {"a door action before the home passage",
       [](Fixture& f) {
         auto& w = route(f.routine, 8).waypoints;
         // Index 7 is the first point after the return detour at 0 to 6, and the tail is
         // untouched, so only the rule on door actions ahead of the passage is broken.
         w.insert(w.begin() + 7, Waypoint{{0, 20000, 0}, DoorAction{{7}, true}});
       },
       "inn return changes home passage"},
      {"a return detour that is not the outbound reversed",
       [](Fixture& f) { route(f.routine, 8).waypoints[3].position[0] += 1; }, "routine changed outside inn detour"},
      {"a detour changed on both routes alike",
       [](Fixture& f) {
         // Index 0 is the shop, so index 3 here is C, the third detour point. In the return order
         // G..A, C is at index 4, and moving both by one keeps the two detours exact reverses.
         route(f.routine, 7).waypoints[3].position[0] += 1;
         auto& back = route(f.routine, 8).waypoints;
         back[back.size() > 0 ? 4 : 0].position[0] += 1;
       },
       "accepted"},
      {"another route changed", [](Fixture& f) { route(f.routine, 6).version = 2; }, "routine changed outside inn detour"},
      {"route 7 from another station", [](Fixture& f) { route(f.routine, 7).from = 2; },
       "routine changed outside inn detour"},
      {"the offer changed", [](Fixture& f) { f.routine.offer.label = "x"; }, "routine changed outside inn detour"},
  };
  for (const auto& c : cases) {
    Fixture f = reference();
    c.change(f);
    EXPECT_EQ(outcome(check_inn_route(f.previous, f.routine)), c.text) << c.name;
  }
}

}  // namespace
}  // namespace kq::content::resupply_scene
