// The outfitter: the goods that village staff sell outside the workday offers of an era, each
// entry (an activation) keyed by the event that makes the sale available. One document compiled
// into the program, checked against the goods registry, the roster and the realm calendar.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/goods/goods_registry.h"
#include "kq/content/workday/workday_offer.h"
#include "kq/json/codec.h"

namespace kq::content {

class EmbeddedDocuments;

namespace outfitter {
struct Source {
  std::string repository;
  std::string commit;
  std::string path;
  std::string sha256;
  std::uint64_t bytes = 0;
};
struct Stock {
  std::string good;
  std::uint32_t quantity = 0;
};
struct Restock {
  std::uint64_t provider = 0;
  std::uint64_t at_tick_of_day = 0;
  std::vector<Stock> caps;
};
struct Tuning {
  std::uint32_t ticks_per_second = 0;
  std::uint32_t draw_ticks = 0;
  std::uint32_t release_ticks = 0;
  std::uint32_t recovery_ticks = 0;
  std::uint32_t cycle_ticks = 0;
  std::uint32_t damage_per_second = 0;
  std::uint16_t base_damage = 0;
  std::uint8_t critical_percent = 0;
  std::uint16_t critical_multiplier_percent = 0;
  std::uint16_t stamina_per_shot = 0;
  std::uint16_t hold_drain_per_second = 0;
  std::uint32_t hold_limit_ticks = 0;
  std::uint32_t range_mm = 0;
  std::uint32_t half_angle_mdeg = 0;
  std::uint32_t maximum_height_delta_mm = 0;
  std::uint32_t arrow_speed_mm_s = 0;
  std::uint32_t arrows_per_shot = 0;
};
struct Activation {
  std::uint8_t event = 0;
  Source source;
  std::vector<workday::Offer> offers;
  std::vector<Stock> opening;
  Restock restock;
  Tuning tuning;
};
// An entry that adds a sale with stock only.
struct Stocked {
  std::uint8_t event = 0;
  Source source;
  std::vector<workday::Offer> offers;
  std::vector<Stock> opening;
  Restock restock;
};
struct Outfitter {
  std::string schema;
  std::vector<Activation> activations;
  std::vector<Stocked> stock_activations;
};
}  // namespace outfitter

using outfitter::Outfitter;

inline constexpr std::size_t kOutfitterBound = 16384;

// Reads and checks an outfitter document. The roster and the realm calendar are taken from
// `documents` when the rules first need them.
Result<Outfitter> load_outfitter(std::string_view text, const GoodsRegistry& goods, EmbeddedDocuments& documents);

// The rules an activation and a stock activation share; `event` is printed in the messages.
Status check_outfitter_activation(std::uint8_t event, const outfitter::Source& source,
                                  std::span<const workday::Offer> offers, std::span<const outfitter::Stock> opening,
                                  const outfitter::Restock& restock, const GoodsRegistry& goods,
                                  EmbeddedDocuments& documents);

struct ResolvedStock {
  std::uint32_t quantity = 0;
  std::uint16_t definition = 0;
};
// The good of a stock row of the list `list` ("restock" or "opening").
Result<ResolvedStock> resolve_stock_row(const GoodsRegistry& goods, const outfitter::Stock& row, std::string_view list);

// No outfitter offer takes an era offer's id, and every activation's offer is sold by a provider
// that sells an era offer (offers of stock activations are exempt).
Status check_outfitter_offers(const Outfitter& outfitter, std::span<const workday::Offer> era_offers);

// The compiled-in document's text.
std::string_view compiled_outfitter_text();

}  // namespace kq::content

namespace kq::json {
template <>
struct Fields<content::outfitter::Source> {
  using T = content::outfitter::Source;
  static constexpr std::string_view name = "Source";
  static constexpr auto list = FieldList{field("repository", &T::repository), field("commit", &T::commit),
                                          field("path", &T::path), field("sha256", &T::sha256),
                                          field("bytes", &T::bytes)};
};
template <>
struct Fields<content::outfitter::Stock> {
  using T = content::outfitter::Stock;
  static constexpr std::string_view name = "Stock";
  static constexpr auto list = FieldList{field("good", &T::good), field("quantity", &T::quantity)};
};
template <>
struct Fields<content::outfitter::Restock> {
  using T = content::outfitter::Restock;
  static constexpr std::string_view name = "Restock";
  static constexpr auto list = FieldList{field("provider", &T::provider),
                                          field("at_tick_of_day", &T::at_tick_of_day), field("caps", &T::caps)};
};
template <>
struct Fields<content::outfitter::Tuning> {
  using T = content::outfitter::Tuning;
  static constexpr std::string_view name = "Tuning";
  static constexpr auto list = FieldList{
      field("ticks_per_second", &T::ticks_per_second),
      field("draw_ticks", &T::draw_ticks),
      field("release_ticks", &T::release_ticks),
      field("recovery_ticks", &T::recovery_ticks),
      field("cycle_ticks", &T::cycle_ticks),
      field("damage_per_second", &T::damage_per_second),
      field("base_damage", &T::base_damage),
      field("critical_percent", &T::critical_percent),
      field("critical_multiplier_percent", &T::critical_multiplier_percent),
      field("stamina_per_shot", &T::stamina_per_shot),
      field("hold_drain_per_second", &T::hold_drain_per_second),
      field("hold_limit_ticks", &T::hold_limit_ticks),
      field("range_mm", &T::range_mm),
      field("half_angle_mdeg", &T::half_angle_mdeg),
      field("maximum_height_delta_mm", &T::maximum_height_delta_mm),
      field("arrow_speed_mm_s", &T::arrow_speed_mm_s),
      field("arrows_per_shot", &T::arrows_per_shot)};
};
template <>
struct Fields<content::outfitter::Activation> {
  using T = content::outfitter::Activation;
  static constexpr std::string_view name = "Activation";
  static constexpr auto list = FieldList{field("event", &T::event), field("source", &T::source),
                                          field("offers", &T::offers), field("opening", &T::opening),
                                          field("restock", &T::restock), field("tuning", &T::tuning)};
};
template <>
struct Fields<content::outfitter::Stocked> {
  using T = content::outfitter::Stocked;
  static constexpr std::string_view name = "Stocked";
  static constexpr auto list = FieldList{field("event", &T::event), field("source", &T::source),
                                          field("offers", &T::offers), field("opening", &T::opening),
                                          field("restock", &T::restock)};
};
template <>
struct Fields<content::outfitter::Outfitter> {
  using T = content::outfitter::Outfitter;
  static constexpr std::string_view name = "Outfitter";
  static constexpr std::size_t min_elements = 2;
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("activations", &T::activations),
                 field("stock_activations", &T::stock_activations).may_be_absent()};
};
}  // namespace kq::json
