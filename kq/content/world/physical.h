// The physical world of a scene: floors, solids, the domain they lie in, the spawn point, the
// body policy, rates, climb faces and water surfaces, in integer millimetres.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/json/codec.h"
#include "kq/json/content_codecs.h"

namespace kq::content {

using Point = json::Point;            // east, north, up
using Triangle = json::Triangle;
using PlanPoint = std::array<std::int32_t, 2>;  // east, north
using Range = std::array<std::int32_t, 2>;      // minimum, maximum

struct Domain {
  Range east{};
  Range north{};
  friend bool operator==(const Domain&, const Domain&) = default;
};

namespace physical {
struct Body {
  std::int32_t half_width_mm = 0;
  std::int32_t clearance_height_mm = 0;
  std::int32_t step_up_mm = 0;
  std::int32_t drop_mm = 0;
  std::int32_t wall_foot_allowance_mm = 0;
  friend bool operator==(const Body&, const Body&) = default;
};
}  // namespace physical

struct ClimbFace {
  std::string id;
  bool ladder = false;
  PlanPoint a{};
  PlanPoint b{};
  std::int32_t foot = 0;
  std::int32_t top = 0;
  std::int32_t facing_mdeg = 0;
  bool top_out = false;
  friend bool operator==(const ClimbFace&, const ClimbFace&) = default;
};

struct Water {
  std::string id;
  std::int32_t surface_mm = 0;
  std::vector<PlanPoint> polygon;
  friend bool operator==(const Water&, const Water&) = default;
};

struct Physical {
  std::string schema;
  Domain domain;
  Point spawn{};
  physical::Body body;
  std::int32_t walk_mm_s = 0;
  std::int32_t turn_millidegrees_s = 0;
  std::uint64_t held_expiry_ticks = 0;
  std::vector<Triangle> floors;
  std::vector<Triangle> solids;
  std::vector<ClimbFace> climb;
  std::optional<std::vector<Water>> water;
  friend bool operator==(const Physical&, const Physical&) = default;
};

// Reads one whole physical document.
Result<Physical> read_physical(std::string_view bytes);

// The canonical encodings that era comparisons compare byte for byte: `climb` only when it has
// faces, `water` only when present (an empty list as "water":[]).
Result<std::string> encode_physical_rules(const Physical& physical);
Result<std::string> encode_body_envelope(const physical::Body& body);
json::Value domain_to_value(const Domain& domain);

// The record with its floor and solid rows left out, for comparisons that hold the rows apart:
// encoding the rows again costs more than the rest of the record.
Physical without_rows(const Physical& physical);
// Whether `after` keeps every rule of `before` but its floor and solid rows, by their canonical
// encodings; the caller compares the rows itself.
Result<bool> keeps_rules_apart_from_rows(const Physical& after, const Physical& before);

inline Physical clone_physical(const Physical& physical) { return physical; }
inline std::vector<Triangle> clone_triangle_list(const std::vector<Triangle>& triangles) {
  return triangles;
}
// Whether `rows` begins with every row of `first`, in order.
inline bool begins_with_rows(std::span<const Triangle> rows, std::span<const Triangle> first) {
  return first.size() <= rows.size() && std::equal(first.begin(), first.end(), rows.begin());
}
// Whether `after` holds the rows of `before` followed by exactly those of `added`.
inline bool appends_exactly(const std::vector<Triangle>& before, const std::vector<Triangle>& after,
                            const std::vector<Triangle>& added) {
  return after.size() == before.size() + added.size() && begins_with_rows(after, before) &&
         std::equal(added.begin(), added.end(), after.begin() + static_cast<std::ptrdiff_t>(before.size()));
}

}  // namespace kq::content

template <>
struct kq::json::Fields<kq::content::Domain> {
  using T = kq::content::Domain;
  static constexpr std::string_view name = "Domain";
  static constexpr bool skip_unknown = true;
  static constexpr auto list = FieldList{field("east", &T::east), field("north", &T::north)};
};

template <>
struct kq::json::Fields<kq::content::physical::Body> {
  using T = kq::content::physical::Body;
  static constexpr std::string_view name = "Body";
  static constexpr bool skip_unknown = true;
  static constexpr auto list = FieldList{
      field("half_width_mm", &T::half_width_mm), field("clearance_height_mm", &T::clearance_height_mm),
      field("step_up_mm", &T::step_up_mm), field("drop_mm", &T::drop_mm),
      field("wall_foot_allowance_mm", &T::wall_foot_allowance_mm)};
};

template <>
struct kq::json::Fields<kq::content::ClimbFace> {
  using T = kq::content::ClimbFace;
  static constexpr std::string_view name = "ClimbFace";
  static constexpr auto list = FieldList{
      field("id", &T::id),     field("ladder", &T::ladder), field("a", &T::a),
      field("b", &T::b),       field("foot", &T::foot),     field("top", &T::top),
      field("facing_mdeg", &T::facing_mdeg), field("top_out", &T::top_out)};
};

template <>
struct kq::json::Fields<kq::content::Water> {
  using T = kq::content::Water;
  static constexpr std::string_view name = "Water";
  static constexpr auto list = FieldList{field("id", &T::id), field("surface_mm", &T::surface_mm),
                                          field("polygon", &T::polygon)};
};

template <>
struct kq::json::Fields<kq::content::Physical> {
  using T = kq::content::Physical;
  static constexpr std::string_view name = "Physical";
  static constexpr bool skip_unknown = true;
  static constexpr std::size_t min_elements = 9;
  static constexpr auto list = FieldList{
      field("schema", &T::schema),
      field("domain", &T::domain),
      field("spawn", &T::spawn),
      field("body", &T::body),
      field("walk_mm_s", &T::walk_mm_s),
      field("turn_millidegrees_s", &T::turn_millidegrees_s),
      field("held_expiry_ticks", &T::held_expiry_ticks),
      field("floors", &T::floors),
      field("solids", &T::solids),
      field("climb", &T::climb).may_be_absent().omit_when_empty(),
      field("water", &T::water).omit_when_empty()};
};
