// The hunt definitions: the one hunted animal encounter of the hunt era (a meadow hare of the
// qualification content), its yield, when and where it spawns and roams, its body, how it flees
// and how its meat is collected. Every value the roster's quarry row also holds must equal it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/roster/roster.h"
#include "kq/json/codec.h"

namespace kq::content::hunt {

inline constexpr std::string_view kDefinitionsSchema = "velquor.v4.hunt-definitions/1";
inline constexpr std::size_t kDefinitionsBound = 8192;

struct Flee {
  std::uint32_t threat_radius_mm = 0;
  std::uint32_t safe_radius_mm = 0;
  std::uint16_t reaction_ticks = 0;
  std::uint16_t leg_ticks = 0;
  std::uint8_t legs_per_burst = 0;
  std::uint16_t rest_ticks = 0;
  std::uint16_t speed_mm_s = 0;
  std::uint32_t zigzag_angle_millidegrees = 0;
  friend bool operator==(const Flee&, const Flee&) = default;
};

struct Collection {
  std::uint32_t horizontal_radius_mm = 0;
  std::uint32_t maximum_foot_height_difference_mm = 0;
  std::uint32_t obstruction_anchor_height_mm = 0;
  friend bool operator==(const Collection&, const Collection&) = default;
};

struct Definitions {
  std::string schema;
  bool qualification_only = false;
  std::string encounter;
  std::string label;
  std::string species;
  std::uint64_t unit = 0;
  std::uint16_t item_definition = 0;
  std::string item_semantic_id;
  std::uint16_t hit_points = 0;
  std::uint16_t armor = 0;
  std::array<std::uint16_t, 3> damage_response_percent{};
  bool retaliates = false;
  std::uint16_t reward_quantity = 0;
  std::uint16_t reward_numerator = 0;
  std::uint16_t reward_denominator = 0;
  std::uint64_t respawn_delay_ticks = 0;
  std::uint64_t day_ticks = 0;
  std::vector<std::array<std::uint64_t, 2>> spawn_windows;  // [start, end) ticks of the day
  std::array<std::int32_t, 3> spawn{};                      // east, north, up
  std::array<std::int32_t, 2> bounds_east{};                // minimum, maximum
  std::array<std::int32_t, 2> bounds_north{};               // minimum, maximum
  std::array<std::int32_t, 5> body{};
  Flee flee;
  Collection collection;
  friend bool operator==(const Definitions&, const Definitions&) = default;
};

// At most 8192 bytes ("hunt definition reservation"), read strictly, then the rows.
Result<Definitions> check_hunt_definitions(ByteView bytes);

// The authored identity, the compiled-in roster's quarry row, then the bounds of the windows,
// the roaming ranges, the spawn and body, the flight and the collection.
Status check_hunt_definition_rows(const Definitions& d);
// The same against a roster of the caller's.
Status check_hunt_definition_rows(const Definitions& d, const Roster& roster);

// Whether the first row of `unit` is a quarry whose values, and whose loot good's definition in
// the compiled-in goods registry, the definitions repeat. A registry that fails to load matches
// nothing.
bool hunt_matches_roster_row(const Roster& roster, const Definitions& d);

}  // namespace kq::content::hunt

template <>
struct kq::json::Fields<kq::content::hunt::Flee> {
  using T = kq::content::hunt::Flee;
  static constexpr std::string_view name = "Flee";
  static constexpr auto list =
      FieldList{field("threat_radius_mm", &T::threat_radius_mm),
                 field("safe_radius_mm", &T::safe_radius_mm),
                 field("reaction_ticks", &T::reaction_ticks),
                 field("leg_ticks", &T::leg_ticks),
                 field("legs_per_burst", &T::legs_per_burst),
                 field("rest_ticks", &T::rest_ticks),
                 field("speed_mm_s", &T::speed_mm_s),
                 field("zigzag_angle_millidegrees", &T::zigzag_angle_millidegrees)};
};

template <>
struct kq::json::Fields<kq::content::hunt::Collection> {
  using T = kq::content::hunt::Collection;
  static constexpr std::string_view name = "Collection";
  static constexpr auto list =
      FieldList{field("horizontal_radius_mm", &T::horizontal_radius_mm),
                 field("maximum_foot_height_difference_mm", &T::maximum_foot_height_difference_mm),
                 field("obstruction_anchor_height_mm", &T::obstruction_anchor_height_mm)};
};

template <>
struct kq::json::Fields<kq::content::hunt::Definitions> {
  using T = kq::content::hunt::Definitions;
  static constexpr std::string_view name = "Definitions";
  static constexpr auto list =
      FieldList{field("schema", &T::schema),
                 field("qualification_only", &T::qualification_only),
                 field("encounter", &T::encounter),
                 field("label", &T::label),
                 field("species", &T::species),
                 field("unit", &T::unit),
                 field("item_definition", &T::item_definition),
                 field("item_semantic_id", &T::item_semantic_id),
                 field("hit_points", &T::hit_points),
                 field("armor", &T::armor),
                 field("damage_response_percent", &T::damage_response_percent),
                 field("retaliates", &T::retaliates),
                 field("reward_quantity", &T::reward_quantity),
                 field("reward_numerator", &T::reward_numerator),
                 field("reward_denominator", &T::reward_denominator),
                 field("respawn_delay_ticks", &T::respawn_delay_ticks),
                 field("day_ticks", &T::day_ticks),
                 field("spawn_windows", &T::spawn_windows),
                 field("spawn", &T::spawn),
                 field("bounds_east", &T::bounds_east),
                 field("bounds_north", &T::bounds_north),
                 field("body", &T::body),
                 field("flee", &T::flee),
                 field("collection", &T::collection)};
};
