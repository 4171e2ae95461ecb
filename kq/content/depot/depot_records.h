// The documents of the depot era: its descriptor, the depot terms (what the depot receives and
// how its two locker contacts are used) and the depot additions (the placed models, floors and
// solids the depot brings into the village scene).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/content/chain/file_pin.h"
#include "kq/content/manifest/placement.h"
#include "kq/content/world/physical.h"
#include "kq/json/codec.h"

namespace kq::content::depot {

inline constexpr std::string_view kEraSchema = "velquor.v4.depot-era/1";

struct Era {
  std::string schema;
  FilePin predecessor;
  FilePin presentation;  // a presentation document
  FilePin terms;
  FilePin additions;
};

// One good's row: whether the depot takes it and how many of it the depot and a pack hold.
struct ItemPolicy {
  std::uint16_t definition = 0;
  std::string source_id;
  bool eligible = false;
  std::uint32_t depot_limit = 0;
  std::uint32_t pack_limit = 0;
  friend bool operator==(const ItemPolicy&, const ItemPolicy&) = default;
};

// Where a player uses a locker wall: the contact point, where the player stands and which way
// the player faces (a unit vector in millionths).
struct Contact {
  std::uint8_t id = 0;
  std::string source_id;
  std::string placement_id;
  std::array<std::int32_t, 3> point{};
  std::array<std::int32_t, 3> approach{};
  std::array<std::int32_t, 2> facing_millionths{};
  friend bool operator==(const Contact&, const Contact&) = default;
};

struct Terms {
  std::string schema;
  std::string producer_sha256;
  std::uint16_t depot = 0;
  std::uint64_t home_cell = 0;
  std::uint8_t capacity = 0;
  std::vector<ItemPolicy> items;
  std::int32_t contact_radius_mm = 0;
  std::int32_t floor_tolerance_mm = 0;
  std::int32_t reference_height_mm = 0;
  std::int32_t reach_mm = 0;
  std::int32_t vertical_tolerance_mm = 0;
  std::int32_t minimum_facing_milli = 0;
  std::int32_t body_half_width_mm = 0;
  std::int32_t body_height_mm = 0;
  std::int32_t wall_foot_allowance_mm = 0;
  std::vector<Contact> contacts;
  friend bool operator==(const Terms&, const Terms&) = default;
};

// A placement the depot scene must hold, with the model its asset entry must pin (same length
// and digest; the path is not compared).
struct PlacedModel {
  Placement placement;
  FilePin model;
};

struct Additions {
  std::string schema;
  std::string producer_sha256;
  std::vector<PlacedModel> placements;
  std::vector<Triangle> floors;
  std::vector<Triangle> solids;
  // One list per contact, in the order of the terms' contacts: positions in `solids`.
  std::vector<std::vector<std::uint64_t>> contact_solids;
};

}  // namespace kq::content::depot

template <>
struct kq::json::Fields<kq::content::depot::Era> {
  using T = kq::content::depot::Era;
  static constexpr std::string_view name = "Era";
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("predecessor", &T::predecessor),
                 field("presentation", &T::presentation), field("terms", &T::terms),
                 field("additions", &T::additions)};
};

template <>
struct kq::json::Fields<kq::content::depot::ItemPolicy> {
  using T = kq::content::depot::ItemPolicy;
  static constexpr std::string_view name = "ItemPolicy";
  static constexpr auto list =
      FieldList{field("definition", &T::definition), field("source_id", &T::source_id),
                 field("eligible", &T::eligible), field("depot_limit", &T::depot_limit),
                 field("pack_limit", &T::pack_limit)};
};

template <>
struct kq::json::Fields<kq::content::depot::Contact> {
  using T = kq::content::depot::Contact;
  static constexpr std::string_view name = "Contact";
  static constexpr auto list =
      FieldList{field("id", &T::id), field("source_id", &T::source_id),
                 field("placement_id", &T::placement_id), field("point", &T::point),
                 field("approach", &T::approach), field("facing_millionths", &T::facing_millionths)};
};

template <>
struct kq::json::Fields<kq::content::depot::Terms> {
  using T = kq::content::depot::Terms;
  static constexpr std::string_view name = "Terms";
  static constexpr auto list = FieldList{
      field("schema", &T::schema),
      field("producer_sha256", &T::producer_sha256),
      field("depot", &T::depot),
      field("home_cell", &T::home_cell),
      field("capacity", &T::capacity),
      field("items", &T::items),
      field("contact_radius_mm", &T::contact_radius_mm),
      field("floor_tolerance_mm", &T::floor_tolerance_mm),
      field("reference_height_mm", &T::reference_height_mm),
      field("reach_mm", &T::reach_mm),
      field("vertical_tolerance_mm", &T::vertical_tolerance_mm),
      field("minimum_facing_milli", &T::minimum_facing_milli),
      field("body_half_width_mm", &T::body_half_width_mm),
      field("body_height_mm", &T::body_height_mm),
      field("wall_foot_allowance_mm", &T::wall_foot_allowance_mm),
      field("contacts", &T::contacts)};
};

template <>
struct kq::json::Fields<kq::content::depot::PlacedModel> {
  using T = kq::content::depot::PlacedModel;
  static constexpr std::string_view name = "PlacedModel";
  static constexpr auto list = FieldList{field("placement", &T::placement), field("model", &T::model)};
};

template <>
struct kq::json::Fields<kq::content::depot::Additions> {
  using T = kq::content::depot::Additions;
  static constexpr std::string_view name = "Additions";
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("producer_sha256", &T::producer_sha256),
                 field("placements", &T::placements), field("floors", &T::floors),
                 field("solids", &T::solids), field("contact_solids", &T::contact_solids)};
};
