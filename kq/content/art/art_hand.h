// The pose of a held item relative to a skeleton joint, shared by the needs, fields and books
// art sections.
#pragma once

#include <array>
#include <string>
#include <tuple>

#include "kq/json/codec.h"

namespace kq::content::art {

struct Hand {
  std::string joint;                    // "hand.R" for the right hand
  std::array<double, 3> translation_m{};  // offset from the joint, metres
  std::array<double, 4> rotation_xyzw{};  // quaternion x, y, z, w
};

// True when `hand` is held by `joint` in a finite pose with a unit rotation.
bool is_unit_hand(const Hand& hand, std::string_view joint);

}  // namespace kq::content::art

namespace kq::content::fields_art {
using Hand = art::Hand;
}

template <>
struct kq::json::Fields<kq::content::art::Hand> {
  using T = kq::content::art::Hand;
  static constexpr std::string_view name = "Hand";
  static constexpr auto list = FieldList{field("joint", &T::joint),
                                          field("translation_m", &T::translation_m),
                                          field("rotation_xyzw", &T::rotation_xyzw)};
};
