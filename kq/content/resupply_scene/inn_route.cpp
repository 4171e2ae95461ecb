/*
 * Compares two routines by undoing the permitted edits. It copies the new routine, checks routes 7
 * and 8 in that copy, puts their old waypoints and version back, and then requires the whole copy
 * to encode to the same JSON as the old routine. The checks on a route must run before its
 * waypoints are put back, because that step overwrites the points they read. Neither argument is
 * modified, and the first broken rule ends the check with its own text.
 */
#include "kq/content/resupply_scene/inn_route.h"

#include <algorithm>
#include <array>

namespace kq::content::resupply_scene {

namespace {

using workday::Route;
using workday::Waypoint;

constexpr std::uint16_t kOutbound = 7;
constexpr std::uint16_t kReturn = 8;
constexpr std::size_t kDetour = 7;

// Gives the first route with this id, or null. The cast gives both returns the same pointer type,
// const or not, which the deduced auto* needs; a bare nullptr would not compile.
template <class Routes>
auto* find_route(Routes& routes, std::uint16_t id) {
  for (auto& route : routes) {
    if (route.id == id) return &route;
  }
  return static_cast<decltype(&routes.front())>(nullptr);
}

using Detour = std::array<Point, kDetour>;

// The home passage runs from the point before the old route's first door action to its end. With
// the first action at index 3 of 10 points, it is indices 2 to 9, so m is 8 and the last 8 new
// points must serialize alike.
Status check_return_passage(const Route& old_route, const Route& new_route) {
  const auto& old_points = old_route.waypoints;
  const auto first_action =
      std::ranges::find_if(old_points, [](const Waypoint& w) { return w.door_action.has_value(); });
  // An action on point 0 leaves no point before it to start from, and k - 1 would wrap.
  if (first_action == old_points.end() || first_action == old_points.begin()) {
    return fail("home approach anchor");
  }
  const std::size_t k = static_cast<std::size_t>(first_action - old_points.begin());
  const std::vector<Waypoint> passage(old_points.begin() + static_cast<std::ptrdiff_t>(k - 1), old_points.end());
  const std::size_t m = passage.size();
  const auto& new_points = new_route.waypoints;
  const std::size_t n = new_points.size();
  // Keeps end() - m from falling before begin() below.
  if (n < m) return fail("inn return changes home passage");
  const std::vector<Waypoint> tail(new_points.end() - static_cast<std::ptrdiff_t>(m), new_points.end());
  const bool before_passage_has_action = std::any_of(
      new_points.begin(), new_points.end() - static_cast<std::ptrdiff_t>(m),
      [](const Waypoint& w) { return w.door_action.has_value(); });
  if (workday::serialize_waypoints(tail) != workday::serialize_waypoints(passage) || before_passage_has_action) {
    return fail("inn return changes home passage");
  }
  return {};
}

}  // namespace

Status check_inn_route(const workday::Definitions& previous, const workday::Definitions& routine) {
  workday::Definitions expected = routine;
  std::array<Detour, 2> detours{};
  for (std::size_t leg = 0; leg < 2; ++leg) {
    const std::uint16_t id = leg == 0 ? kOutbound : kReturn;
    const Route* old_route = find_route(previous.routes, id);
    if (old_route == nullptr) return fail("old inn route");
    Route* new_route = find_route(expected.routes, id);
    if (new_route == nullptr) return fail("new inn route");
    const auto& old_points = old_route->waypoints;
    const auto& new_points = new_route->waypoints;
    if (old_route->version != 1 || new_route->version != 2 || old_points.size() < 2 ||
        new_points.size() < kDetour || new_points.size() > 64 ||
        old_points.front().position != new_points.front().position ||
        old_points.back().position != new_points.back().position) {
      return fail("inn route version/length");
    }
    // The size check above keeps this subtraction from wrapping. An outbound route of 8 points
    // starts at 1 and reads indices 1 to 7.
    const std::size_t start = leg == 0 ? new_points.size() - kDetour : 0;
    for (std::size_t i = 0; i < kDetour; ++i) {
      const Waypoint& w = new_points[start + i];
      if (w.door_action) return fail("inn detour adds door action");
      detours[leg][i] = w.position;
    }
    if (leg == 0) {
      if (std::ranges::any_of(new_points, [](const Waypoint& w) { return w.door_action.has_value(); })) {
        return fail("outbound inn door action");
      }
    } else {
      KQ_TRY(check_return_passage(*old_route, *new_route));
    }
    // The detour positions are already copied out. Only waypoints and version are put back, so a
    // change to another field, such as the starting station, stays for the final comparison.
    new_route->waypoints = old_points;
    new_route->version = old_route->version;
  }
  Detour back = detours[1];
  std::ranges::reverse(back);
  if (back != detours[0] ||
      workday::encode_workday_definitions_json(previous) != workday::encode_workday_definitions_json(expected)) {
    return fail("routine changed outside inn detour");
  }
  return {};
}

}  // namespace kq::content::resupply_scene
