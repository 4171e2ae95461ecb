// The hunt era document: the hunt definitions, the three model files of the hare and its meat,
// the hunt presentation scene and the predecessor era.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"

namespace kq::content::hunt {

inline constexpr std::string_view kEraSchema = "velquor.v4.hunt-era/1";

struct Era {
  std::string schema;
  FilePin predecessor;
  FilePin presentation;
  FilePin definitions;
  FilePin hare_model;
  FilePin hare_motion;
  FilePin meat_model;
  bool qualification_only = false;
  bool native_adoption = false;  // kept, not interpreted
  std::uint64_t seed = 0;
};

}  // namespace kq::content::hunt

template <>
struct kq::json::Fields<kq::content::hunt::Era> {
  using T = kq::content::hunt::Era;
  static constexpr std::string_view name = "Era";
  static constexpr auto list =
      FieldList{field("schema", &T::schema),
                 field("predecessor", &T::predecessor),
                 field("presentation", &T::presentation),
                 field("definitions", &T::definitions),
                 field("hare_model", &T::hare_model),
                 field("hare_motion", &T::hare_motion),
                 field("meat_model", &T::meat_model),
                 field("qualification_only", &T::qualification_only),
                 field("native_adoption", &T::native_adoption),
                 field("seed", &T::seed)};
};
