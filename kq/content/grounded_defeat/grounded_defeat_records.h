// The grounded defeat descriptor: the predecessor era, the crouch and prone models, an optional
// wall contact model and the seven motion flags of the presentation.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"

namespace kq::content::grounded_defeat {

inline constexpr std::string_view kEraSchema = "velquor.v4.grounded-defeat-presentation/1";

// The array form holds the fields in this order; the flags and `wall` may be left off its end.
// A missing flag is false; a missing or null `wall` means none.
struct Era {
  std::string schema;
  FilePin predecessor;
  FilePin crouch;
  FilePin prone;
  bool standing_idle = false;
  bool held_standing_idle = false;
  bool airborne_fall = false;
  bool airborne_jump = false;
  bool airborne_walk = false;
  bool supported_walk = false;
  bool solid_support = false;
  std::optional<FilePin> wall;
};

}  // namespace kq::content::grounded_defeat

template <>
struct kq::json::Fields<kq::content::grounded_defeat::Era> {
  using T = kq::content::grounded_defeat::Era;
  static constexpr std::string_view name = "Era";
  static constexpr std::size_t min_elements = 4;
  static constexpr bool count_extra_elements = true;
  static constexpr auto list =
      FieldList{field("schema", &T::schema),
                 field("predecessor", &T::predecessor),
                 field("crouch", &T::crouch),
                 field("prone", &T::prone),
                 field("standing_idle", &T::standing_idle).may_be_absent(),
                 field("held_standing_idle", &T::held_standing_idle).may_be_absent(),
                 field("airborne_fall", &T::airborne_fall).may_be_absent(),
                 field("airborne_jump", &T::airborne_jump).may_be_absent(),
                 field("airborne_walk", &T::airborne_walk).may_be_absent(),
                 field("supported_walk", &T::supported_walk).may_be_absent(),
                 field("solid_support", &T::solid_support).may_be_absent(),
                 field("wall", &T::wall)};
};
