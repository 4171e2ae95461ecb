// The melee definitions: the numbers of the sword-against-wolf combat candidate (the player's
// points and stamina, both attacks, the parry, the arena and the wolf), from version 2 on with
// the range of public awareness. Every value is held to a fixed range.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/json/codec.h"

namespace kq::content::melee {

inline constexpr std::string_view kDefinitionsSchemaV1 = "velquor.v4.melee-definitions/1";
inline constexpr std::string_view kDefinitionsSchemaV2 = "velquor.v4.melee-definitions/2";
inline constexpr std::string_view kPublicAwarenessSchema = "velquor.v4.public-awareness/1";
inline constexpr std::size_t kDefinitionsBound = 8192;

struct PublicAwareness {
  std::string schema;
  std::uint32_t range_mm = 0;
  friend bool operator==(const PublicAwareness&, const PublicAwareness&) = default;
};

// The three phases of an attack, in ticks.
struct Timing {
  std::uint16_t windup = 0;
  std::uint16_t active = 0;
  std::uint16_t recovery = 0;
  friend bool operator==(const Timing&, const Timing&) = default;
};

struct Attack {
  Timing timing;
  std::uint16_t range_mm = 0;
  std::uint32_t half_angle_mdeg = 0;
  std::uint16_t base_damage = 0;
  std::uint8_t critical_percent = 0;
  std::uint16_t critical_multiplier_percent = 0;
  friend bool operator==(const Attack&, const Attack&) = default;
};

struct Definitions {
  std::string schema;
  std::optional<PublicAwareness> public_awareness;  // version 2 only
  bool qualification_only = false;
  std::uint16_t player_hp = 0;
  std::uint16_t player_mp = 0;
  std::uint16_t stamina_max = 0;
  std::uint16_t spend = 0;
  std::uint16_t regen_per_second = 0;
  std::uint16_t regen_delay_ticks = 0;
  Attack sword;
  Attack wolf;
  std::uint16_t wolf_hp = 0;
  std::uint16_t parry_ticks = 0;
  std::array<std::uint16_t, 2> parry_safe_ticks{};
  std::uint32_t parry_front_mdeg = 0;
  std::uint16_t readiness_ticks = 0;
  std::uint16_t maximum_height_delta_mm = 0;
  std::array<std::int32_t, 2> bounds_east{};   // minimum, maximum
  std::array<std::int32_t, 2> bounds_north{};  // minimum, maximum
  std::array<std::int32_t, 3> wolf_spawn{};    // east, north, up
  std::array<std::int32_t, 5> wolf_body{};
  friend bool operator==(const Definitions&, const Definitions&) = default;
};

// The range and body rules that the hunted animal shares: a range's minimum is below its
// maximum, both lie within a kilometre and they are at most 100 m apart; a body's five values,
// read as unsigned, are 1 to 10000, three times 0 to 10000, and 0 to 10000 below the second; a
// spawn point lies within a kilometre, inside both ranges (ends included).
bool creature_range_holds(const std::array<std::int32_t, 2>& range);
bool creature_body_holds(const std::array<std::int32_t, 5>& body);
bool creature_spawn_holds(const std::array<std::int32_t, 3>& spawn, const std::array<std::int32_t, 2>& east,
                          const std::array<std::int32_t, 2>& north);

// At most 8192 bytes ("melee definitions bound"), read strictly; a version 1 object may not
// name `public_awareness` at all ("legacy awareness field"); then the rules.
Result<Definitions> check_melee_definitions(ByteView bytes);

// The mechanics ("melee mechanics bounds"), then the sword's and the wolf's attack ("melee
// attack bounds"), then the wolf's critical chance ("wolf critical unsupported").
Status check_melee_rules(const Definitions& d);

}  // namespace kq::content::melee

template <>
struct kq::json::Fields<kq::content::melee::PublicAwareness> {
  using T = kq::content::melee::PublicAwareness;
  static constexpr std::string_view name = "PublicAwareness";
  static constexpr auto list = FieldList{field("schema", &T::schema), field("range_mm", &T::range_mm)};
};

template <>
struct kq::json::Fields<kq::content::melee::Timing> {
  using T = kq::content::melee::Timing;
  static constexpr std::string_view name = "Timing";
  static constexpr auto list = FieldList{field("windup", &T::windup), field("active", &T::active),
                                          field("recovery", &T::recovery)};
};

template <>
struct kq::json::Fields<kq::content::melee::Attack> {
  using T = kq::content::melee::Attack;
  static constexpr std::string_view name = "Attack";
  static constexpr auto list =
      FieldList{field("timing", &T::timing),
                 field("range_mm", &T::range_mm),
                 field("half_angle_mdeg", &T::half_angle_mdeg),
                 field("base_damage", &T::base_damage),
                 field("critical_percent", &T::critical_percent),
                 field("critical_multiplier_percent", &T::critical_multiplier_percent)};
};

template <>
struct kq::json::Fields<kq::content::melee::Definitions> {
  using T = kq::content::melee::Definitions;
  static constexpr std::string_view name = "Definitions";
  static constexpr auto list =
      FieldList{field("schema", &T::schema),
                 field("public_awareness", &T::public_awareness),
                 field("qualification_only", &T::qualification_only),
                 field("player_hp", &T::player_hp),
                 field("player_mp", &T::player_mp),
                 field("stamina_max", &T::stamina_max),
                 field("spend", &T::spend),
                 field("regen_per_second", &T::regen_per_second),
                 field("regen_delay_ticks", &T::regen_delay_ticks),
                 field("sword", &T::sword),
                 field("wolf", &T::wolf),
                 field("wolf_hp", &T::wolf_hp),
                 field("parry_ticks", &T::parry_ticks),
                 field("parry_safe_ticks", &T::parry_safe_ticks),
                 field("parry_front_mdeg", &T::parry_front_mdeg),
                 field("readiness_ticks", &T::readiness_ticks),
                 field("maximum_height_delta_mm", &T::maximum_height_delta_mm),
                 field("bounds_east", &T::bounds_east),
                 field("bounds_north", &T::bounds_north),
                 field("wolf_spawn", &T::wolf_spawn),
                 field("wolf_body", &T::wolf_body)};
};
