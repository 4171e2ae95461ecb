// The expedition definitions document: the day gate warden (where he stands, his duty window,
// the space his body takes, where a visitor stands to speak to him and which dialogue that
// opens) and the Last Green milestone the expedition leads to. A private document of the era:
// read only with the private-payload flag, and then held to the one content the program knows.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/json/codec.h"
#include "kq/json/value.h"

namespace kq::content::expedition {

// Reading does not compare this text: a document marked /2 still fills a Definitions, and the
// later check refuses it.
inline constexpr std::string_view kDefinitionsSchema = "velquor.v4.expedition-definitions/1";

using Point = std::array<std::int32_t, 3>;

// The ticks are unsigned whole numbers. In the text, -1 is refused as an invalid value and
// 151200.0 as an invalid type.
struct Phase {
  std::string id;
  std::uint64_t from_tick = 0;
  std::uint64_t to_tick = 0;
  std::uint64_t day_ticks = 0;
  // The window again, as text. The reader takes it as given and does not compare it with the three
  // numbers, so a change to one needs the other changed too.
  std::string interval;
};

// Lengths are whole millimetres in 32 bits: 280 reads, while 2147483648, one above the largest
// value, is refused.
struct Body {
  std::string kind;
  std::int32_t half_width_mm = 0;
  std::int32_t height_mm = 0;
  std::string scope;
};

struct Approach {
  // Axes run east, north, up, in millimetres: [99000,13000,42000] is 99 m east, 13 m north and 42
  // m up. The appearance's render origin has another order and sign, east, up, south, so the same
  // spot has -13.0 as its last value there.
  Point foot_enu_mm{};
  std::int32_t radius_mm = 0;
  std::int32_t foot_height_tolerance_mm = 0;
  // Stored, not computed: a changed width or radius leaves this number as it was.
  std::int32_t conservative_body_plus_approach_radius_mm = 0;
};

struct Interaction {
  Point target_enu_mm{};
  std::int32_t eye_above_foot_mm = 0;
  std::int32_t maximum_eye_target_distance_mm = 0;
  // For two unit vectors, a dot product of 0.5 means an angle of 60 degrees, and a larger minimum
  // means a narrower one.
  double minimum_horizontal_facing_dot = 0;
  Point face_toward_enu{};
  std::string line_of_sight;
  std::string availability;
  std::string dialogue_id;
  // The order of the rows matters: the check refuses the list when two are swapped or the last is
  // missing.
  std::vector<std::string> entry_priority;
  // A false or {} counts as present, and the check refuses {}. In array form the tenth place must
  // still be filled, since nine elements are an invalid length.
  std::optional<json::Value> effects;  // absent or null: none
};

struct Guard {
  Point logical_foot_enu_mm{};
  Phase phase;
  Body body_envelope;
  Approach approach;
  Interaction interaction;
};

// Phase without its id. It is a type of its own because the reader refuses both unknown and
// missing keys, so sharing Phase would make an id required here. A window written
// 151200<=tick%518400<388800 includes its first tick and excludes its last, which makes 237600
// ticks of the day's 518400.
struct ArrivalPhase {
  std::uint64_t from_tick = 0;
  std::uint64_t to_tick = 0;
  std::uint64_t day_ticks = 0;
  std::string interval;
};

struct Arrival {
  std::string feature;
  Point center_foot_enu_mm{};
  std::int32_t horizontal_radius_mm = 0;
  std::string horizontal_boundary;
  // The lower bound comes first: [45650,46350] spans 700 mm of foot height. A third number is an
  // error, not ignored.
  std::array<std::int32_t, 2> vertical_foot_interval_mm{};
  std::string vertical_boundary;
  Point approach_foot_enu_mm{};
  ArrivalPhase phase;
  std::string requires_key;
  std::string grants_key;
  // Empty both for an absent key and for null. The check refuses a document that gives a text
  // here.
  std::optional<std::string> warning_heard_key;
  std::map<std::string, json::Value> reward;  // an object; a repeated key keeps the later value
  std::string next_lead;
  std::string scope;
};

struct Definitions {
  std::string schema;
  // Kept as text: the reader does not test that it is a digest.
  std::string producer_sha256;
  std::uint64_t actor = 0;
  std::string scope;
  Guard guard;
  Arrival arrival;
  json::Value route;  // required; null is a value
};

// The strict reader: object or array form at every level, nothing but white space after the
// document. It checks no value.
Result<Definitions> read_expedition_definitions(std::string_view bytes);

}  // namespace kq::content::expedition

namespace kq::json {
// Each record nested in the document needs a specialisation like this one, declared before the
// first use that would instantiate the general template.
template <>
struct Fields<content::expedition::Phase> {
  using T = content::expedition::Phase;
  static constexpr std::string_view name = "Phase";
  // This order, not that of the struct's members, decides which value goes where in array form.
  // Moving an entry changes the meaning of such documents.
  static constexpr auto list =
      FieldList{field("id", &T::id), field("from_tick", &T::from_tick), field("to_tick", &T::to_tick),
                 field("day_ticks", &T::day_ticks), field("interval", &T::interval)};
};
template <>
struct Fields<content::expedition::Body> {
  using T = content::expedition::Body;
  static constexpr std::string_view name = "Body";
  static constexpr auto list = FieldList{field("kind", &T::kind), field("half_width_mm", &T::half_width_mm),
                                          field("height_mm", &T::height_mm), field("scope", &T::scope)};
};
template <>
struct Fields<content::expedition::Approach> {
  using T = content::expedition::Approach;
  static constexpr std::string_view name = "Approach";
  static constexpr auto list =
      FieldList{field("foot_enu_mm", &T::foot_enu_mm), field("radius_mm", &T::radius_mm),
                 field("foot_height_tolerance_mm", &T::foot_height_tolerance_mm),
                 field("conservative_body_plus_approach_radius_mm",
                       &T::conservative_body_plus_approach_radius_mm)};
};
template <>
struct Fields<content::expedition::Interaction> {
  using T = content::expedition::Interaction;
  // The name shows up in the reader's errors, as in "expected struct Interaction with 10
  // elements".
  static constexpr std::string_view name = "Interaction";
  static constexpr auto list =
      FieldList{field("target_enu_mm", &T::target_enu_mm),
                 field("eye_above_foot_mm", &T::eye_above_foot_mm),
                 field("maximum_eye_target_distance_mm", &T::maximum_eye_target_distance_mm),
                 field("minimum_horizontal_facing_dot", &T::minimum_horizontal_facing_dot),
                 field("face_toward_enu", &T::face_toward_enu),
                 field("line_of_sight", &T::line_of_sight),
                 field("availability", &T::availability),
                 field("dialogue_id", &T::dialogue_id),
                 field("entry_priority", &T::entry_priority),
                 field("effects", &T::effects)};
};
template <>
struct Fields<content::expedition::Guard> {
  using T = content::expedition::Guard;
  static constexpr std::string_view name = "Guard";
  static constexpr auto list =
      FieldList{field("logical_foot_enu_mm", &T::logical_foot_enu_mm), field("phase", &T::phase),
                 field("body_envelope", &T::body_envelope), field("approach", &T::approach),
                 field("interaction", &T::interaction)};
};
template <>
struct Fields<content::expedition::ArrivalPhase> {
  using T = content::expedition::ArrivalPhase;
  static constexpr std::string_view name = "ArrivalPhase";
  static constexpr auto list = FieldList{field("from_tick", &T::from_tick), field("to_tick", &T::to_tick),
                                          field("day_ticks", &T::day_ticks), field("interval", &T::interval)};
};
// Fourteen fields, with warning_heard_key in the eleventh place. An object may leave that key out,
// but reward is required and must be an object, even when empty.
template <>
struct Fields<content::expedition::Arrival> {
  using T = content::expedition::Arrival;
  static constexpr std::string_view name = "Arrival";
  static constexpr auto list =
      FieldList{field("feature", &T::feature),
                 field("center_foot_enu_mm", &T::center_foot_enu_mm),
                 field("horizontal_radius_mm", &T::horizontal_radius_mm),
                 field("horizontal_boundary", &T::horizontal_boundary),
                 field("vertical_foot_interval_mm", &T::vertical_foot_interval_mm),
                 field("vertical_boundary", &T::vertical_boundary),
                 field("approach_foot_enu_mm", &T::approach_foot_enu_mm),
                 field("phase", &T::phase),
                 field("requires_key", &T::requires_key),
                 field("grants_key", &T::grants_key),
                 field("warning_heard_key", &T::warning_heard_key),
                 field("reward", &T::reward),
                 field("next_lead", &T::next_lead),
                 field("scope", &T::scope)};
};
template <>
struct Fields<content::expedition::Definitions> {
  using T = content::expedition::Definitions;
  static constexpr std::string_view name = "Definitions";
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("producer_sha256", &T::producer_sha256),
                 field("actor", &T::actor), field("scope", &T::scope), field("guard", &T::guard),
                 field("arrival", &T::arrival), field("route", &T::route)};
};
}  // namespace kq::json
