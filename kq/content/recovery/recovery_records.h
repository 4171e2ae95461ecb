// The documents of the player recovery era: its descriptor, the recovery terms (temple, return
// pads, what comes back and what is dropped, the service geometry) and the recovery cohort (the
// one qualification wolf encounter in which the player may die a bounded number of times).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <tuple>

#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"

namespace kq::content::recovery {

using Point = std::array<std::int32_t, 3>;   // east, north, up
using Facing = std::array<std::int32_t, 2>;  // east, north, in millionths

// The pins name files beside the descriptor. Its schema and the pinned lengths are checked before
// the predecessor is loaded.
struct Era {
  std::string schema;
  FilePin predecessor;
  // At most kTermsBound bytes, checked on the pinned length and again on the text.
  FilePin terms;
  // At most kCohortBound bytes, checked in the same two places.
  FilePin cohort;
};

// Equality is defaulted and so takes in a new member by itself, but the field list below has to be
// extended by hand.
struct Cohort {
  std::string schema;
  std::string label;
  std::uint64_t unit = 0;
  // East and north must lie within the melee bounds, ends included. Those rules have no bounds for
  // up, so the height is held only by the comparison with the compiled-in cohort.
  Point spawn{};
  std::uint64_t seed = 0;
  std::uint64_t original_wolf = 0;
  // Must not be 0, since the derivation takes 1 away in unsigned numbers. With 132 left and hits
  // of 66 the wolf survives (132 - 1) / 66 = 1 hit.
  std::uint16_t original_wolf_remaining_hp = 0;
  // Must not be 0 either; 264 hit points survive (264 - 1) / 66 = 3 hits of 66.
  std::uint16_t new_wolf_hp = 0;
  // The divisor of the derivation, so 0 is refused.
  std::uint16_t minimum_surviving_hit = 0;
  // The surviving hits of both wolves added up, 1 + 3 = 4. The sum can be wider than these 8 bits
  // and must be compared before it is narrowed.
  std::uint8_t maximum_lifetime_player_deaths = 0;
  friend bool operator==(const Cohort&, const Cohort&) = default;
};

// A box given by two corners; the reader does not order them.
struct Envelope {
  Point min{};
  Point max{};
  friend bool operator==(const Envelope&, const Envelope&) = default;
};

// A place at which a player is put back.
struct ReturnPad {
  // Stored on its own and not derived from the position in Terms::pads: the pad at index 0 has id
  // 1.
  std::uint8_t id = 0;
  std::string source_id;
  Point foot{};
  Facing facing_millionths{};
  Envelope envelope;
  friend bool operator==(const ReturnPad&, const ReturnPad&) = default;
};

// Compared as a whole with the compiled-in terms, so a difference in one member refuses the pack.
// The widths of the integers matter to the reader, which refuses a number that does not fit.
struct Terms {
  std::string schema;
  std::string source_id;
  // Compared as text, so the case of the hexadecimal letters counts.
  std::string producer_sha256;
  std::uint16_t temple = 0;
  std::uint64_t home_cell = 0;
  std::uint32_t revival_copper = 0;
  // The reader stops 256 and above, while 101 to 255 would still read and are refused by the
  // comparison.
  std::array<std::uint8_t, 3> returned_resource_percent{};
  std::uint64_t body_lifetime_seconds = 0;
  // Exactly seven, in this order; a shorter or longer list does not read.
  std::array<std::uint16_t, 7> dropped_definitions{};
  std::uint16_t loan_definition = 0;
  std::uint8_t loans_per_unit = 0;
  std::int32_t retrieval_distance_mm = 0;
  std::int32_t retrieval_height_mm = 0;
  std::int32_t minimum_facing_milli = 0;
  std::int32_t approach_radius_mm = 0;
  std::int32_t floor_tolerance_mm = 0;
  std::int32_t reference_height_mm = 0;
  std::int32_t service_reach_mm = 0;
  std::int32_t service_vertical_tolerance_mm = 0;
  std::int32_t body_half_width_mm = 0;
  std::int32_t body_height_mm = 0;
  std::int32_t wall_foot_allowance_mm = 0;
  Point contact{};
  Point approach{};
  Facing service_facing_millionths{};
  Envelope service_envelope;
  // The order is part of the value: the same two pads swapped are other terms.
  std::array<ReturnPad, 2> pads{};
  friend bool operator==(const Terms&, const Terms&) = default;
};

}  // namespace kq::content::recovery

// Specialized from outside the recovery namespace, because a specialization has to stand in a
// namespace that encloses its template.
template <>
struct kq::json::Fields<kq::content::recovery::Era> {
  using T = kq::content::recovery::Era;
  static constexpr std::string_view name = "Era";
  static constexpr auto list = FieldList{field("schema", &T::schema), field("predecessor", &T::predecessor),
                                          field("terms", &T::terms), field("cohort", &T::cohort)};
};

template <>
struct kq::json::Fields<kq::content::recovery::Cohort> {
  using T = kq::content::recovery::Cohort;
  // Appears in reader errors, such as "struct Cohort with 10 elements".
  static constexpr std::string_view name = "Cohort";
  // The order is also the order of the array form, so moving an entry changes the meaning of a
  // cohort written as an array.
  static constexpr auto list = FieldList{
      field("schema", &T::schema),
      field("label", &T::label),
      field("unit", &T::unit),
      field("spawn", &T::spawn),
      field("seed", &T::seed),
      field("original_wolf", &T::original_wolf),
      field("original_wolf_remaining_hp", &T::original_wolf_remaining_hp),
      field("new_wolf_hp", &T::new_wolf_hp),
      field("minimum_surviving_hit", &T::minimum_surviving_hit),
      field("maximum_lifetime_player_deaths", &T::maximum_lifetime_player_deaths)};
};

// Stands ahead of the field lists of ReturnPad and Terms, which hold envelopes; a specialization
// must be declared before a use that would instantiate the general template.
template <>
struct kq::json::Fields<kq::content::recovery::Envelope> {
  using T = kq::content::recovery::Envelope;
  static constexpr std::string_view name = "Envelope";
  static constexpr auto list = FieldList{field("min", &T::min), field("max", &T::max)};
};

template <>
struct kq::json::Fields<kq::content::recovery::ReturnPad> {
  using T = kq::content::recovery::ReturnPad;
  static constexpr std::string_view name = "ReturnPad";
  static constexpr auto list = FieldList{
      field("id", &T::id), field("source_id", &T::source_id), field("foot", &T::foot),
      field("facing_millionths", &T::facing_millionths), field("envelope", &T::envelope)};
};

template <>
struct kq::json::Fields<kq::content::recovery::Terms> {
  using T = kq::content::recovery::Terms;
  static constexpr std::string_view name = "Terms";
  // A name not listed here is refused as unknown, and a listed one that the document lacks is
  // refused as missing. Member, entry and compiled-in text therefore change together.
  static constexpr auto list = FieldList{
      field("schema", &T::schema),
      field("source_id", &T::source_id),
      field("producer_sha256", &T::producer_sha256),
      field("temple", &T::temple),
      field("home_cell", &T::home_cell),
      field("revival_copper", &T::revival_copper),
      field("returned_resource_percent", &T::returned_resource_percent),
      field("body_lifetime_seconds", &T::body_lifetime_seconds),
      field("dropped_definitions", &T::dropped_definitions),
      field("loan_definition", &T::loan_definition),
      field("loans_per_unit", &T::loans_per_unit),
      field("retrieval_distance_mm", &T::retrieval_distance_mm),
      field("retrieval_height_mm", &T::retrieval_height_mm),
      field("minimum_facing_milli", &T::minimum_facing_milli),
      field("approach_radius_mm", &T::approach_radius_mm),
      field("floor_tolerance_mm", &T::floor_tolerance_mm),
      field("reference_height_mm", &T::reference_height_mm),
      field("service_reach_mm", &T::service_reach_mm),
      field("service_vertical_tolerance_mm", &T::service_vertical_tolerance_mm),
      field("body_half_width_mm", &T::body_half_width_mm),
      field("body_height_mm", &T::body_height_mm),
      field("wall_foot_allowance_mm", &T::wall_foot_allowance_mm),
      field("contact", &T::contact),
      field("approach", &T::approach),
      field("service_facing_millionths", &T::service_facing_millionths),
      field("service_envelope", &T::service_envelope),
      field("pads", &T::pads)};
};
