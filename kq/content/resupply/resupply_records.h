// The documents of the resupply era: its descriptor, the provisioner's appearance, the list of
// door leaves taken out of the static scene and the private provisioning terms.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "kq/content/chain/file_pin.h"
#include "kq/content/workday/workday_offer.h"
#include "kq/json/codec.h"

namespace kq::content::resupply {

// The number after the slash is part of the schema string, so a document of another version does
// not match.
inline constexpr std::string_view kEraSchema = "velquor.v4.resupply-era/1";
inline constexpr std::string_view kAppearanceSchema = "velquor.v4.actor-appearance/1";
inline constexpr std::string_view kTermsSchema = "velquor.v4.resupply-terms/1";

// The descriptor: its own schema and eleven pinned files. The last three belong to the private
// payload and are needed only for a full load.
struct Era {
  std::string schema;
  FilePin predecessor;
  FilePin presentation;
  FilePin doors;
  FilePin door_removals;
  FilePin offers;
  FilePin appearance;
  FilePin bread_ready;
  FilePin bread_spoiled;
  FilePin terms;            // private payload
  FilePin routine;          // private payload
  FilePin source_contract;  // private payload
};

// The body appearance of an actor the era brings into the scene.
struct Appearance {
  // An appearance is a set of pinned module files with a single pinned motion file, so the body
  // data stays outside this document.
  std::string schema;
  std::uint64_t actor = 0;
  std::string fit;
  std::uint64_t joints = 0;
  std::vector<FilePin> modules;
  FilePin motion;
};

// One door leaf that leaves the static geometry: the predecessor's solids that formed it.
struct DoorRemoval {
  std::uint16_t door = 0;
  // Indices refer to the predecessor's solids, not to this era's. The type allows an empty list
  // and repeated indices, so rules on them have to be applied after reading.
  std::vector<std::uint64_t> solid_indices;
};

// Plain amounts under an id. Zero is only the value before reading, since it is also a readable
// amount.
struct Opening {
  std::string id;
  std::uint32_t copper = 0;
  std::uint32_t servings = 0;
  std::uint32_t purchased_meat_capacity = 0;
};

// Reserve and rate are whole thousandths of a unit, which keeps fractions out of the document:
// 1500 stands for 1.5 units. Shelf life is in seconds, whereas the times in the terms are in
// ticks.
struct Food {
  std::uint16_t definition = 0;
  std::string semantic_id;
  std::uint8_t grade = 0;
  std::uint32_t stack_limit = 0;
  std::uint64_t shelf_seconds = 0;
  std::uint32_t reserve_milliunits = 0;
  std::uint32_t rate_milliunits_per_second = 0;
};

// The private terms. Offers and foods are arrays of fixed size, so each always has exactly two
// entries in memory.
struct Terms {
  std::string schema;
  std::string contract_sha256;
  // The check of the public offers uses its own constant of 100 and does not read this field, so a
  // change of rate has to be made in both places.
  std::uint32_t copper_per_existing_coin = 0;
  // The order matters: the routine's own offer must equal the first entry.
  std::array<workday::Offer, 2> offers;
  Opening opening;
  std::array<Food, 2> foods;
  std::uint64_t eat_ticks = 0;
  std::uint64_t reserve_lifetime_ticks = 0;
  // A fraction kept as two integers. The denominator is 0 until the terms are read, so a default
  // record must not be used for division.
  std::uint16_t movement_numerator = 0;
  std::uint16_t movement_denominator = 0;
};

}  // namespace kq::content::resupply

template <>
struct kq::json::Fields<kq::content::resupply::Era> {
  using T = kq::content::resupply::Era;
  // The name appears in reading errors, as in "struct Era with 12 elements".
  static constexpr std::string_view name = "Era";
  // The order here is the order of the array form, so moving an entry changes what existing arrays
  // mean. Names are matched exactly, and "Schema" is refused as unknown.
  static constexpr auto list = FieldList{
      field("schema", &T::schema),
      field("predecessor", &T::predecessor),
      field("presentation", &T::presentation),
      field("doors", &T::doors),
      field("door_removals", &T::door_removals),
      field("offers", &T::offers),
      field("appearance", &T::appearance),
      field("bread_ready", &T::bread_ready),
      field("bread_spoiled", &T::bread_spoiled),
      field("terms", &T::terms),
      field("routine", &T::routine),
      field("source_contract", &T::source_contract)};
};

template <>
struct kq::json::Fields<kq::content::resupply::Appearance> {
  using T = kq::content::resupply::Appearance;
  static constexpr std::string_view name = "Appearance";
  // Six entries, in the same order as the members; the array form depends on it.
  static constexpr auto list = FieldList{
      field("schema", &T::schema), field("actor", &T::actor),     field("fit", &T::fit),
      field("joints", &T::joints), field("modules", &T::modules), field("motion", &T::motion)};
};

template <>
struct kq::json::Fields<kq::content::resupply::DoorRemoval> {
  using T = kq::content::resupply::DoorRemoval;
  static constexpr std::string_view name = "DoorRemoval";
  // With two entries, [5,[12]] reads the same as {"door":5,"solid_indices":[12]}, while [5] is
  // refused as too short.
  static constexpr auto list =
      FieldList{field("door", &T::door), field("solid_indices", &T::solid_indices)};
};

template <>
struct kq::json::Fields<kq::content::resupply::Opening> {
  using T = kq::content::resupply::Opening;
  static constexpr std::string_view name = "Opening";
  static constexpr auto list =
      FieldList{field("id", &T::id), field("copper", &T::copper), field("servings", &T::servings),
                 field("purchased_meat_capacity", &T::purchased_meat_capacity)};
};

template <>
struct kq::json::Fields<kq::content::resupply::Food> {
  using T = kq::content::resupply::Food;
  static constexpr std::string_view name = "Food";
  // The several integer fields have no names in the array form, so two swapped entries could be
  // read without any error.
  static constexpr auto list = FieldList{
      field("definition", &T::definition),
      field("semantic_id", &T::semantic_id),
      field("grade", &T::grade),
      field("stack_limit", &T::stack_limit),
      field("shelf_seconds", &T::shelf_seconds),
      field("reserve_milliunits", &T::reserve_milliunits),
      field("rate_milliunits_per_second", &T::rate_milliunits_per_second)};
};

template <>
struct kq::json::Fields<kq::content::resupply::Terms> {
  using T = kq::content::resupply::Terms;
  static constexpr std::string_view name = "Terms";
  // A new term needs an entry here as well as a member, otherwise the codec does not know its name
  // and the member keeps its default.
  static constexpr auto list = FieldList{
      field("schema", &T::schema),
      field("contract_sha256", &T::contract_sha256),
      field("copper_per_existing_coin", &T::copper_per_existing_coin),
      field("offers", &T::offers),
      field("opening", &T::opening),
      field("foods", &T::foods),
      field("eat_ticks", &T::eat_ticks),
      field("reserve_lifetime_ticks", &T::reserve_lifetime_ticks),
      field("movement_numerator", &T::movement_numerator),
      field("movement_denominator", &T::movement_denominator)};
};
