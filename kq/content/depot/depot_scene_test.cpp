/*
 * Builds a matching pair of scenes in memory, spoils it in one way per case and compares the
 * status of check_depot_scene with an expected text. scenes() makes the pair: a resupply scene as
 * predecessor, and a depot scene copied from it with the compiled-in additions appended. The rules
 * table calls scenes() again for each row, so no row sees the changes of another. Two smaller
 * tests settle which check comes first when two would fail, and how the pin map helpers treat
 * direction, paths and missing entries.
 */
#include "kq/content/depot/depot_scene.h"

#include <gtest/gtest.h>

#include <functional>

#include "kq/content/chain/text_rules.h"
#include "kq/content/depot/depot_additions.h"

namespace kq::content::depot {
namespace {

// Folds a status into one string, so a table row can expect success or an exact error text in the
// same field.
std::string outcome(const Status& status) { return status ? "accepted" : status.error().text(); }

// Only the first byte is set, so two ids are equal exactly when their n is equal.
Identity id(std::uint8_t n) {
  Identity d{};
  d[0] = n;
  return d;
}

// The digit stands for the content: pins with the same digit and byte count have equal content
// whatever their paths, which the re-pinning cases rely on.
FilePin pin(std::string path, char digit, std::uint64_t bytes = 64) { return {std::move(path), std::string(64, digit), bytes}; }

// Parses the text again on each call, so a test may alter its copy without touching another's.
Additions additions() { return json::read<Additions>(compiled_depot_additions_text()).value(); }

// A resupply scene of 151 placements and the depot scene made from it with the additions.
struct Scenes {
  ContentSet p;
  ContentSet n;
  workday::Doors doors;
};

Scenes scenes() {
  Scenes s;
  ContentSet& p = s.p;
  // Has to equal the identity in the scene record set further down; the row that changes it to
  // id(6) is refused.
  p.current_identity = id(5);
  p.manifest.schema = "velquor.v4.resupply-presentation/1";
  p.manifest.scene = "resupply";
  p.manifest.physical = pin("resupply-scene/physical.json", '1');
  p.manifest.body = pin("models/body.bin", '2');
  p.manifest.motion = pin("models/motion.bin", '3');
  p.manifest.assets = {{"house", pin("house.glb", '4')}, {"door", pin("door.glb", '5')}};
  for (int i = 0; i < 151; ++i) {
    Placement placement;
    placement.id = "house." + std::to_string(i);
    // Even indexes use the door asset, so placement 0 is the one called "house.0" that the door
    // record below names by index and id.
    placement.asset = i % 2 ? "house" : "door";
    placement.position = {static_cast<float>(i), 0, -1.5f};
    placement.scale = {1, 1, 1};
    p.manifest.placements.push_back(placement);
  }
  p.manifest.source_assembly_sha256 = std::string(64, '0');
  p.physical.schema = "velquor.v4.physical/2";
  p.physical.domain = {{-40000, 40000}, {-40000, 40000}};
  p.physical.body = {280, 2000, 400, 500, 120};
  p.physical.walk_mm_s = 1400;
  p.physical.turn_millidegrees_s = 180000;
  p.physical.floors = {Triangle{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}}, Triangle{{{0, 0, 1}, {10, 0, 1}, {0, 10, 1}}}};
  p.physical.solids = {Triangle{{{0, 0, 0}, {10, 0, 0}, {0, 0, 10}}}};
  s.doors = json::read<workday::Doors>(
                "{\"schema\":\"velquor.v4.workday-doors/1\",\"doors\":[{\"id\":1,\"placement_index\":0,"
                "\"placement_id\":\"house.0\",\"owner_cell\":1,\"pivot_enu_mm\":[1000,25000,0],"
                "\"closed_yaw_millidegrees\":0,\"open_delta_millidegrees\":90000,"
                "\"local_triangles\":[[[0,0,0],[900,0,0],[0,0,2000]]]}]}")
                .value();
  // These optionals are nested, so each must be filled before the next is reached through it. The
  // first rows of the table empty them one level at a time.
  p.workday.emplace();
  p.workday->resupply_part.emplace();
  p.workday->resupply_part->scene_record.emplace();
  p.workday->resupply_part->scene_record->identity = id(5);
  // The record keeps its own copy, so the door case can move a pivot in s.doors alone and make the
  // two differ.
  p.workday->resupply_part->scene_record->doors = s.doors;

  ContentSet& n = s.n;
  // Only the manifest and the physical record are carried over. The scene's other members keep
  // their defaults, and the unchanged pair is accepted all the same.
  n.manifest = p.manifest;
  n.manifest.schema = "velquor.v4.depot-presentation/1";
  n.manifest.physical = pin("depot/physical.json", '6');
  n.physical = p.physical;
  const Additions a = additions();
  // The new placements land at indexes 151 to 153 in the order of the additions; the row that
  // swaps 152 and 153 shows that this order counts.
  for (const PlacedModel& placed : a.placements) {
    n.manifest.placements.push_back(placed.placement);
    n.manifest.assets[placed.placement.asset] = placed.model;
  }
  // The predecessor's triangles must stay in front, as the check is sensitive to order and not
  // just to the set of triangles.
  n.physical.floors.insert(n.physical.floors.end(), a.floors.begin(), a.floors.end());
  n.physical.solids.insert(n.physical.solids.end(), a.solids.begin(), a.solids.end());
  return s;
}

// The two texts tell apart which rule refused: this one for placements, assets, added geometry,
// doors and the place in the chain, the next for the body, motion and other retained values.
constexpr const char* kOutside = "depot changed outside selected additive scene";
constexpr const char* kRetained = "depot changed retained body or physical policy";
// Must be an asset name the additions use. The cases index the asset map with it, and operator[]
// would add an entry for an unknown key instead of altering an existing one.
const std::string kLocker = "cloverhollow.object.cloverhollow.depot.locker_wall.001.0.34ba6b769db9";

TEST(DepotScene, Rules) {
  struct Case {
    std::string name;
    std::function<void(Scenes&)> change;
    std::string text;
  };
  // Most rows alter one side, so that predecessor and scene disagree. The solids row can rotate by
  // one because the predecessor has a single solid: that step puts it behind all the added ones.
  const std::vector<Case> cases = {
      {"the additions appended", [](Scenes&) {}, "accepted"},
      {"no resupply part", [](Scenes& s) { s.p.workday->resupply_part.reset(); }, "depot requires resupply"},
      {"no workday part", [](Scenes& s) { s.p.workday.reset(); }, "depot requires resupply"},
      {"no corrected scene", [](Scenes& s) { s.p.workday->resupply_part->scene_record.reset(); },
       "depot requires corrected scene"},
      {"a depot already", [](Scenes& s) { s.p.workday->resupply_part->depot = id(9); }, kOutside},
      {"an era after the resupply scene", [](Scenes& s) { s.p.current_identity = id(6); }, kOutside},
      {"153 placements", [](Scenes& s) { s.n.manifest.placements.pop_back(); }, kOutside},
      {"155 placements", [](Scenes& s) { s.n.manifest.placements.push_back(s.n.manifest.placements[0]); }, kOutside},
      {"a predecessor of 150 placements",
       [](Scenes& s) {
         // Takes house.150 from both sides, at index 150 in the scene, so the additions still
         // follow the old placements directly. The counts are then 150 and 153, and only the fixed
         // numbers are broken.
         s.p.manifest.placements.pop_back();
         s.n.manifest.placements.erase(s.n.manifest.placements.begin() + 150);
       },
       kOutside},
      {"the new placements in another order",
       [](Scenes& s) { std::swap(s.n.manifest.placements[152], s.n.manifest.placements[153]); }, kOutside},
      {"an old placement moved by a millimetre", [](Scenes& s) { s.n.manifest.placements[10].position[0] += 0.001f; },
       kOutside},
      {"a fourth new asset no placement uses", [](Scenes& s) { s.n.manifest.assets["spare"] = pin("spare", '8'); },
       kOutside},
      {"an old asset re-pinned to other content",
       [](Scenes& s) { s.n.manifest.assets["house"] = pin("house.glb", '9'); }, kOutside},
      {"an old asset under another path, same content",
       [](Scenes& s) { s.n.manifest.assets["house"].path = "other/house.glb"; }, "accepted"},
      {"a new asset under another path, same content",
       [](Scenes& s) { s.n.manifest.assets[kLocker].path = "models/locker.glb"; }, "accepted"},
      {"a new asset of other content", [](Scenes& s) { s.n.manifest.assets[kLocker].bytes += 1; }, kOutside},
      {"a new placement's asset the predecessor has already",
       [](Scenes& s) { s.p.manifest.assets[kLocker] = s.n.manifest.assets[kLocker]; }, kOutside},
      {"one of the predecessor's floors lost",
       [](Scenes& s) { s.n.physical.floors.erase(s.n.physical.floors.begin()); }, kOutside},
      {"the additions' solids before the predecessor's",
       [](Scenes& s) { std::rotate(s.n.physical.solids.begin(), s.n.physical.solids.begin() + 1, s.n.physical.solids.end()); },
       kOutside},
      {"one more solid", [](Scenes& s) { s.n.physical.solids.push_back(s.n.physical.solids[0]); }, kOutside},
      {"a door changed", [](Scenes& s) { s.doors.doors[0].pivot_enu_mm[0] += 1; }, kOutside},
      {"the body pin under another path", [](Scenes& s) { s.n.manifest.body.path = "body-2.bin"; }, "accepted"},
      {"the body of other content", [](Scenes& s) { s.n.manifest.body = pin("models/body.bin", 'a'); }, kRetained},
      {"the motion of other content", [](Scenes& s) { s.n.manifest.motion.bytes += 1; }, kRetained},
      {"another source assembly", [](Scenes& s) { s.n.manifest.source_assembly_sha256 = std::string(64, '1'); },
       kRetained},
      {"another scene name", [](Scenes& s) { s.n.manifest.scene = "depot"; }, kRetained},
      {"an art section dropped",
       [](Scenes& s) {
         // The scene's manifest was copied before this, so filling the section in the predecessor
         // alone makes the scene the one that lacks it.
         s.p.manifest.rest.emplace();
         s.n.manifest.rest.reset();
       },
       kRetained},
      {"another walking speed", [](Scenes& s) { s.n.physical.walk_mm_s = 1500; }, kRetained},
      {"another domain", [](Scenes& s) { s.n.physical.domain.east[1] += 1; }, kRetained},
      {"a predecessor body of half width 300, kept",
       [](Scenes& s) {
         // Both sides change alike and still agree with each other, so the refusal shows that the
         // half width is also held to a fixed value.
         s.p.physical.body.half_width_mm = 300;
         s.n.physical.body.half_width_mm = 300;
       },
       kRetained},
      {"another step height, kept",
       [](Scenes& s) {
         // The same kind of change passes here: the step height only has to match the
         // predecessor's.
         s.p.physical.body.step_up_mm = 350;
         s.n.physical.body.step_up_mm = 350;
       },
       "accepted"},
  };
  for (const auto& c : cases) {
    Scenes s = scenes();
    c.change(s);
    EXPECT_EQ(outcome(check_depot_scene(s.p, s.n, s.doors, additions())), c.text) << c.name;
  }
}

// The input has two faults, a missing workday part and a missing floor. The text returned belongs
// to the floor, so the additions are checked before the predecessor is looked at.
TEST(DepotScene, TheAdditionsAreCheckedFirst) {
  Scenes s = scenes();
  s.p.workday.reset();
  Additions other = additions();
  other.floors.pop_back();
  EXPECT_EQ(outcome(check_depot_scene(s.p, s.n, s.doors, other)), "depot receiving geometry differs");
}

TEST(DepotScene, PinMapHelpers) {
  const FilePinMap empty;
  const FilePinMap one = {{"a", pin("a.glb", '1')}};
  const FilePinMap moved = {{"a", pin("elsewhere/a.glb", '1')}, {"b", pin("b.glb", '2')}};
  EXPECT_FALSE(map_changes_entries(empty, one));
  EXPECT_FALSE(map_changes_entries(empty, empty));
  EXPECT_TRUE(map_changes_entries(one, empty));
  EXPECT_FALSE(map_changes_entries(one, moved)) << "a path alone is no change; b is only in the second";
  // Direction matters: b is in the first map and missing from the second, which counts as a
  // change, while an entry found only in the second does not.
  EXPECT_TRUE(map_changes_entries(moved, one));

  const Additions a = additions();
  // Holds just the placed models. Given as the scene it satisfies them; given as the predecessor
  // as well, it makes them clash.
  FilePinMap after;
  for (const PlacedModel& m : a.placements) after[m.placement.asset] = m.model;
  EXPECT_FALSE(placed_models_conflict(a.placements, empty, after));
  EXPECT_TRUE(placed_models_conflict(a.placements, empty, one)) << "the scene lacks them";
  EXPECT_TRUE(placed_models_conflict(a.placements, after, after)) << "the predecessor has them";
}

}  // namespace
}  // namespace kq::content::depot
