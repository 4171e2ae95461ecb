// The goods registry: every good of the game world with its definition number, semantic id,
// labels, custody, stack and depot limits and food terms. One document compiled into the
// program; other documents name goods by semantic id or by definition number.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/json/codec.h"

namespace kq::content {

enum class Custody : std::uint8_t { pack, wrists, hands };

namespace goods {
struct Food {
  std::uint8_t grade = 0;
  std::uint64_t shelf_seconds = 0;
  std::uint32_t reserve_milliunits = 0;
  std::uint32_t rate_milliunits_per_second = 0;
  std::optional<std::uint64_t> eat_ticks;
  std::vector<std::uint8_t> origin_bases;
  friend bool operator==(const Food&, const Food&) = default;
};

struct RawGood {
  std::uint16_t definition = 0;
  std::string semantic_id;
  std::string label;
  std::string short_label;
  Custody custody = Custody::pack;
  std::uint32_t stack_limit = 0;
  std::optional<json::Value> depot;
  std::optional<Food> food;
};

struct RawRegistry {
  std::string schema;
  std::vector<RawGood> goods;
};
}  // namespace goods

struct Good {
  std::uint16_t definition = 0;
  std::string semantic_id;
  std::string label;
  std::string short_label;
  Custody custody = Custody::pack;
  std::uint32_t stack_limit = 0;
  std::optional<std::uint32_t> depot;  // the depot limit; none for no limit
  std::optional<goods::Food> food;
};

// 15 to 256 goods; the row at position i holds definition i.
class GoodsRegistry {
 public:
  explicit GoodsRegistry(std::vector<Good> rows) : rows_(std::move(rows)) {}

  std::size_t size() const { return rows_.size(); }
  std::span<const Good> rows() const { return rows_; }
  // The good of a definition number, or nullptr when the number names none.
  const Good* by_definition(std::uint64_t definition) const {
    return definition < rows_.size() ? &rows_[definition] : nullptr;
  }

 private:
  std::vector<Good> rows_;
};

inline constexpr std::size_t kGoodsRegistryBound = 262144;

Result<GoodsRegistry> load_goods_registry(std::string_view text);

// The row whose semantic id is exactly `semantic_id`, or nullptr.
const Good* find_good(const GoodsRegistry& registry, std::string_view semantic_id);

// The compiled-in document's text.
std::string_view compiled_goods_text();

}  // namespace kq::content

template <>
struct kq::json::Enum<kq::content::Custody> {
  static constexpr std::array<std::string_view, 3> names = {"pack", "wrists", "hands"};
};

template <>
struct kq::json::Fields<kq::content::goods::Food> {
  using T = kq::content::goods::Food;
  static constexpr std::string_view name = "Food";
  static constexpr auto list =
      FieldList{field("grade", &T::grade), field("shelf_seconds", &T::shelf_seconds),
                 field("reserve_milliunits", &T::reserve_milliunits),
                 field("rate_milliunits_per_second", &T::rate_milliunits_per_second),
                 field("eat_ticks", &T::eat_ticks), field("origin_bases", &T::origin_bases)};
};

template <>
struct kq::json::Fields<kq::content::goods::RawGood> {
  using T = kq::content::goods::RawGood;
  static constexpr std::string_view name = "RawGood";
  static constexpr std::size_t min_elements = 6;
  static constexpr auto list =
      FieldList{field("definition", &T::definition), field("semantic_id", &T::semantic_id),
                 field("label", &T::label), field("short_label", &T::short_label),
                 field("custody", &T::custody), field("stack_limit", &T::stack_limit),
                 field("depot", &T::depot), field("food", &T::food)};
};

template <>
struct kq::json::Fields<kq::content::goods::RawRegistry> {
  using T = kq::content::goods::RawRegistry;
  static constexpr std::string_view name = "RawRegistry";
  static constexpr auto list = FieldList{field("schema", &T::schema), field("goods", &T::goods)};
};
