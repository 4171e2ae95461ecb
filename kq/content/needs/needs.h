// The needs of a body: hunger, thirst and sleep, each growing in steps and weakening the body by a
// fixed effect per step, the ticks sleeping and drinking take, the floors of the effects and the
// drinking places. One document compiled into the program.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/chain/producer_pin.h"
#include "kq/json/codec.h"

namespace kq::content {

// check_need ties the effect to its weight: `none` goes only with a per_step_milli of 0, while the
// other three may weigh 0 as well.
enum class NeedEffect : std::uint8_t { stamina_cap, regen, mana_cap, none };
enum class PlaceKind : std::uint8_t { jar, spring };

namespace needs {
// A stage stores where it starts but not where it ends. check_need keeps the starts strictly
// rising from 0, so with starts 0, 3 and 6 the second stage spans steps 3 to 5.
struct Stage {
  std::uint32_t from_step = 0;
  std::string word;
};
// A default Need does not pass check_need: zero tick counts, zero steps and an empty stage list
// are each refused, so one built in code must be filled in first.
struct Need {
  NeedEffect effect = NeedEffect::none;
  std::uint64_t grace_ticks = 0;
  std::uint64_t step_ticks = 0;
  // 1 to 1000, and no stage may start beyond it.
  std::uint32_t steps = 0;
  // Thousandths per step. Multiplied by `steps` it may reach 1000 but not exceed it, so a weight
  // of 50 allows at most 20 steps.
  std::uint32_t per_step_milli = 0;
  // 1 to 8 stages, no two with the same word.
  std::vector<Stage> stages;
};
struct Place {
  // Equals the place's position in `drinking`, counted from 1, so removing or reordering a place
  // means renumbering the ones that move.
  std::uint8_t id = 0;
  // No two places may share a source_id, and the same holds for placement_id.
  std::string source_id;
  PlaceKind kind = PlaceKind::jar;
  std::string label;
  std::string placement_id;
  // Millimetres, each coordinate within 1000000 of zero in either direction; the third is the
  // height.
  std::array<std::int32_t, 3> point{};
  std::array<std::int32_t, 3> approach{};
  // A horizontal direction of unit length scaled by 1000000, so {0, 1000000} points along the
  // second axis.
  std::array<std::int32_t, 2> facing_millionths{};
  // Distance from the approach to the point in front of it; at least 1 and at most the document's
  // own reach_mm.
  std::int32_t reach_mm = 0;
};
struct Needs {
  std::string schema;
  Producer producer;
  Producer fields_producer;
  std::string option;
  bool approved = false;
  Need hunger;
  Need thirst;
  Need sleep;
  std::uint64_t sleep_ticks = 0;
  std::uint64_t drink_ticks = 0;
  // The three floors are thousandths from 0 to 1000, both ends included.
  std::uint32_t stamina_floor_milli = 0;
  std::uint32_t regen_floor_milli = 0;
  std::uint32_t mana_floor_milli = 0;
  // load_needs accepts one fixed value for each number from here to minimum_facing_milli, so
  // changing one in the document needs the same change in that check.
  std::int32_t contact_radius_mm = 0;
  std::int32_t floor_tolerance_mm = 0;
  std::int32_t reference_height_mm = 0;
  std::int32_t reach_mm = 0;
  std::int32_t vertical_tolerance_mm = 0;
  std::int32_t minimum_facing_milli = 0;
  std::vector<Place> drinking;
};
}  // namespace needs

using needs::Needs;

// Bytes, inclusive: a text of exactly 16384 is still read.
inline constexpr std::size_t kNeedsBound = 16384;

// Errors from the JSON reader come back with their own wording and position; a broken rule gives a
// short text that names the group it belongs to.
Result<Needs> load_needs(std::string_view text);

// The rules of one need; fails with "needs <name>".
Status check_need(const needs::Need& need, std::string_view name);
// Whether a stage lies beyond `steps` or has a word that is not 1 to 16 printable bytes.
bool needs_word_rule(const std::vector<needs::Stage>& stages, std::uint32_t steps);
// The point `reach_mm` in front of the place's approach point.
std::array<std::int64_t, 2> need_place_front_point(const needs::Place& place);

// The compiled-in document's text.
std::string_view compiled_needs_text();

}  // namespace kq::content

namespace kq::json {
template <>
struct Enum<content::NeedEffect> {
  // The spellings used in the document, in the order of the enumerators; a new enumerator needs
  // its name at the same place here.
  static constexpr std::array<std::string_view, 4> names = {"stamina_cap", "regen", "mana_cap", "none"};
};
template <>
struct Enum<content::PlaceKind> {
  static constexpr std::array<std::string_view, 2> names = {"jar", "spring"};
};
template <>
struct Fields<content::needs::Stage> {
  using T = content::needs::Stage;
  static constexpr std::string_view name = "Stage";
  static constexpr auto list = FieldList{field("from_step", &T::from_step), field("word", &T::word)};
};
template <>
struct Fields<content::needs::Need> {
  using T = content::needs::Need;
  static constexpr std::string_view name = "Need";
  static constexpr auto list =
      FieldList{field("effect", &T::effect), field("grace_ticks", &T::grace_ticks),
                 field("step_ticks", &T::step_ticks), field("steps", &T::steps),
                 field("per_step_milli", &T::per_step_milli), field("stages", &T::stages)};
};
template <>
struct Fields<content::needs::Place> {
  using T = content::needs::Place;
  static constexpr std::string_view name = "Place";
  static constexpr auto list =
      FieldList{field("id", &T::id),       field("source_id", &T::source_id), field("kind", &T::kind),
                 field("label", &T::label), field("placement_id", &T::placement_id), field("point", &T::point),
                 field("approach", &T::approach), field("facing_millionths", &T::facing_millionths),
                 field("reach_mm", &T::reach_mm)};
};
template <>
struct Fields<content::needs::Needs> {
  using T = content::needs::Needs;
  static constexpr std::string_view name = "Needs";
  // The reader reports this list's length when an array is too short ("struct Needs with 20
  // elements"), so a new field changes that message as well as the document's layout.
  static constexpr auto list = FieldList{field("schema", &T::schema),
                                          field("producer", &T::producer),
                                          field("fields_producer", &T::fields_producer),
                                          field("option", &T::option),
                                          field("approved", &T::approved),
                                          field("hunger", &T::hunger),
                                          field("thirst", &T::thirst),
                                          field("sleep", &T::sleep),
                                          field("sleep_ticks", &T::sleep_ticks),
                                          field("drink_ticks", &T::drink_ticks),
                                          field("stamina_floor_milli", &T::stamina_floor_milli),
                                          field("regen_floor_milli", &T::regen_floor_milli),
                                          field("mana_floor_milli", &T::mana_floor_milli),
                                          field("contact_radius_mm", &T::contact_radius_mm),
                                          field("floor_tolerance_mm", &T::floor_tolerance_mm),
                                          field("reference_height_mm", &T::reference_height_mm),
                                          field("reach_mm", &T::reach_mm),
                                          field("vertical_tolerance_mm", &T::vertical_tolerance_mm),
                                          field("minimum_facing_milli", &T::minimum_facing_milli),
                                          field("drinking", &T::drinking)};
};
}  // namespace kq::json
