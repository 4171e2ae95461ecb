/*
 * Tests the recovery scene rules without a pack on disk. A fixture built from the compiled-in
 * completion passes check_recovery_ground, and a table of small changes shows which rule refuses
 * each one and with what message. Further tests pin down the shape of the compiled-in data, the
 * strictness of the JSON reading, and that descriptor limits are applied before files are opened.
 */
#include "kq/content/recovery_scene/recovery_scene_era.h"

#include <gtest/gtest.h>

#include <functional>

namespace kq::content::recovery_scene {
namespace {

// Turns success and failure into one string, so that a table can hold the expected outcome of
// either kind.
template <class T>
std::string outcome(const Result<T>& result) {
  return result ? "accepted" : result.error().text();
}

// Makes a right triangle with legs of 100 at height 0: tri(3) is (3,0,0), (103,0,0), (3,100,0).
// Different arguments give different triangles, so a replaced or reordered row is noticed.
Triangle tri(int e, int n = 0) { return {{{e, n, 0}, {e + 100, n, 0}, {e, n + 100, 0}}}; }

// A player recovery era's set the compiled-in completion fits, and the scene it makes.
struct Fixture {
  GroundSource source = compiled_recovery_ground();
  Ground ground = read_recovery_ground(compiled_recovery_ground().ground).value();
  ContentSet predecessor;
  ContentSet successor;
  workday::Doors doors;

  // Reads the members at the time of the call, so changes made to the fixture beforehand take
  // effect.
  Status check() const { return check_recovery_ground(predecessor, successor, doors, ground, source); }
};

// Builds the smallest pair of sets that passes every rule. The successor is copied from the
// finished predecessor and then given only the permitted differences, so anything added to the
// predecessor must go above that copy.
Fixture reference() {
  Fixture f;
  ContentSet& p = f.predecessor;
  p.current_identity[0] = 3;
  p.workday.emplace();
  p.workday->recovery_part.emplace();
  // Equal identities mean that the recovery era is the newest one; the case that sets the first
  // byte to 4 breaks this.
  p.workday->recovery_part->identity = p.current_identity;
  p.workday->doors.doors.resize(4);
  // The digest must be the one the completion names as its source, or the retained-ground check
  // fails.
  p.manifest.physical = {"physical.json", f.ground.source_physical_sha256, 100};
  p.manifest.body = {"body.bin", std::string(64, '1'), 10};
  p.manifest.motion = {"motion.bin", std::string(64, '2'), 10};
  // 154 is the exact placement count the check demands. The assets cycle through three models, so
  // placement 4 uses model_1.
  for (int i = 0; i < 154; ++i) {
    Placement placement;
    placement.id = "placement_" + std::to_string(i);
    placement.asset = "model_" + std::to_string(i % 3);
    p.manifest.placements.push_back(placement);
  }
  // Placements 10 and 11 are turned into the two tiles' placements in place, which keeps the count
  // at 154.
  for (int t = 0; t < 2; ++t) {
    const std::string model = "ground_" + std::to_string(t);
    p.manifest.placements[10 + t].id = f.ground.tiles[t].placement_id;
    p.manifest.placements[10 + t].asset = model;
    p.manifest.assets[model] = {model + ".glb", f.ground.tiles[t].model_sha256, 64};
  }
  for (int i = 0; i < 3; ++i) p.manifest.assets["model_" + std::to_string(i)] = {"m.glb", std::string(64, 'c'), 5};
  p.physical.schema = "velquor.v4.physical/2";
  // Index 1500 holds the checked solid; the other solids are fillers, each different from its
  // neighbours.
  for (int i = 0; i < 1600; ++i) p.physical.solids.push_back(i == 1500 ? f.source.solid : tri(i));
  // With 20 old floors, the completion's first floor lands at index 20, which the reordering case
  // relies on.
  for (int i = 0; i < 20; ++i) p.physical.floors.push_back(tri(-i * 10, 5));

  f.successor.manifest = p.manifest;
  f.successor.manifest.schema = "velquor.v4.recovery-presentation/1";
  // The physical digest may differ from the predecessor's, since the successor's floors have
  // grown.
  f.successor.manifest.physical.sha256 = std::string(64, '9');
  f.successor.physical = p.physical;
  f.successor.physical.floors.insert(f.successor.physical.floors.end(), f.ground.floors.begin(), f.ground.floors.end());
  f.doors = p.workday->doors;
  return f;
}

// Each case starts from a new reference fixture, so no change leaks into the next. The message
// matters as much as the refusal, because it shows which stage stopped the scene.
TEST(RecoveryGround, Rules) {
  const std::string ground = "recovery scene differs from exact retained-ground selection";
  const std::string kept = "recovery scene changed retained presentation or physics";
  struct Case {
    std::string name;
    std::function<void(Fixture&)> change;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"reference", [](Fixture&) {}, "accepted"},
      {"no workday", [](Fixture& f) { f.predecessor.workday.reset(); }, "recovery scene requires workday"},
      {"no recovery", [](Fixture& f) { f.predecessor.workday->recovery_part.reset(); }, "recovery scene requires recovery"},
      {"not directly above the player recovery era", [](Fixture& f) { f.predecessor.current_identity[0] = 4; }, ground},
      {"a second recovery scene", [](Fixture& f) { f.predecessor.workday->recovery_part->scene = Identity{}; }, ground},
      {"a pack ground that differs", [](Fixture& f) { f.ground.tiles[1].source_triangles.pop_back(); }, ground},
      {"built for another physical record", [](Fixture& f) { f.predecessor.manifest.physical.sha256[0] = 'x'; }, ground},
      {"153 placements", [](Fixture& f) { f.predecessor.manifest.placements.pop_back(); }, ground},
      {"an asset more", [](Fixture& f) { f.successor.manifest.assets["new"] = {"n", std::string(64, 'd'), 1}; }, ground},
      {"an asset at another path", [](Fixture& f) { f.successor.manifest.assets["model_1"].path = "moved.glb"; }, "accepted"},
      {"another motion", [](Fixture& f) { f.successor.manifest.motion.bytes += 1; }, ground},
      {"doors moved", [](Fixture& f) { f.doors.doors[0].id = 9; }, ground},
      {"the newest doors in force are the resupply scene's",
       [](Fixture& f) {
         // A resupply scene with seven doors becomes the one in force, while the fixture still
         // offers the workday's four, so the encoded doors differ.
         auto& resupply = f.predecessor.workday->resupply_part.emplace();
         resupply.scene_record.emplace().doors.doors.resize(7);
       },
       ground},
      {"105 floors added", [](Fixture& f) { f.successor.physical.floors.pop_back(); }, ground},
      {"the added floors in another order",
       [](Fixture& f) { std::swap(f.successor.physical.floors[20], f.successor.physical.floors[21]); }, ground},
      {"the checked solid differs", [](Fixture& f) { f.predecessor.physical.solids[1500] = tri(0); }, ground},
      {"too few solids", [](Fixture& f) { f.predecessor.physical.solids.resize(1500); }, ground},
      {"a tile's placement missing",
       [](Fixture& f) { f.predecessor.manifest.placements[11].id = "renamed"; }, "recovery ground placement missing"},
      {"a tile's model changed",
       [](Fixture& f) {
         // Both manifests get the same change, so the asset comparison still passes and the
         // failure comes from check_tiles. Flipping one bit always gives a different character.
         f.predecessor.manifest.assets["ground_0"].sha256[0] ^= 1;
         f.successor.manifest.assets["ground_0"].sha256[0] ^= 1;
       },
       "recovery ground model changed"},
      {"a placement moved", [](Fixture& f) { f.successor.manifest.placements[3].position[0] = 1; }, kept},
      {"a solid changed", [](Fixture& f) { f.successor.physical.solids[3] = tri(-1); }, kept},
      {"water changed", [](Fixture& f) { f.successor.physical.water = std::vector<Water>{}; }, kept},
  };
  for (const auto& c : cases) {
    Fixture f = reference();
    c.change(f);
    EXPECT_EQ(outcome(f.check()), c.text) << c.name;
  }
}

// Guards the compiled-in data itself: an edit to it that alters counts, tile order or position
// should fail here.
TEST(RecoveryGround, CompiledInCompletionHasTheAuthoredShape) {
  const GroundSource source = compiled_recovery_ground();
  // The line ending belongs to the compiled text, and the reader accepts it after the JSON value.
  ASSERT_EQ(source.ground.substr(source.ground.size() - 2), "\r\n");
  const Ground ground = read_recovery_ground(source.ground).value();
  EXPECT_EQ(ground.schema, "velquor.v4.recovery-ground-completion/1");
  ASSERT_EQ(ground.tiles.size(), 2u);
  EXPECT_EQ(ground.tiles[0].placement_id, "joined:fitted_ground_81");
  EXPECT_EQ(ground.tiles[0].source_triangles.size(), 48u);
  // 48 and 58 add up to the 106 floors expected below.
  EXPECT_EQ(ground.tiles[1].source_triangles.size(), 58u);
  EXPECT_EQ(ground.tiles[1].source_triangles.back(), 132);
  ASSERT_EQ(ground.floors.size(), 106u);
  // Every corner must lie in one box, 6000 by 32000 by 384 units, which catches a dropped sign or
  // swapped axes.
  for (const Triangle& t : ground.floors) {
    for (const Point& p : t) {
      EXPECT_TRUE(p[0] >= -6000 && p[0] <= 0 && p[1] >= 0 && p[1] <= 32000 && p[2] >= 42000 && p[2] <= 42384);
    }
  }
  // A failed parse would have left the default triangle, so this shows that the solid was really
  // read.
  EXPECT_NE(source.solid, Triangle{});
}

TEST(RecoveryGround, Reading) {
  // Records can also be written as arrays, with the values in field order. 65535 is the largest
  // index that fits the 16-bit element type.
  const auto tile = json::read<Tile>("[\"a\",\"b\",[65535]]");
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->source_triangles.front(), 65535);
  // One above the range, one below it and a fraction: values are refused, not wrapped or rounded.
  for (const std::string bad : {"[\"a\",\"b\",[65536]]", "[\"a\",\"b\",[-1]]", "[\"a\",\"b\",[2.5]]"}) {
    EXPECT_FALSE(json::read<Tile>(bad)) << bad;
  }
  const auto two = json::read<Tile>("[\"a\",\"b\"]");
  ASSERT_FALSE(two);
  EXPECT_NE(two.error().text().find("struct Tile with 3 elements"), std::string::npos);
  // All four fields are present, so the unknown x is the reason for the refusal.
  EXPECT_FALSE(read_recovery_ground("{\"schema\":\"s\",\"source_physical_sha256\":\"p\",\"tiles\":[],\"floors\":[],\"x\":1}"));
  EXPECT_FALSE(read_recovery_ground("{\"tiles\":[],\"tiles\":[]}"));
  EXPECT_TRUE(read_recovery_ground("[\"s\",\"p\",[],[]]"));
  // A complete value followed by anything but whitespace is an error.
  EXPECT_FALSE(read_recovery_ground("[\"s\",\"p\",[],[]] 1"));
  const auto null_ground = read_recovery_scene_era(
      "{\"schema\":\"s\",\"predecessor\":{\"path\":\"a\",\"sha256\":\"b\",\"bytes\":1},"
      "\"presentation\":{\"path\":\"a\",\"sha256\":\"b\",\"bytes\":1},\"ground\":null}");
  ASSERT_FALSE(null_ground);
  EXPECT_NE(null_ground.error().text().find("invalid type"), std::string::npos) << null_ground.error().text();
}

// No file named here needs to exist. The first three descriptors fail on size or schema; the last
// sits exactly on both limits, passes that check and stops at the next step, the root lookup.
TEST(RecoveryScene, DescriptorBoundsComeBeforeAnyFile) {
  const std::string pin = "{\"path\":\"missing.json\",\"sha256\":\"00\",\"bytes\":";
  struct Case {
    std::string era;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"{\"schema\":\"velquor.v4.recovery-scene/1\",\"predecessor\":" + pin + "1},\"presentation\":" + pin +
           "131073},\"ground\":" + pin + "1}}",
       "recovery scene reservation"},
      {"{\"schema\":\"velquor.v4.recovery-scene/1\",\"predecessor\":" + pin + "1},\"presentation\":" + pin +
           "131072},\"ground\":" + pin + "32769}}",
       "recovery scene reservation"},
      {"{\"schema\":\"velquor.v4.recovery-scene/2\",\"predecessor\":" + pin + "1},\"presentation\":" + pin +
           "1},\"ground\":" + pin + "1}}",
       "recovery scene reservation"},
      {"{\"schema\":\"velquor.v4.recovery-scene/1\",\"predecessor\":" + pin + "1},\"presentation\":" + pin +
           "131072},\"ground\":" + pin + "32768}}",
       "recovery scene root"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(check_recovery_scene_era("scene.json", Bytes(c.era.begin(), c.era.end()), 0, false)), c.text)
        << c.era;
  }
}

}  // namespace
}  // namespace kq::content::recovery_scene
