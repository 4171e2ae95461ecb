// The captain selection era document and the private captain route it pins, as records. Both
// documents are parsed strictly into a generic value first and read from that value; the readers
// settle only shape and types, the envelope, route and halving checks give the values meaning.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"
#include "kq/json/value.h"

namespace kq::content::captain {

inline constexpr std::string_view kEraSchema = "velquor.v4.captain-era/1";
inline constexpr std::string_view kRouteSchema = "velquor.v4.captain-route/1";

// An item's model when held, when stowed on the body and when lying in the world.
struct ItemModels {
  FilePin held;
  FilePin stowed;
  FilePin world;
  friend bool operator==(const ItemModels&, const ItemModels&) = default;
};

// Four rows of four numbers; the admitted mounts are affine transforms whose last row is
// 0, 0, 0, 1 with the translation in the fourth column.
using Matrix = json::ExactArray<json::ExactArray<double, 4>, 4>;

// Where an item sits relative to a skeleton joint.
struct Mount {
  std::string joint;
  Matrix matrix{};
  friend bool operator==(const Mount&, const Mount&) = default;
};

struct Art {
  FilePin appearance;  // body model
  FilePin motion;      // motion bank
  ItemModels hatchet;
  ItemModels sash;
  ItemModels ring;
  Mount held_mount;
  Mount stowed_mount;
  friend bool operator==(const Art&, const Art&) = default;
};

// The halving record document, the halving clip bank, the cut document, and the models of the
// remainder and of the four cut pieces.
struct HalvingArt {
  FilePin record;
  FilePin clips;
  FilePin cut;
  FilePin remainder;
  FilePin head;
  FilePin torso;
  FilePin arm_l;
  FilePin arm_r;
  friend bool operator==(const HalvingArt&, const HalvingArt&) = default;
};

struct Era {
  std::string schema;
  FilePin predecessor;  // relative to the directory of the era document
  std::string physical_sha256;
  std::string art_study_sha256;
  Art art;
  FilePin route;
  std::optional<HalvingArt> halving;  // absent in the selection without halving art
  friend bool operator==(const Era&, const Era&) = default;
};

// The art's eleven file pins: appearance, motion, then held, stowed and world of the hatchet, the
// sash and the ring.
inline std::array<const FilePin*, 11> art_pins(const Art& art) {
  return {&art.appearance,  &art.motion,     &art.hatchet.held, &art.hatchet.stowed,
          &art.hatchet.world, &art.sash.held, &art.sash.stowed,  &art.sash.world,
          &art.ring.held,    &art.ring.stowed, &art.ring.world};
}

// The halving art's file pins after its record: clips, cut, remainder, head, torso, arm_l, arm_r.
inline std::array<const FilePin*, 7> halving_file_pins(const HalvingArt& h) {
  return {&h.clips, &h.cut, &h.remainder, &h.head, &h.torso, &h.arm_l, &h.arm_r};
}

// The walking body's envelope, in millimetres.
struct BodyEnvelope {
  std::int32_t half_width_mm = 0;
  std::int32_t clearance_height_mm = 0;
  std::int32_t step_up_mm = 0;
  std::int32_t drop_mm = 0;
  std::int32_t wall_foot_allowance_mm = 0;
  friend bool operator==(const BodyEnvelope&, const BodyEnvelope&) = default;
};

// East, north, up in millimetres.
using Knot = json::ExactArray<std::int32_t, 3>;

struct Route {
  std::string schema;
  std::string region_packet_sha256;
  std::string route_source_sha256;
  std::string calendar_sha256;
  BodyEnvelope body;
  std::uint32_t walk_mm_s = 0;
  std::vector<Knot> knots_mm;
  friend bool operator==(const Route&, const Route&) = default;
};

// The records from generic values (objects in their key order, or arrays in declaration
// order); the error is the JSON reader's.
Result<Era> read_captain_era_value(const json::Value& value);
Result<Route> read_captain_route_value(const json::Value& value);

}  // namespace kq::content::captain

template <>
struct kq::json::Fields<kq::content::captain::ItemModels> {
  using T = kq::content::captain::ItemModels;
  static constexpr std::string_view name = "ItemModels";
  static constexpr bool count_extra_elements = true;
  static constexpr auto list = FieldList{field("held", &T::held), field("stowed", &T::stowed),
                                          field("world", &T::world)};
};

template <>
struct kq::json::Fields<kq::content::captain::Mount> {
  using T = kq::content::captain::Mount;
  static constexpr std::string_view name = "Mount";
  static constexpr bool count_extra_elements = true;
  static constexpr auto list = FieldList{field("joint", &T::joint), field("matrix", &T::matrix)};
};

template <>
struct kq::json::Fields<kq::content::captain::Art> {
  using T = kq::content::captain::Art;
  static constexpr std::string_view name = "Art";
  static constexpr bool count_extra_elements = true;
  static constexpr auto list =
      FieldList{field("appearance", &T::appearance), field("motion", &T::motion),
                 field("hatchet", &T::hatchet),       field("sash", &T::sash),
                 field("ring", &T::ring),             field("held_mount", &T::held_mount),
                 field("stowed_mount", &T::stowed_mount)};
};

template <>
struct kq::json::Fields<kq::content::captain::HalvingArt> {
  using T = kq::content::captain::HalvingArt;
  static constexpr std::string_view name = "HalvingArt";
  static constexpr bool count_extra_elements = true;
  static constexpr auto list =
      FieldList{field("record", &T::record), field("clips", &T::clips),
                 field("cut", &T::cut),       field("remainder", &T::remainder),
                 field("head", &T::head),     field("torso", &T::torso),
                 field("arm_l", &T::arm_l),   field("arm_r", &T::arm_r)};
};

template <>
struct kq::json::Fields<kq::content::captain::Era> {
  using T = kq::content::captain::Era;
  static constexpr std::string_view name = "Era";
  static constexpr bool count_extra_elements = true;
  // The array form may leave out `halving`.
  static constexpr std::size_t min_elements = 6;
  static constexpr auto list =
      FieldList{field("schema", &T::schema),
                 field("predecessor", &T::predecessor),
                 field("physical_sha256", &T::physical_sha256),
                 field("art_study_sha256", &T::art_study_sha256),
                 field("art", &T::art),
                 field("route", &T::route),
                 field("halving", &T::halving).omit_when_empty()};
};

template <>
struct kq::json::Fields<kq::content::captain::BodyEnvelope> {
  using T = kq::content::captain::BodyEnvelope;
  static constexpr std::string_view name = "BodyEnvelope";
  static constexpr bool count_extra_elements = true;
  static constexpr auto list =
      FieldList{field("half_width_mm", &T::half_width_mm),
                 field("clearance_height_mm", &T::clearance_height_mm),
                 field("step_up_mm", &T::step_up_mm), field("drop_mm", &T::drop_mm),
                 field("wall_foot_allowance_mm", &T::wall_foot_allowance_mm)};
};

template <>
struct kq::json::Fields<kq::content::captain::Route> {
  using T = kq::content::captain::Route;
  static constexpr std::string_view name = "Route";
  static constexpr bool count_extra_elements = true;
  static constexpr auto list =
      FieldList{field("schema", &T::schema),
                 field("region_packet_sha256", &T::region_packet_sha256),
                 field("route_source_sha256", &T::route_source_sha256),
                 field("calendar_sha256", &T::calendar_sha256),
                 field("body", &T::body),
                 field("walk_mm_s", &T::walk_mm_s),
                 field("knots_mm", &T::knots_mm)};
};
