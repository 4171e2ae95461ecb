// One animation clip of the books art: its bank index, length, frame rate, looping, and the item
// nodes shown with it and the frames in which they are drawn.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "kq/json/codec.h"

namespace kq::content::art {

struct Clip {
  std::string name;
  std::uint8_t index = 0;
  double seconds = 0;
  std::uint32_t fps = 0;
  bool loop = false;
  bool hold_last_pose = false;
  std::vector<std::string> items;
  std::array<std::uint32_t, 2> item_drawn_frames{};
};

}  // namespace kq::content::art

template <>
struct kq::json::Fields<kq::content::art::Clip> {
  using T = kq::content::art::Clip;
  static constexpr std::string_view name = "Clip";
  static constexpr auto list =
      FieldList{field("name", &T::name),   field("index", &T::index),
                 field("seconds", &T::seconds), field("fps", &T::fps),
                 field("loop", &T::loop),   field("hold_last_pose", &T::hold_last_pose),
                 field("items", &T::items), field("item_drawn_frames", &T::item_drawn_frames)};
};
