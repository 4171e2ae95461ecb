// The workday doors document: the hinged doors of a scene, each moving one placement of the
// presentation's manifest about a hinge in the world. Every era whose presentation carries doors
// reads the document into `Doors` and checks it here; eras decide whether two door sets are the
// same by comparing their encodings byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/manifest/content_manifest.h"
#include "kq/content/world/physical.h"
#include "kq/json/codec.h"

namespace kq::content::workday {

struct Door {
  std::uint16_t id = 0;
  std::uint16_t placement_index = 0;
  std::string placement_id;
  std::uint64_t owner_cell = 0;
  Point pivot_enu_mm{};  // east, north, up
  std::int32_t closed_yaw_millidegrees = 0;
  std::int32_t open_delta_millidegrees = 0;
  std::vector<Triangle> local_triangles;  // door-local millimetres
  friend bool operator==(const Door&, const Door&) = default;
};

struct Doors {
  std::string schema;
  std::vector<Door> doors;
  friend bool operator==(const Doors&, const Doors&) = default;
};

// The three versions differ only in the number of doors they hold: 4, 7 and 15.
inline constexpr std::string_view kDoorsSchemaV1 = "velquor.v4.workday-doors/1";
inline constexpr std::string_view kDoorsSchemaV2 = "velquor.v4.workday-doors/2";
inline constexpr std::string_view kDoorsSchemaV3 = "velquor.v4.workday-doors/3";

Result<Doors> read_workday_doors(std::string_view bytes);

// Checks the doors against the manifest whose placements they move and the physical record
// whose domain holds their hinges: "workday door schema/count", "door placement" or
// "workday door geometry/identity".
Status check_workday_doors(const Doors& doors, const Manifest& manifest, const Physical& physical);

// Every coordinate within ±1,000,000 mm, east and north inside the physical domain (bounds
// included); up is bounded only by the first rule.
bool is_point_in_domain(const Point& point, const Physical& physical);

// The compact encodings compared byte for byte: {"schema":…,"doors":[…]}, one door, or a plain
// list of doors as a JSON array. Equal values give equal bytes, and different values different
// bytes.
std::string encode_workday_doors(const Doors& doors);
std::string serialize_workday_door(const Door& door);
std::string serialize_door_list(std::span<const Door> doors);
inline std::string serialize_workday_doors(const Doors& doors) {
  return encode_workday_doors(doors);
}

}  // namespace kq::content::workday

template <>
struct kq::json::Fields<kq::content::workday::Door> {
  using T = kq::content::workday::Door;
  static constexpr std::string_view name = "Door";
  static constexpr auto list = FieldList{
      field("id", &T::id),
      field("placement_index", &T::placement_index),
      field("placement_id", &T::placement_id),
      field("owner_cell", &T::owner_cell),
      field("pivot_enu_mm", &T::pivot_enu_mm),
      field("closed_yaw_millidegrees", &T::closed_yaw_millidegrees),
      field("open_delta_millidegrees", &T::open_delta_millidegrees),
      field("local_triangles", &T::local_triangles)};
};

template <>
struct kq::json::Fields<kq::content::workday::Doors> {
  using T = kq::content::workday::Doors;
  static constexpr std::string_view name = "Doors";
  static constexpr auto list = FieldList{field("schema", &T::schema), field("doors", &T::doors)};
};
