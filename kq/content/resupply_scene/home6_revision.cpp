#include "kq/content/resupply_scene/home6_revision.h"

#include <algorithm>

#include "kq/content/chain/text_rules.h"
#include "kq/content/manifest/placement.h"
#include "kq/content/resupply_scene/home6_door_revision_document.h"
#include "kq/content/resupply_scene/home6_door_revision_pin_document.h"
#include "kq/content/workday_era/workday_doors.h"

namespace kq::content::resupply_scene {

namespace {

constexpr const char* kChangedOutside =
    "resupply scene changed outside the selected Home6/floor/rule correction";

// The door `id` of `doors` (const or not), or nullptr.
template <class Doors>
auto* find_door(Doors& doors, std::uint16_t id) {
  for (auto& door : doors) {
    if (door.id == id) return &door;
  }
  return static_cast<decltype(&doors.front())>(nullptr);
}

Status undo_models(const Home6Revision& revision, const Manifest& before, Manifest& copy) {
  for (const ModelChange& change : revision.assets) {
    const std::string& name = change.placement_id;
    const auto original = before.assets.find(name);
    if (original == before.assets.end()) return fail("Home6 original asset");
    const auto selected = copy.assets.find(name);
    if (selected == copy.assets.end()) return fail("Home6 selected asset");
    if (!same_pin_content(original->second, change.before) ||
        !same_pin_content(selected->second, change.after) ||
        count_asset_placements(copy.placements, name) != 1 ||
        !has_named_placement(copy.placements, name)) {
      return fail("Home6 placement-specific model changed");
    }
    selected->second = original->second;
  }
  return {};
}

Status undo_leaves(const Home6Revision& revision, const workday::Doors& before, workday::Doors& copy) {
  constexpr std::uint16_t kExpected[] = {5, 6};
  for (std::size_t i = 0; i < revision.doors.size(); ++i) {
    const DoorChange& change = revision.doors[i];
    if (change.id != kExpected[i] || change.triangles.size() != 10) return fail("Home6 entry leaf selection");
    const workday::Door* original = find_door(before.doors, change.id);
    if (original == nullptr) return fail("Home6 original leaf");
    workday::Door* selected = find_door(copy.doors, change.id);
    if (selected == nullptr) return fail("Home6 successor leaf");
    KQ_TRY(apply_triangle_changes(original->local_triangles, selected->local_triangles, change.triangles));
  }
  return {};
}

// The rules of what must remain once the revision is undone, in their order.
Result<bool> nothing_else_changed(const ContentSet& p, const ResupplyPart& resupply, const Manifest& m,
                                  const Physical& ph, const workday::Doors& doors,
                                  const std::vector<Triangle>& added) {
  const Manifest& pm = p.manifest;
  const Physical& pp = p.physical;
  if (p.current_identity != resupply.identity || resupply.scene_record ||
      pp.schema != "velquor.v4.physical/1" || ph.schema != "velquor.v4.physical/2" || added.empty() ||
      added.size() > 128) {
    return false;
  }
  if (!same_pin_content(pm.body, m.body) || !same_pin_content(pm.motion, m.motion)) return false;
  if (pm.schema != m.schema || pm.scene != m.scene || pm.fit != m.fit || pm.joints != m.joints ||
      pm.clips != m.clips || pm.body_vertex_limit != m.body_vertex_limit ||
      pm.source_assembly_sha256 != m.source_assembly_sha256 || pm.assets.size() != m.assets.size()) {
    return false;
  }
  if (map_changes_entries(pm.assets, m.assets)) return false;
  if (encode_manifest_placements(pm.placements) != encode_manifest_placements(m.placements)) return false;
  if (workday::encode_workday_doors(resupply.doors) != workday::encode_workday_doors(doors)) return false;
  if (KQ_TRY(encode_body_envelope(pp.body)) != KQ_TRY(encode_body_envelope(ph.body))) return false;
  if (pp.domain != ph.domain || pp.spawn != ph.spawn || pp.walk_mm_s != ph.walk_mm_s ||
      pp.turn_millidegrees_s != ph.turn_millidegrees_s || pp.held_expiry_ticks != ph.held_expiry_ticks) {
    return false;
  }
  if (ph.solids != pp.solids) return false;
  return appends_exactly(pp.floors, ph.floors, added);
}

}  // namespace

RevisionSource compiled_home6_revision() {
  return {{reinterpret_cast<const char*>(kHome6DoorRevisionDocument), sizeof kHome6DoorRevisionDocument},
          {reinterpret_cast<const char*>(kHome6ProducerManifestPin), sizeof kHome6ProducerManifestPin}};
}

Result<Home6Revision> read_home6_revision(std::string_view text) { return json::read<Home6Revision>(text); }

Status apply_triangle_changes(const std::vector<Triangle>& predecessor, std::vector<Triangle>& successor,
                              const std::vector<TriangleChange>& changes) {
  for (const TriangleChange& change : changes) {
    const std::uint64_t i = change.index;
    if (i >= predecessor.size() || predecessor[i] != change.before || i >= successor.size() ||
        successor[i] != change.after) {
      return fail("Home6 exact receiving triangle changed");
    }
    successor[i] = change.before;
  }
  return {};
}

std::size_t count_asset_placements(const std::vector<Placement>& placements, std::string_view name) {
  return static_cast<std::size_t>(
      std::ranges::count_if(placements, [&](const Placement& p) { return p.asset == name; }));
}

bool has_named_placement(const std::vector<Placement>& placements, std::string_view name) {
  return std::ranges::any_of(placements, [&](const Placement& p) { return p.id && *p.id == name && p.asset == name; });
}

Status check_home6_door_revision(const ContentSet& predecessor, const ContentSet& successor,
                                 const workday::Doors& successor_doors, const std::vector<Triangle>& added_floors) {
  return check_home6_door_revision(predecessor, successor, successor_doors, added_floors, compiled_home6_revision());
}

Status check_home6_door_revision(const ContentSet& p, const ContentSet& successor,
                                 const workday::Doors& successor_doors, const std::vector<Triangle>& added_floors,
                                 RevisionSource source) {
  if (!p.workday || !p.workday->resupply_part) return fail("scene requires resupply");
  const ResupplyPart& resupply = *p.workday->resupply_part;
  const Home6Revision revision = KQ_TRY(read_home6_revision(source.text));
  if (revision.schema != kRevisionSchema || revision.producer_manifest_sha256 != source.producer_pin ||
      revision.assets.size() != 4 || revision.solids.size() != 184 || revision.floors.size() != 8 ||
      revision.doors.size() != 2) {
    return fail("Home6 authored selection");
  }

  Manifest manifest = successor.manifest;
  Physical physical = successor.physical;
  workday::Doors doors = successor_doors;
  KQ_TRY(undo_models(revision, p.manifest, manifest));
  KQ_TRY(apply_triangle_changes(p.physical.solids, physical.solids, revision.solids));
  KQ_TRY(apply_triangle_changes(p.physical.floors, physical.floors, revision.floors));
  KQ_TRY(undo_leaves(revision, resupply.doors, doors));
  if (!KQ_TRY(nothing_else_changed(p, resupply, manifest, physical, doors, added_floors))) {
    return fail(kChangedOutside);
  }
  return {};
}

}  // namespace kq::content::resupply_scene
