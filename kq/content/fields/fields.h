// The fields: the crops a player can grow and the plots they grow on, each plot with the two
// points between which a player works it. One document compiled into the program, checked
// against the goods registry and the hearths.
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

class EmbeddedDocuments;

namespace fields {
struct Crop {
  std::uint8_t id = 0;
  std::string semantic_id;
  std::string label;
  std::string produce;
  std::uint64_t stage_ticks = 0;
  std::uint8_t waterings = 0;
  std::uint32_t yield = 0;
  std::uint64_t water_ticks = 0;
  std::uint64_t pick_ticks = 0;
};
struct Plot {
  std::uint8_t id = 0;
  std::string source_id;
  std::string crop;
  std::string placement_id;
  std::array<std::int32_t, 3> point{};
  std::array<std::int32_t, 3> approach{};
  std::array<std::int32_t, 2> facing_millionths{};
  std::int32_t reach_mm = 0;
  std::uint8_t cell = 0;
};
struct Fields {
  std::string schema;
  Producer producer;
  std::uint8_t event = 0;
  std::int32_t contact_radius_mm = 0;
  std::int32_t floor_tolerance_mm = 0;
  std::int32_t reference_height_mm = 0;
  std::int32_t reach_mm = 0;
  std::int32_t vertical_tolerance_mm = 0;
  std::int32_t minimum_facing_milli = 0;
  std::vector<Crop> crops;
  std::vector<Plot> plots;
};
}  // namespace fields

inline constexpr std::size_t kFieldsBound = 16384;

Result<fields::Fields> read_fields(std::string_view text);
// Reads and checks a fields document; the goods registry and the hearths come from `documents`.
Result<fields::Fields> check_fields(std::string_view text, EmbeddedDocuments& documents);

// The point `reach` along `facing` (millionths) from the plot's approach point, each axis rounded
// to the nearest millimetre, halves away from zero.
std::array<std::int64_t, 2> plot_front_point(const fields::Plot& plot, std::array<std::int64_t, 2> facing,
                                             std::int64_t reach);

// The compiled-in document's text.
std::string_view compiled_fields_text();

}  // namespace kq::content

namespace kq::json {
template <>
struct Fields<content::fields::Crop> {
  using T = content::fields::Crop;
  static constexpr std::string_view name = "Crop";
  static constexpr auto list =
      FieldList{field("id", &T::id),           field("semantic_id", &T::semantic_id), field("label", &T::label),
                 field("produce", &T::produce), field("stage_ticks", &T::stage_ticks), field("waterings", &T::waterings),
                 field("yield", &T::yield),     field("water_ticks", &T::water_ticks), field("pick_ticks", &T::pick_ticks)};
};
template <>
struct Fields<content::fields::Plot> {
  using T = content::fields::Plot;
  static constexpr std::string_view name = "Plot";
  static constexpr auto list =
      FieldList{field("id", &T::id),       field("source_id", &T::source_id), field("crop", &T::crop),
                 field("placement_id", &T::placement_id), field("point", &T::point), field("approach", &T::approach),
                 field("facing_millionths", &T::facing_millionths), field("reach_mm", &T::reach_mm),
                 field("cell", &T::cell)};
};
template <>
struct Fields<content::fields::Fields> {
  using T = content::fields::Fields;
  static constexpr std::string_view name = "Fields";
  static constexpr auto list = FieldList{field("schema", &T::schema),
                                          field("producer", &T::producer),
                                          field("event", &T::event),
                                          field("contact_radius_mm", &T::contact_radius_mm),
                                          field("floor_tolerance_mm", &T::floor_tolerance_mm),
                                          field("reference_height_mm", &T::reference_height_mm),
                                          field("reach_mm", &T::reach_mm),
                                          field("vertical_tolerance_mm", &T::vertical_tolerance_mm),
                                          field("minimum_facing_milli", &T::minimum_facing_milli),
                                          field("crops", &T::crops),
                                          field("plots", &T::plots)};
};
}  // namespace kq::json
