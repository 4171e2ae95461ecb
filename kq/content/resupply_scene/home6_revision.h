// The Home 6 door revision: the authored list of every change the resupply scene makes to the
// house Home 6 relative to the resupply era (new models for four placements, corrected solid
// and floor triangles, corrected triangles of the two entry leaves), each with its value before
// and after. The check undoes it on copies of the new scene and requires what remains to be the
// resupply era's scene, with only added floors and the physical rules' second version beside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/world/physical.h"
#include "kq/json/codec.h"

namespace kq::content::resupply_scene {

inline constexpr std::string_view kRevisionSchema = "velquor.v4.home6-door-revision/1";

struct TriangleChange {
  std::uint64_t index = 0;
  Triangle before{};
  Triangle after{};
};

struct ModelChange {
  std::string placement_id;
  FilePin before;
  FilePin after;
};

struct DoorChange {
  std::uint16_t id = 0;
  std::vector<TriangleChange> triangles;
};

struct Home6Revision {
  std::string schema;
  std::string producer_manifest_sha256;
  std::vector<ModelChange> assets;
  std::vector<TriangleChange> solids;
  std::vector<TriangleChange> floors;
  std::vector<DoorChange> doors;
};

// The compiled-in revision and the producer pin compiled in beside it.
struct RevisionSource {
  std::string_view text;
  std::string_view producer_pin;
};
RevisionSource compiled_home6_revision();

Result<Home6Revision> read_home6_revision(std::string_view text);

// Sets each changed triangle of `successor` back to its `before`, after requiring `before` in
// `predecessor` and `after` in `successor` at its index: "Home6 exact receiving triangle changed".
Status apply_triangle_changes(const std::vector<Triangle>& predecessor, std::vector<Triangle>& successor,
                              const std::vector<TriangleChange>& changes);
std::size_t count_asset_placements(const std::vector<Placement>& placements, std::string_view name);
bool has_named_placement(const std::vector<Placement>& placements, std::string_view name);

// `predecessor` is the resupply era's set, `successor` the set its presentation contracts built.
Status check_home6_door_revision(const ContentSet& predecessor, const ContentSet& successor,
                                 const workday::Doors& successor_doors,
                                 const std::vector<Triangle>& added_floors);
Status check_home6_door_revision(const ContentSet& predecessor, const ContentSet& successor,
                                 const workday::Doors& successor_doors,
                                 const std::vector<Triangle>& added_floors, RevisionSource revision);

}  // namespace kq::content::resupply_scene

template <>
struct kq::json::Fields<kq::content::resupply_scene::TriangleChange> {
  using T = kq::content::resupply_scene::TriangleChange;
  static constexpr std::string_view name = "TriangleChange";
  static constexpr auto list =
      FieldList{field("index", &T::index), field("before", &T::before), field("after", &T::after)};
};

template <>
struct kq::json::Fields<kq::content::resupply_scene::ModelChange> {
  using T = kq::content::resupply_scene::ModelChange;
  static constexpr std::string_view name = "ModelChange";
  static constexpr auto list = FieldList{field("placement_id", &T::placement_id),
                                          field("before", &T::before), field("after", &T::after)};
};

template <>
struct kq::json::Fields<kq::content::resupply_scene::DoorChange> {
  using T = kq::content::resupply_scene::DoorChange;
  static constexpr std::string_view name = "DoorChange";
  static constexpr auto list = FieldList{field("id", &T::id), field("triangles", &T::triangles)};
};

template <>
struct kq::json::Fields<kq::content::resupply_scene::Home6Revision> {
  using T = kq::content::resupply_scene::Home6Revision;
  static constexpr std::string_view name = "Home6Revision";
  static constexpr auto list = FieldList{
      field("schema", &T::schema), field("producer_manifest_sha256", &T::producer_manifest_sha256),
      field("assets", &T::assets), field("solids", &T::solids),
      field("floors", &T::floors), field("doors", &T::doors)};
};
