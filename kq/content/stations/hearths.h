// The hearths: the cooking places of the village and the recipes that turn a raw food into a
// cooked dish. One document compiled into the program, checked against the goods registry.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/json/codec.h"

namespace kq::content {

// A forward declaration is enough because check_hearths takes the class by reference; code that
// creates or uses one must include its header.
class EmbeddedDocuments;

namespace hearths {
// The hearths document's producer pin: the shared pin's texts without the source file's length.
struct Producer {
  // check_hearths hands these four texts to producer_texts_hold, whereas the seats document passes
  // its whole producer to producer_pin_holds.
  std::string repository;
  std::string commit;
  std::string path;
  std::string sha256;
};
struct Hearth {
  // One-based position in the document's list, so a checked hearth with id n is at index n - 1.
  std::uint8_t id = 0;
  std::string source_id;
  std::string label;
  std::string placement_id;
  // Each coordinate of the point and the approach must lie within 1,000,000 either side of zero.
  // Unlike for seats, the point is not compared with the approach and facing.
  std::array<std::int32_t, 3> point{};
  std::array<std::int32_t, 3> approach{};
  // Must pass is_unit_facing: {207380, 978261} has a squared length close to 1,000,000,000,000 and
  // holds.
  std::array<std::int32_t, 2> facing_millionths{};
};
struct Amount {
  // Key of a good in the goods registry; a number the registry does not know makes the recipe
  // fail.
  std::uint16_t definition = 0;
  std::uint32_t quantity = 0;
  // Compares both members, which lets matches_released test a good and its quantity in one step.
  friend bool operator==(const Amount&, const Amount&) = default;
};
struct Recipe {
  std::uint16_t id = 0;
  // Must be unique among the document's recipes.
  std::string semantic_id;
  std::string label;
  // Both quantities must be 1, though the type can hold more. The input must also differ from that
  // of the other recipes.
  Amount input;
  Amount output;
  // Accepted from 1 to 600, but the first three recipes must keep 5.
  std::uint64_t seconds = 0;
  // Must be true for every recipe; the false default is refused by the check.
  bool known_by_default = false;
};
struct Hearths {
  std::string schema;
  Producer producer;
  // Must be present in the text, but its value is not checked, so an empty one passes.
  std::string era;
  std::int32_t contact_radius_mm = 0;
  std::int32_t floor_tolerance_mm = 0;
  std::int32_t reference_height_mm = 0;
  std::int32_t reach_mm = 0;
  std::int32_t vertical_tolerance_mm = 0;
  std::int32_t minimum_facing_milli = 0;
  // A checked document has 1 to 8 hearths and 1 to 16 recipes, so front() on either list is valid.
  std::vector<Hearth> hearths;
  std::vector<Recipe> recipes;
};
}  // namespace hearths

using hearths::Hearths;

// Counted in bytes and inclusive: a text of exactly 16384 is read, one of 16385 is refused before
// parsing.
inline constexpr std::size_t kHearthsBound = 16384;

// Reads and checks a hearths document; the goods registry comes from `documents`.
Result<Hearths> check_hearths(std::string_view text, EmbeddedDocuments& documents);

// The compiled-in document's text.
std::string_view compiled_hearths_text();

}  // namespace kq::content

namespace kq::json {
template <>
struct Fields<content::hearths::Producer> {
  using T = content::hearths::Producer;
  static constexpr std::string_view name = "Producer";
  static constexpr auto list = FieldList{field("repository", &T::repository), field("commit", &T::commit),
                                          field("path", &T::path), field("sha256", &T::sha256)};
};
template <>
struct Fields<content::hearths::Hearth> {
  using T = content::hearths::Hearth;
  static constexpr std::string_view name = "Hearth";
  static constexpr auto list =
      FieldList{field("id", &T::id),       field("source_id", &T::source_id), field("label", &T::label),
                 field("placement_id", &T::placement_id), field("point", &T::point), field("approach", &T::approach),
                 field("facing_millionths", &T::facing_millionths)};
};
template <>
struct Fields<content::hearths::Amount> {
  using T = content::hearths::Amount;
  static constexpr std::string_view name = "Amount";
  static constexpr auto list = FieldList{field("definition", &T::definition), field("quantity", &T::quantity)};
};
template <>
struct Fields<content::hearths::Recipe> {
  using T = content::hearths::Recipe;
  static constexpr std::string_view name = "Recipe";
  static constexpr auto list =
      FieldList{field("id", &T::id),         field("semantic_id", &T::semantic_id), field("label", &T::label),
                 field("input", &T::input),   field("output", &T::output),           field("seconds", &T::seconds),
                 field("known_by_default", &T::known_by_default)};
};
// The quoted names are the keys in the document's text, so renaming one here makes existing
// documents fail with a missing field.
template <>
struct Fields<content::hearths::Hearths> {
  using T = content::hearths::Hearths;
  static constexpr std::string_view name = "Hearths";
  static constexpr auto list = FieldList{field("schema", &T::schema),
                                          field("producer", &T::producer),
                                          field("era", &T::era),
                                          field("contact_radius_mm", &T::contact_radius_mm),
                                          field("floor_tolerance_mm", &T::floor_tolerance_mm),
                                          field("reference_height_mm", &T::reference_height_mm),
                                          field("reach_mm", &T::reach_mm),
                                          field("vertical_tolerance_mm", &T::vertical_tolerance_mm),
                                          field("minimum_facing_milli", &T::minimum_facing_milli),
                                          field("hearths", &T::hearths),
                                          field("recipes", &T::recipes)};
};
}  // namespace kq::json
