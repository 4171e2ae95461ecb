// The inked page of the books art's letter: its material, texture and its two halves, each with
// the four corners of the half page in millimetres and in texture space.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "kq/json/codec.h"

namespace kq::content::art {

// The four corners of a half page; the names say where a corner lies on the page.
template <class Point>
struct Corners {
  Point top_outer{};
  Point bottom_outer{};
  Point bottom_hinge{};
  Point top_hinge{};
};

struct InkHalf {
  std::uint32_t primitive = 0;
  Corners<std::array<double, 3>> corners_mm;
  Corners<std::array<double, 2>> corner_uv;
};

struct Ink {
  std::string item;
  std::vector<std::string> nodes;
  std::string material;
  std::uint32_t texcoord = 0;
  std::array<double, 4> uv_rect{};
  std::array<std::uint32_t, 2> texels{};
  std::map<std::string, InkHalf> halves;
};

}  // namespace kq::content::art

template <class Point>
struct kq::json::Fields<kq::content::art::Corners<Point>> {
  using T = kq::content::art::Corners<Point>;
  static constexpr std::string_view name = "Corners";
  static constexpr auto list =
      FieldList{field("top_outer", &T::top_outer), field("bottom_outer", &T::bottom_outer),
                 field("bottom_hinge", &T::bottom_hinge), field("top_hinge", &T::top_hinge)};
};

template <>
struct kq::json::Fields<kq::content::art::InkHalf> {
  using T = kq::content::art::InkHalf;
  static constexpr std::string_view name = "InkHalf";
  static constexpr auto list = FieldList{field("primitive", &T::primitive),
                                          field("corners_mm", &T::corners_mm),
                                          field("corner_uv", &T::corner_uv)};
};

template <>
struct kq::json::Fields<kq::content::art::Ink> {
  using T = kq::content::art::Ink;
  static constexpr std::string_view name = "Ink";
  static constexpr auto list =
      FieldList{field("item", &T::item),         field("nodes", &T::nodes),
                 field("material", &T::material), field("texcoord", &T::texcoord),
                 field("uv_rect", &T::uv_rect),   field("texels", &T::texels),
                 field("halves", &T::halves)};
};
