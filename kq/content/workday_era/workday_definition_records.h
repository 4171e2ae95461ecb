// The records of the workday definitions document: the actor, its authored schedule of phases,
// stations, routes with their waypoints and door actions, commodities, seed stock, approach boxes
// and service sites. Each reads from its object or array form and writes one compact object; two
// encodings are equal exactly when the records are.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "kq/content/world/physical.h"
#include "kq/json/codec.h"

namespace kq::content::workday {

using Bounds = std::array<std::int32_t, 2>;  // lowest, highest

// Whose day it is. The check wants `id` to be the roster's unit for `role` and also the offer's
// provider, so none of the three can change alone.
struct Actor {
  std::uint64_t id = 0;
  std::string semantic_id;
  // Must equal the home station's position in all three coordinates; a difference of 1 in one of
  // them is refused.
  Point initial_position{};
  // The check admits 0 to 359999, so a full turn has to be written as 0. The type is signed, so -1
  // can be held here and is refused by the check.
  std::int32_t initial_facing_millidegrees = 0;
  std::uint16_t home_station = 0;
  std::string role;
  friend bool operator==(const Actor&, const Actor&) = default;
};

struct Phase {
  // Compared with the calendar start at the same index, so the phases cannot be listed in another
  // order.
  std::uint64_t starts_at_tick = 0;
  // A station's id, not its index in the station list.
  std::uint16_t station = 0;
  friend bool operator==(const Phase&, const Phase&) = default;
};

struct Station {
  // The check refuses 0 and any id an earlier station already has, so a lookup by id has at most
  // one answer.
  std::uint16_t id = 0;
  std::string semantic_id;
  Point position{};
  friend bool operator==(const Station&, const Station&) = default;
};

struct DoorAction {
  // Order counts, since the route check compares whole lists: {1, 2} passes and {2, 1} does not.
  // An empty list can be read and written, but the check refuses it.
  std::vector<std::uint16_t> doors;
  bool open = false;
  friend bool operator==(const DoorAction&, const DoorAction&) = default;
};

struct Waypoint {
  Point position{};
  // No value is not the same as an action with an empty door list: the first is written as null,
  // the second as {"doors":[],"open":false}.
  std::optional<DoorAction> door_action;
  friend bool operator==(const Waypoint&, const Waypoint&) = default;
};

// One direction only: the way from 3 to 2 and the way from 2 to 3 are two routes with their own
// ids and waypoints.
struct Route {
  std::uint16_t id = 0;
  std::uint64_t version = 0;
  std::uint16_t from = 0;
  std::uint16_t to = 0;
  // The check wants 2 to 64 points, the first exactly at the position of `from` and the last at
  // that of `to`.
  std::vector<Waypoint> waypoints;
  friend bool operator==(const Route&, const Route&) = default;
};

struct Commodity {
  std::uint16_t id = 0;
  std::string semantic_id;
  std::uint32_t stack_limit = 0;
  friend bool operator==(const Commodity&, const Commodity&) = default;
};

struct Seed {
  std::uint64_t actor = 0;
  std::uint16_t definition = 0;
  std::uint32_t quantity = 0;
  // Needed beside the ordering below, because a hand-written <=> does not supply ==.
  friend bool operator==(const Seed&, const Seed&) = default;
  // Seed rows are compared as a set ordered by actor, then definition, then quantity.
  friend auto operator<=>(const Seed& a, const Seed& b) {
    // The first differing field decides, so {1, 4, 0} comes before {2, 0, 0}. The fields must stay
    // the ones == compares: a std::set keeps only one of two rows that tie here.
    return std::tie(a.actor, a.definition, a.quantity) <=>
           std::tie(b.actor, b.definition, b.quantity);
  }
};

// An axis-aligned box. Each pair may hold the same number twice, but the check refuses a lowest
// above its highest.
struct Approach {
  Bounds east_mm{};
  Bounds north_mm{};
  Bounds up_mm{};
  friend bool operator==(const Approach&, const Approach&) = default;
};

struct ServiceSite {
  // Eight bits wide, so 255 can still be read and 256 is refused by the reader.
  std::uint8_t phase = 0;
  std::uint16_t station = 0;
  Approach approach;
  friend bool operator==(const ServiceSite&, const ServiceSite&) = default;
};

// A list of waypoints as the JSON array of their encodings.
inline std::string serialize_waypoints(const std::vector<Waypoint>& waypoints) {
  return json::write_canonical(waypoints);
}

}  // namespace kq::content::workday

template <>
struct kq::json::Fields<kq::content::workday::Actor> {
  using T = kq::content::workday::Actor;
  static constexpr std::string_view name = "Actor";
  // The order here fixes both the places in the array form and the key order of the encoding.
  // Moving an entry changes what existing array documents mean and the text that encodings are
  // compared by.
  static constexpr auto list = FieldList{
      field("id", &T::id),
      field("semantic_id", &T::semantic_id),
      field("initial_position", &T::initial_position),
      field("initial_facing_millidegrees", &T::initial_facing_millidegrees),
      field("home_station", &T::home_station),
      field("role", &T::role)};
};

template <>
struct kq::json::Fields<kq::content::workday::Phase> {
  using T = kq::content::workday::Phase;
  static constexpr std::string_view name = "Phase";
  static constexpr auto list =
      FieldList{field("starts_at_tick", &T::starts_at_tick), field("station", &T::station)};
};

template <>
struct kq::json::Fields<kq::content::workday::Station> {
  using T = kq::content::workday::Station;
  static constexpr std::string_view name = "Station";
  static constexpr auto list = FieldList{field("id", &T::id),
                                          field("semantic_id", &T::semantic_id),
                                          field("position", &T::position)};
};

template <>
struct kq::json::Fields<kq::content::workday::DoorAction> {
  using T = kq::content::workday::DoorAction;
  static constexpr std::string_view name = "DoorAction";
  static constexpr auto list = FieldList{field("doors", &T::doors), field("open", &T::open)};
};

// `door_action` may be left out of the object form; the array form must give it (as null).
template <>
struct kq::json::Fields<kq::content::workday::Waypoint> {
  using T = kq::content::workday::Waypoint;
  static constexpr std::string_view name = "Waypoint";
  // `door_action` has no omit_when_empty, so a waypoint without an action is still written with
  // "door_action":null.
  static constexpr auto list =
      FieldList{field("position", &T::position), field("door_action", &T::door_action)};
};

template <>
struct kq::json::Fields<kq::content::workday::Route> {
  using T = kq::content::workday::Route;
  // The reader puts this name into its refusals: an array of four gives "struct Route with 5
  // elements", which the tests look for.
  static constexpr std::string_view name = "Route";
  static constexpr auto list =
      FieldList{field("id", &T::id), field("version", &T::version), field("from", &T::from),
                 field("to", &T::to), field("waypoints", &T::waypoints)};
};

template <>
struct kq::json::Fields<kq::content::workday::Commodity> {
  using T = kq::content::workday::Commodity;
  static constexpr std::string_view name = "Commodity";
  static constexpr auto list = FieldList{field("id", &T::id),
                                          field("semantic_id", &T::semantic_id),
                                          field("stack_limit", &T::stack_limit)};
};

template <>
struct kq::json::Fields<kq::content::workday::Seed> {
  using T = kq::content::workday::Seed;
  static constexpr std::string_view name = "Seed";
  static constexpr auto list = FieldList{field("actor", &T::actor),
                                          field("definition", &T::definition),
                                          field("quantity", &T::quantity)};
};

template <>
struct kq::json::Fields<kq::content::workday::Approach> {
  using T = kq::content::workday::Approach;
  static constexpr std::string_view name = "Approach";
  static constexpr auto list = FieldList{field("east_mm", &T::east_mm),
                                          field("north_mm", &T::north_mm),
                                          field("up_mm", &T::up_mm)};
};

template <>
struct kq::json::Fields<kq::content::workday::ServiceSite> {
  using T = kq::content::workday::ServiceSite;
  static constexpr std::string_view name = "ServiceSite";
  static constexpr auto list = FieldList{field("phase", &T::phase),
                                          field("station", &T::station),
                                          field("approach", &T::approach)};
};
