// The roster: the world units of the village other than the players (staff, wolves and hares),
// with the quarry each hare yields. One document compiled into the program, checked against the
// goods registry.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/goods/goods_registry.h"
#include "kq/json/codec.h"

namespace kq::content {

enum class RowKind : std::uint8_t { staff, wolf, hare };
enum class BodyKind : std::uint8_t { body, wolf, hare, orla, oren, jory };
enum class QuarryReward : std::uint8_t { damage_share };

namespace roster {
// A chance of numerator in denominator, such as 1 in 8. The zero defaults are not a valid drop:
// check_quarry refuses a zero denominator and a quantity other than 1.
struct Loot {
  std::string good;
  std::uint16_t numerator = 0;
  std::uint16_t denominator = 0;
  std::uint16_t quantity = 0;
  friend bool operator==(const Loot&, const Loot&) = default;
};

// Equality covers each member, which is how the loader pins the quarries of the retained and
// released hares.
struct Quarry {
  std::array<std::int32_t, 3> spawn{};
  // Lowest and highest value, both inside the range.
  std::array<std::int32_t, 2> bounds_east{};
  std::array<std::int32_t, 2> bounds_north{};
  std::uint64_t respawn_delay_ticks = 0;
  // Pairs of start and end tick within a day, in order and without overlap once the loader has
  // checked them.
  std::vector<std::array<std::uint64_t, 2>> spawn_windows;
  Loot loot;
  QuarryReward reward = QuarryReward::damage_share;
  friend bool operator==(const Quarry&, const Quarry&) = default;
};

// The kind decides which optionals are set: in a loaded roster staff have a name and a routine and
// no quarry, a hare has a quarry alone, and a wolf has none of the three.
struct Row {
  std::uint64_t unit = 0;
  RowKind kind = RowKind::staff;
  BodyKind body = BodyKind::body;
  std::optional<std::string> name;
  std::optional<std::string> routine;
  std::optional<Quarry> quarry;
};

// The document as read, before any rule has been applied; load_roster moves its rows into a
// Roster.
struct RawRoster {
  std::string schema;
  std::array<std::uint8_t, 2> night_hares{};
  std::vector<Row> rows;
};
}  // namespace roster

struct Roster {
  std::vector<roster::Row> rows;  // in increasing unit order
  std::array<std::uint8_t, 2> night_hares{};
};

// In bytes; a text of exactly this size is still accepted.
inline constexpr std::size_t kRosterBound = 65536;

// `text` is parsed first, then its rows are checked against `goods`, and the first broken rule is
// returned as the error.
Result<Roster> load_roster(std::string_view text, const GoodsRegistry& goods);

// The routine of the staff row of `unit`, when that row names one.
std::optional<std::string_view> find_staff_routine(const Roster& roster, std::uint64_t unit);
// The unit of the first staff row whose routine is `routine`.
std::optional<std::uint64_t> find_staff_unit_by_routine(const Roster& roster, std::string_view routine);

// The compiled-in document's text.
std::string_view compiled_roster_text();

}  // namespace kq::content

template <>
struct kq::json::Enum<kq::content::RowKind> {
  // In the order of the enumerators, and matched with their case: `Wolf` is refused.
  static constexpr std::array<std::string_view, 3> names = {"staff", "wolf", "hare"};
};
template <>
struct kq::json::Enum<kq::content::BodyKind> {
  static constexpr std::array<std::string_view, 6> names = {"body", "wolf", "hare", "orla", "oren", "jory"};
};
template <>
struct kq::json::Enum<kq::content::QuarryReward> {
  static constexpr std::array<std::string_view, 1> names = {"damage_share"};
};

template <>
struct kq::json::Fields<kq::content::roster::Loot> {
  using T = kq::content::roster::Loot;
  static constexpr std::string_view name = "Loot";
  // The order is also that of the array form, where ["g",1,2,1] fills good, numerator, denominator
  // and quantity.
  static constexpr auto list = FieldList{field("good", &T::good), field("numerator", &T::numerator),
                                          field("denominator", &T::denominator), field("quantity", &T::quantity)};
};
template <>
struct kq::json::Fields<kq::content::roster::Quarry> {
  using T = kq::content::roster::Quarry;
  static constexpr std::string_view name = "Quarry";
  static constexpr auto list =
      FieldList{field("spawn", &T::spawn), field("bounds_east", &T::bounds_east),
                 field("bounds_north", &T::bounds_north), field("respawn_delay_ticks", &T::respawn_delay_ticks),
                 field("spawn_windows", &T::spawn_windows), field("loot", &T::loot), field("reward", &T::reward)};
};
template <>
struct kq::json::Fields<kq::content::roster::Row> {
  using T = kq::content::roster::Row;
  static constexpr std::string_view name = "Row";
  // In the array form a row may stop after its body, as [4,"wolf","wolf"] does; two elements are
  // too few.
  static constexpr std::size_t min_elements = 3;
  static constexpr auto list =
      FieldList{field("unit", &T::unit), field("kind", &T::kind), field("body", &T::body),
                 field("name", &T::name).omit_when_empty(), field("routine", &T::routine).omit_when_empty(),
                 field("quarry", &T::quarry).omit_when_empty()};
};
template <>
struct kq::json::Fields<kq::content::roster::RawRoster> {
  using T = kq::content::roster::RawRoster;
  static constexpr std::string_view name = "RawRoster";
  static constexpr auto list = FieldList{field("schema", &T::schema), field("night_hares", &T::night_hares),
                                          field("rows", &T::rows)};
};
