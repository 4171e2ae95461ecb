// The seats of the inn: stools at the tavern tables and beds in the guest rooms, each with its
// seat point, the floor point a body steps from, the facing and the rest pose, and for a seat
// staff work at, the routine and station. One document compiled into the program.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/chain/producer_pin.h"
#include "kq/json/codec.h"

namespace kq::content {

enum class SeatKind : std::uint8_t { sit, sleep };

namespace seats {
struct Staff {
  std::string routine;
  std::string station;
};
struct Seat {
  std::uint8_t id = 0;
  std::string source_id;
  std::string label;
  SeatKind kind = SeatKind::sit;
  std::string placement_id;
  std::array<std::int32_t, 3> point{};
  std::array<std::int32_t, 3> approach{};
  std::array<std::int32_t, 2> facing_millionths{};
  std::array<std::int32_t, 3> rest{};
  std::array<std::int32_t, 2> rest_facing_millionths{};
  std::int32_t floor_under_rest_mm = 0;
  std::optional<Staff> staff;
};
struct Seats {
  std::string schema;
  Producer producer;
  std::int32_t contact_radius_mm = 0;
  std::int32_t floor_tolerance_mm = 0;
  std::int32_t reference_height_mm = 0;
  std::int32_t reach_mm = 0;
  std::int32_t vertical_tolerance_mm = 0;
  std::int32_t minimum_facing_milli = 0;
  std::vector<Seat> seats;
};
}  // namespace seats

using seats::Seats;

inline constexpr std::size_t kSeatsBound = 16384;

Result<Seats> load_seats(std::string_view text);

// `from` moved `reach_mm` along a facing given in millionths, each axis rounded to the nearest
// millimetre, halves away from zero.
std::array<std::int64_t, 2> point_in_front(const std::array<std::int32_t, 3>& from,
                                           const std::array<std::int32_t, 2>& facing_millionths,
                                           std::int64_t reach_mm);
// The point 800 mm in front of the seat's approach point.
std::array<std::int64_t, 2> seat_front_point(const seats::Seat& seat);

// Whether a facing in millionths is a unit vector within a thousandth of its squared length.
bool is_unit_facing(const std::array<std::int32_t, 2>& facing_millionths);

// The compiled-in document's text.
std::string_view compiled_seats_text();

}  // namespace kq::content

namespace kq::json {
template <>
struct Enum<content::SeatKind> {
  static constexpr std::array<std::string_view, 2> names = {"sit", "sleep"};
};
template <>
struct Fields<content::seats::Staff> {
  using T = content::seats::Staff;
  static constexpr std::string_view name = "Staff";
  static constexpr auto list = FieldList{field("routine", &T::routine), field("station", &T::station)};
};
template <>
struct Fields<content::seats::Seat> {
  using T = content::seats::Seat;
  static constexpr std::string_view name = "Seat";
  static constexpr std::size_t min_elements = 11;
  static constexpr auto list = FieldList{field("id", &T::id),
                                          field("source_id", &T::source_id),
                                          field("label", &T::label),
                                          field("kind", &T::kind),
                                          field("placement_id", &T::placement_id),
                                          field("point", &T::point),
                                          field("approach", &T::approach),
                                          field("facing_millionths", &T::facing_millionths),
                                          field("rest", &T::rest),
                                          field("rest_facing_millionths", &T::rest_facing_millionths),
                                          field("floor_under_rest_mm", &T::floor_under_rest_mm),
                                          field("staff", &T::staff).omit_when_empty()};
};
template <>
struct Fields<content::seats::Seats> {
  using T = content::seats::Seats;
  static constexpr std::string_view name = "Seats";
  static constexpr auto list = FieldList{field("schema", &T::schema),
                                          field("producer", &T::producer),
                                          field("contact_radius_mm", &T::contact_radius_mm),
                                          field("floor_tolerance_mm", &T::floor_tolerance_mm),
                                          field("reference_height_mm", &T::reference_height_mm),
                                          field("reach_mm", &T::reach_mm),
                                          field("vertical_tolerance_mm", &T::vertical_tolerance_mm),
                                          field("minimum_facing_milli", &T::minimum_facing_milli),
                                          field("seats", &T::seats)};
};
}  // namespace kq::json
