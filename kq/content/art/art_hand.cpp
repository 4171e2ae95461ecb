/*
 * Decides whether a held item's pose is usable: the expected joint, finite numbers and a rotation
 * of unit length.
 */
#include "kq/content/art/art_hand.h"

#include <cmath>

#include "kq/content/art/art_value.h"

namespace kq::content::art {

bool is_unit_pose(const std::array<double, 3>& translation, const std::array<double, 4>& rotation) {
  for (double t : translation) {
    // The translation takes no part in the length below, so only this test catches a NaN or
    // infinity in it.
    if (!std::isfinite(t)) return false;
  }
  for (double r : rotation) {
    if (!std::isfinite(r)) return false;
  }
  const auto [x, y, z, w] = rotation;
  const double length = ((x * x + y * y) + z * z) + w * w;
  // This is the squared length, so the length itself may be off by only about 0.0005.
  return std::fabs(length - 1.0) <= 0.001;
}

bool is_unit_hand(const Hand& hand, std::string_view joint) {
  return hand.joint == joint && is_unit_pose(hand.translation_m, hand.rotation_xyzw);
}

}  // namespace kq::content::art
