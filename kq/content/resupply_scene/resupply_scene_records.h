// The resupply scene era descriptor and its added floors list (a bare JSON array of triangles).
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "kq/content/chain/file_pin.h"
#include "kq/content/world/physical.h"
#include "kq/json/codec.h"

namespace kq::content::resupply_scene {

inline constexpr std::string_view kEraSchema = "velquor.v4.resupply-scene/1";

struct Era {
  std::string schema;
  FilePin predecessor;
  FilePin presentation;  // a presentation document
  FilePin added_floors;
  FilePin routine;  // a workday definitions document; read only with the private payload
};

inline Result<Era> read_resupply_scene_era(std::string_view bytes) { return json::read<Era>(bytes); }
inline Result<std::vector<Triangle>> read_added_floors(std::string_view bytes) {
  return json::read<std::vector<Triangle>>(bytes);
}

}  // namespace kq::content::resupply_scene

template <>
struct kq::json::Fields<kq::content::resupply_scene::Era> {
  using T = kq::content::resupply_scene::Era;
  static constexpr std::string_view name = "Era";
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("predecessor", &T::predecessor),
                 field("presentation", &T::presentation), field("added_floors", &T::added_floors),
                 field("routine", &T::routine)};
};
