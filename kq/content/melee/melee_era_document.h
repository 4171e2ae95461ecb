// The melee era document: the definitions, the five files of the sword and the wolf, and the
// predecessor era, with the qualification flags of the combat candidate.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"

namespace kq::content::melee {

// The era step compares the whole string, version included.
inline constexpr std::string_view kEraSchema = "velquor.v4.melee-era/1";

// A default Era cannot pass the envelope check, since `qualification_only` is false and the seed
// is 0. Members that a document fails to set therefore do not become an accepted candidate by
// themselves.
struct Era {
  std::string schema;
  FilePin predecessor;
  FilePin definitions;
  FilePin sword_held;
  FilePin sword_world;
  FilePin heavy_motion;
  FilePin wolf_model;
  FilePin wolf_motion;
  bool qualification_only = false;
  // The step refuses an era that sets this or `native_adoption`.
  bool physical_contact_passed = false;
  bool native_adoption = false;
  // The full 64-bit range is accepted except 0.
  std::uint64_t seed = 0;
};

}  // namespace kq::content::melee

template <>
struct kq::json::Fields<kq::content::melee::Era> {
  using T = kq::content::melee::Era;
  static constexpr std::string_view name = "Era";
  // This order is also the order of elements when the document is written as an array, so moving
  // an entry changes how such documents are read.
  static constexpr auto list =
      FieldList{field("schema", &T::schema),
                 field("predecessor", &T::predecessor),
                 field("definitions", &T::definitions),
                 field("sword_held", &T::sword_held),
                 field("sword_world", &T::sword_world),
                 field("heavy_motion", &T::heavy_motion),
                 field("wolf_model", &T::wolf_model),
                 field("wolf_motion", &T::wolf_motion),
                 field("qualification_only", &T::qualification_only),
                 field("physical_contact_passed", &T::physical_contact_passed),
                 field("native_adoption", &T::native_adoption),
                 field("seed", &T::seed)};
};
