/*
 * Tests the scene comparison as a whole with a table of single changes, then its door matching and
 * solid filtering on their own with small hand-made data. The table changes the predecessor, the
 * successor, the doors or the removals, and expects an exact text. The separate tests reach what
 * the table does not single out, such as the turn by the closed yaw and the tolerance on each
 * axis.
 */
#include "kq/content/resupply/resupply_scene_changes.h"

#include <gtest/gtest.h>

#include <functional>

#include "kq/content/resupply/resupply_test_chain.h"
#include "kq/content/workday_era/workday_doors.h"
#include "kq/platform/temp_dir.h"

namespace kq::content::resupply {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;

// Only the manifest and physical parts of N are filled, since the check reads nothing else from
// it.
struct Fixture {
  ContentSet P;
  ContentSet N;
  workday::Doors doors;
  std::vector<DoorRemoval> removals;
};

// The predecessor is loaded from the pack written to a temporary directory; everything else is
// parsed from the pack in memory.
Fixture reference() {
  TempDir dir;
  const pack::Pack built = testing::resupply_pack();
  // An EXPECT, because the ASSERT macros need a function that returns void.
  EXPECT_TRUE(pack::write_pack(dir.path(), built));
  Fixture f;
  f.P = testing::hunt_like_predecessor(dir.path(), false).value();
  f.N.manifest = read_content_manifest(pack::find_file(built, "resupply-presentation.json")->bytes).value();
  f.N.physical = read_physical(pack::find_file(built, "resupply/physical.json")->bytes).value();
  f.doors = workday::read_workday_doors(pack::find_file(built, "resupply/doors.json")->bytes).value();
  f.removals =
      json::read<std::vector<DoorRemoval>>(pack::find_file(built, "resupply/door-removals.json")->bytes).value();
  return f;
}

// A template, so that it takes both the status of the whole check and the result that carries the
// kept solids.
template <class T>
std::string outcome(const Result<T>& result) {
  return result ? "accepted" : result.error().text();
}

// An upright triangle, 900 wide and 2000 high, with its right angle at the given point.
Triangle leaf(int east, int north) { return {{{east, north, 0}, {east + 900, north, 0}, {east, north, 2000}}}; }

TEST(ResupplySceneChanges, Rules) {
  // One text stands for all the retained-scene rules, so the case name tells which one is meant.
  const std::string kept = "resupply changed retained scene/body/doors/physical policy";
  struct Case {
    std::string name;
    std::function<void(Fixture&)> change;
    std::string text;
  };
  // The unchanged reference comes first: if it is refused, the refusals below prove little.
  const std::vector<Case> cases = {
      {"reference", [](Fixture&) {}, "accepted"},
      {"no workday part", [](Fixture& f) { f.P.workday.reset(); }, "resupply workday missing"},
      {"six doors", [](Fixture& f) { f.doors.doors.pop_back(); }, kept},
      {"an old door moved", [](Fixture& f) { f.doors.doors[2].pivot_enu_mm[0] += 1; }, kept},
      {"another body model", [](Fixture& f) { f.N.manifest.body.bytes += 1; }, kept},
      {"body at another path", [](Fixture& f) { f.N.manifest.body.path = "elsewhere/body.bin"; }, "accepted"},
      {"clips in another order", [](Fixture& f) { std::swap(f.N.manifest.clips[0], f.N.manifest.clips[1]); }, kept},
      {"an old asset changed", [](Fixture& f) { f.N.manifest.assets["door"].sha256[0] ^= 1; }, kept},
      {"a new placement without an id", [](Fixture& f) { f.N.manifest.placements.back().id.reset(); }, kept},
      {"a new placement with an old id", [](Fixture& f) { f.N.manifest.placements.back().id = "door_1"; }, kept},
      {"an old placement moved", [](Fixture& f) { f.N.manifest.placements[0].position[0] += 1; }, kept},
      {"walking speed", [](Fixture& f) { f.N.physical.walk_mm_s += 1; }, kept},
      {"body envelope", [](Fixture& f) { f.N.physical.body.step_up_mm += 1; }, kept},
      {"an old floor changed", [](Fixture& f) { f.N.physical.floors[0][0][2] = 1; }, kept},
      {"a floor added", [](Fixture& f) { f.N.physical.floors.push_back(f.N.physical.floors[0]); }, "accepted"},
      {"wider domain", [](Fixture& f) { f.N.physical.domain.east[1] += 1000; }, "accepted"},
      {"narrower domain", [](Fixture& f) { f.N.physical.domain.north[1] -= 1; }, kept},
      {"only water and climb changed",
       [](Fixture& f) {
         // Neither field is compared with the predecessor, so changing both at once is still
         // accepted.
         f.N.physical.water = std::vector<Water>{};
         f.N.physical.climb.push_back({});
       },
       "accepted"},
      {"two removals", [](Fixture& f) { f.removals.pop_back(); }, "Home 6 door role change count"},
      {"removals ordered 6, 5, 7", [](Fixture& f) { std::swap(f.removals[0], f.removals[1]); },
       "Home 6 door role change identity/geometry count"},
      {"an index per triangle", [](Fixture& f) { f.removals[2].solid_indices.push_back(0); },
       "Home 6 door role change identity/geometry count"},
      {"an index beyond the solids", [](Fixture& f) { f.removals[1].solid_indices.back() = 25; },
       "Home 6 removed solid index"},
      {"one solid for doors 5 and 6", [](Fixture& f) { f.removals[1].solid_indices[0] = 0; },
       "duplicate door solid removal"},
      {"a solid that is not the leaf", [](Fixture& f) { f.P.physical.solids[2] = leaf(-3000, 25002); },
       "removed solid is not selected door geometry"},
      {"a leaf within 1.01 mm", [](Fixture& f) { f.P.physical.solids[2][1][0] += 1; }, "accepted"},
      {"kept solids but the removed ones",
       [](Fixture& f) {
         // Puts a solid that is no door leaf in front of the others. All removal indices must then
         // go up by one, or they would name the wrong solids and fail earlier. N does not begin
         // with this solid, so the last comparison refuses.
         f.P.physical.solids.insert(f.P.physical.solids.begin(), leaf(-4000, 0));
         for (auto& r : f.removals) {
           for (auto& i : r.solid_indices) i += 1;
         }
       },
       "resupply changed static geometry outside selected leaves"},
      {"the kept solid first, then new ones",
       [](Fixture& f) {
         // The same predecessor as in the case before, but here N is given the solid that must be
         // kept.
         f.P.physical.solids.insert(f.P.physical.solids.begin(), leaf(-4000, 0));
         for (auto& r : f.removals) {
           for (auto& i : r.solid_indices) i += 1;
         }
         // The kept solid must come first; the second is new and may follow it.
         f.N.physical.solids = {leaf(-4000, 0), leaf(-3000, 0)};
       },
       "accepted"},
      {"every solid kept, the door leaves last",
       [](Fixture& f) { f.N.physical.solids = f.P.physical.solids; }, "accepted"},
  };
  for (const auto& c : cases) {
    Fixture f = reference();
    c.change(f);
    EXPECT_EQ(outcome(check_resupply_scene_changes(f.P, f.N, f.doors, f.removals)), c.text) << c.name;
  }
}

TEST(ResupplySceneChanges, LeafMissingAmongTheDoors) {
  Fixture f = reference();
  // Doors are found by id, not by place, so the renumbered door counts as missing although the
  // list still has seven entries. Door 5 passes before that.
  f.doors.doors[5].id = 9;  // no door 6 (the first four doors are still the workday's)
  EXPECT_EQ(outcome(check_home6_door_role_changes(f.P.physical, f.doors, f.removals)),
            "selected Home 6 leaf missing");
}

// Calls the door matching directly, with pivots left at their default and a quarter turn, so the
// expected place can be worked out by hand.
TEST(ResupplySceneChanges, PlacedLeafFollowsTheClosedYaw) {
  workday::Doors doors;
  for (std::uint16_t k = 5; k <= 7; ++k) {
    workday::Door door;
    door.id = k;
    door.closed_yaw_millidegrees = 90000;
    // All three corners are the same point, so each solid is described by one point as well.
    door.local_triangles = {{{{1000, 0, 0}, {1000, 0, 0}, {1000, 0, 0}}}};
    doors.doors.push_back(door);
  }
  // One solid per door. The three solids are equal in shape, which is allowed: duplicates are
  // judged by index.
  const std::vector<DoorRemoval> removals = {{5, {0}}, {6, {1}}, {7, {2}}};
  auto solids_at = [](Point p) {
    Physical physical;
    for (int i = 0; i < 3; ++i) physical.solids.push_back({p, p, p});
    return physical;
  };
  // The quarter turn carries (1000, 0, 0) to (0, 1000, 0), an exact match but for rounding.
  EXPECT_TRUE(check_home6_door_role_changes(solids_at({0, 1000, 0}), doors, removals));
  // Off by 1 mm on two axes, about 1.41 mm in a straight line, yet accepted: the tolerance holds
  // for each axis separately.
  EXPECT_TRUE(check_home6_door_role_changes(solids_at({1, 1001, 0}), doors, removals));
  // 2 mm on a single axis is over the limit of 1.01.
  const auto far = check_home6_door_role_changes(solids_at({0, 1002, 0}), doors, removals);
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error().text(), "removed solid is not selected door geometry");
}

TEST(ResupplySceneChanges, CollectKeptSolids) {
  std::vector<Triangle> solids;
  for (int i = 0; i < 5; ++i) solids.push_back(leaf(i, 0));
  // The survivors keep their order, and the indices count in the original list.
  EXPECT_EQ(collect_home6_doors(solids, {1, 3}), (std::vector<Triangle>{solids[0], solids[2], solids[4]}));
  EXPECT_TRUE(collect_home6_doors(solids, {0, 1, 2, 3, 4}).empty());
  EXPECT_EQ(collect_home6_doors(solids, {}), solids);
  // Index 7 does not exist among five solids and is ignored; the range is checked by the caller,
  // check_home6_door_role_changes.
  EXPECT_EQ(collect_home6_doors(solids, {7}), solids);
}

}  // namespace
}  // namespace kq::content::resupply
