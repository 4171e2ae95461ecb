// The offer record of the workday offers document: one staff member hands out a quantity of one
// good for a price paid in another. Other documents (the outfitter) embed the same record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "kq/json/codec.h"

namespace kq::content::workday {

struct Offer {
  std::uint16_t id = 0;
  std::string semantic_id;
  std::string label;
  std::optional<std::string> provider_label;
  std::optional<std::string> price_label;
  std::optional<std::string> goods_label;
  std::uint64_t revision = 0;
  std::uint64_t provider = 0;
  std::uint16_t price_definition = 0;
  std::uint32_t price_quantity = 0;
  std::uint16_t goods_definition = 0;
  std::uint32_t goods_quantity = 0;
  std::uint32_t tax_quantity = 0;  // absent means 0
  friend bool operator==(const Offer&, const Offer&) = default;
};

struct Offers {
  std::string schema;
  std::vector<Offer> offers;
};

}  // namespace kq::content::workday

template <>
struct kq::json::Fields<kq::content::workday::Offer> {
  using T = kq::content::workday::Offer;
  static constexpr std::string_view name = "Offer";
  // The array form may leave off `tax_quantity`; the labels before it must be given.
  static constexpr std::size_t min_elements = 12;
  static constexpr auto list = FieldList{
      field("id", &T::id),
      field("semantic_id", &T::semantic_id),
      field("label", &T::label),
      field("provider_label", &T::provider_label).omit_when_empty(),
      field("price_label", &T::price_label).omit_when_empty(),
      field("goods_label", &T::goods_label).omit_when_empty(),
      field("revision", &T::revision),
      field("provider", &T::provider),
      field("price_definition", &T::price_definition),
      field("price_quantity", &T::price_quantity),
      field("goods_definition", &T::goods_definition),
      field("goods_quantity", &T::goods_quantity),
      field("tax_quantity", &T::tax_quantity).may_be_absent()};
};

template <>
struct kq::json::Fields<kq::content::workday::Offers> {
  using T = kq::content::workday::Offers;
  static constexpr std::string_view name = "Offers";
  static constexpr auto list = FieldList{field("schema", &T::schema), field("offers", &T::offers)};
};
