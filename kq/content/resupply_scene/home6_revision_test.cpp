#include "kq/content/resupply_scene/home6_revision.h"

#include <gtest/gtest.h>

#include <functional>

namespace kq::content::resupply_scene {
namespace {

template <class T>
std::string outcome(const Result<T>& result) {
  return result ? "accepted" : result.error().text();
}

Triangle tri(int seed, int shift = 0) {
  return {{{seed + shift, 20000, 0}, {seed + 400 + shift, 20000, 0}, {seed + shift, 20300, 900}}};
}

FilePin model_pin(const std::string& name, char digit, std::uint64_t bytes) {
  return {name + ".glb", std::string(64, digit), bytes};
}

// A revision of the authored shape, a resupply era's set it applies to, and the scene it makes.
struct Fixture {
  Home6Revision revision;
  std::string pin = std::string(64, 'f');
  ContentSet predecessor;
  ContentSet successor;
  workday::Doors doors;
  std::vector<Triangle> added = {tri(-900)};

  Status check() const {
    const std::string text = json::write_canonical(revision);
    return check_home6_door_revision(predecessor, successor, doors, added, {text, pin});
  }
};

Fixture reference() {
  Fixture f;
  Home6Revision& r = f.revision;
  r.schema = "velquor.v4.home6-door-revision/1";
  r.producer_manifest_sha256 = f.pin;
  ContentSet& p = f.predecessor;
  p.manifest.schema = p.manifest.scene = "resupply";
  p.manifest.body = {"body.bin", std::string(64, '1'), 10};
  p.manifest.motion = {"motion.bin", std::string(64, '2'), 10};
  p.physical.schema = "velquor.v4.physical/1";
  for (int i = 0; i < 4; ++i) {
    const std::string name = "cloverhollow.object.bank_home_6.part" + std::to_string(i);
    r.assets.push_back({name, model_pin(name, 'a', 100), model_pin(name, 'b', i == 0 ? 104 : 100)});
    p.manifest.assets[name] = r.assets.back().before;
    Placement placement;
    placement.id = name;
    placement.asset = name;
    p.manifest.placements.push_back(placement);
  }
  p.manifest.assets["other"] = model_pin("other", 'c', 7);
  for (int i = 0; i < 190; ++i) p.physical.solids.push_back(tri(i * 10));
  for (std::uint64_t i = 3; i < 187; ++i) r.solids.push_back({i, tri(static_cast<int>(i) * 10), tri(static_cast<int>(i) * 10, 5)});
  for (int i = 0; i < 10; ++i) p.physical.floors.push_back(tri(-i * 10));
  for (std::uint64_t i = 1; i < 9; ++i) r.floors.push_back({i, tri(-static_cast<int>(i) * 10), tri(-static_cast<int>(i) * 10, -3)});
  p.workday.emplace();
  p.workday->resupply_part.emplace();
  ResupplyPart& resupply = *p.workday->resupply_part;
  p.current_identity[0] = 7;
  resupply.identity = p.current_identity;
  for (std::uint16_t id = 1; id <= 7; ++id) {
    workday::Door door;
    door.id = id;
    for (int j = 0; j < 12; ++j) door.local_triangles.push_back(tri(id * 100 + j));
    resupply.doors.doors.push_back(door);
  }
  for (std::uint16_t id : {5, 6}) {
    DoorChange change{id, {}};
    for (std::uint64_t j = 1; j < 11; ++j) {
      change.triangles.push_back({j, tri(id * 100 + static_cast<int>(j)), tri(id * 100 + static_cast<int>(j), 9)});
    }
    r.doors.push_back(change);
  }

  // The successor: every change applied, the added floor last, the second physical version.
  f.successor.manifest = p.manifest;
  f.successor.physical = p.physical;
  f.successor.physical.schema = "velquor.v4.physical/2";
  for (const auto& m : r.assets) f.successor.manifest.assets[m.placement_id] = m.after;
  for (const auto& c : r.solids) f.successor.physical.solids[c.index] = c.after;
  for (const auto& c : r.floors) f.successor.physical.floors[c.index] = c.after;
  f.successor.physical.floors.push_back(f.added[0]);
  f.doors = resupply.doors;
  for (const auto& d : r.doors) {
    for (const auto& c : d.triangles) f.doors.doors[d.id - 1].local_triangles[c.index] = c.after;
  }
  return f;
}

TEST(Home6Revision, Rules) {
  const std::string outside = "resupply scene changed outside the selected Home6/floor/rule correction";
  struct Case {
    std::string name;
    std::function<void(Fixture&)> change;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"reference", [](Fixture&) {}, "accepted"},
      {"no resupply part", [](Fixture& f) { f.predecessor.workday->resupply_part.reset(); }, "scene requires resupply"},
      {"another producer pin", [](Fixture& f) { f.pin = std::string(64, 'e'); }, "Home6 authored selection"},
      {"183 solids", [](Fixture& f) { f.revision.solids.pop_back(); }, "Home6 authored selection"},
      {"a revised model missing before",
       [](Fixture& f) { f.predecessor.manifest.assets.erase(f.revision.assets[1].placement_id); },
       "Home6 original asset"},
      {"a revised model missing after",
       [](Fixture& f) { f.successor.manifest.assets.erase(f.revision.assets[2].placement_id); },
       "Home6 selected asset"},
      {"a model used by a second placement",
       [](Fixture& f) {
         Placement second;
         second.id = "second";
         second.asset = f.revision.assets[0].placement_id;
         f.successor.manifest.placements.push_back(second);
       },
       "Home6 placement-specific model changed"},
      {"a model whose only user has another id",
       [](Fixture& f) { f.successor.manifest.placements[3].id = "renamed"; }, "Home6 placement-specific model changed"},
      {"a model not at its after pin", [](Fixture& f) { f.successor.manifest.assets[f.revision.assets[3].placement_id].bytes += 1; },
       "Home6 placement-specific model changed"},
      {"an asset moved to another path", [](Fixture& f) { f.successor.manifest.assets["other"].path = "moved.glb"; }, "accepted"},
      {"a solid kept at its old value",
       [](Fixture& f) { f.successor.physical.solids[5] = f.predecessor.physical.solids[5]; },
       "Home6 exact receiving triangle changed"},
      {"a solid changed to something else", [](Fixture& f) { f.successor.physical.solids[5][0][2] += 1; },
       "Home6 exact receiving triangle changed"},
      {"a floor index beyond the list", [](Fixture& f) { f.revision.floors.back().index = 99; },
       "Home6 exact receiving triangle changed"},
      {"door entries 6 then 5", [](Fixture& f) { std::swap(f.revision.doors[0], f.revision.doors[1]); },
       "Home6 entry leaf selection"},
      {"nine leaf changes", [](Fixture& f) { f.revision.doors[1].triangles.pop_back(); }, "Home6 entry leaf selection"},
      {"no door 5 before", [](Fixture& f) { f.predecessor.workday->resupply_part->doors.doors[4].id = 9; },
       "Home6 original leaf"},
      {"no door 6 after", [](Fixture& f) { f.doors.doors[5].id = 9; }, "Home6 successor leaf"},
      {"a leaf triangle not revised", [](Fixture& f) { f.doors.doors[4].local_triangles[0][0][0] += 1; }, outside},
      {"not directly above the resupply era", [](Fixture& f) { f.predecessor.current_identity[0] = 8; }, outside},
      {"a scene record already", [](Fixture& f) { f.predecessor.workday->resupply_part->scene_record.emplace(); }, outside},
      {"physical rules of the first version", [](Fixture& f) { f.successor.physical.schema = "velquor.v4.physical/1"; }, outside},
      {"no added floor",
       [](Fixture& f) {
         f.added.clear();
         f.successor.physical.floors.pop_back();
       },
       outside},
      {"128 added floors",
       [](Fixture& f) {
         for (int i = 1; i < 128; ++i) {
           f.added.push_back(tri(-2000 - i));
           f.successor.physical.floors.push_back(f.added.back());
         }
       },
       "accepted"},
      {"129 added floors",
       [](Fixture& f) {
         for (int i = 1; i < 129; ++i) {
           f.added.push_back(tri(-2000 - i));
           f.successor.physical.floors.push_back(f.added.back());
         }
       },
       outside},
      {"added floors in another order",
       [](Fixture& f) {
         f.added.push_back(tri(-950));
         f.successor.physical.floors.insert(f.successor.physical.floors.end() - 1, f.added.back());
       },
       outside},
      {"added floors not at the end",
       [](Fixture& f) {
         auto& floors = f.successor.physical.floors;
         floors.insert(floors.begin(), floors.back());
         floors.pop_back();
       },
       "Home6 exact receiving triangle changed"},
      {"another motion", [](Fixture& f) { f.successor.manifest.motion.sha256[0] = '3'; }, outside},
      {"another clip", [](Fixture& f) { f.successor.manifest.clips.push_back("Wave"); }, outside},
      {"an asset more", [](Fixture& f) { f.successor.manifest.assets["new"] = model_pin("new", 'd', 1); }, outside},
      {"a placement moved", [](Fixture& f) { f.successor.manifest.placements[0].position[1] = 1; }, outside},
      {"another domain", [](Fixture& f) { f.successor.physical.domain.east[1] = 1; }, outside},
      {"a solid more", [](Fixture& f) { f.successor.physical.solids.push_back(tri(1)); }, outside},
      {"climb and water may differ",
       [](Fixture& f) {
         f.successor.physical.climb.push_back({});
         f.successor.physical.water = std::vector<Water>{};
         f.successor.manifest.physical.sha256 = "changed";
       },
       "accepted"},
  };
  for (const auto& c : cases) {
    Fixture f = reference();
    c.change(f);
    EXPECT_EQ(outcome(f.check()), c.text) << c.name;
  }
}

TEST(Home6Revision, LaterChangesSeeWhatEarlierOnesWrote) {
  std::vector<Triangle> before = {tri(0)};
  std::vector<Triangle> after = {tri(0, 2)};
  EXPECT_TRUE(apply_triangle_changes(before, after, {{0, tri(0), tri(0, 2)}}));
  EXPECT_EQ(after[0], tri(0));
  after = {tri(0, 2)};
  EXPECT_EQ(outcome(apply_triangle_changes(before, after, {{0, tri(0), tri(0, 2)}, {0, tri(0), tri(0, 2)}})),
            "Home6 exact receiving triangle changed");
  EXPECT_TRUE(apply_triangle_changes(before, after = {tri(5)}, {}));
}

TEST(Home6Revision, CompiledInRevisionHasTheAuthoredShape) {
  const RevisionSource source = compiled_home6_revision();
  const auto revision = read_home6_revision(source.text);
  ASSERT_TRUE(revision) << revision.error().text();
  EXPECT_EQ(revision->schema, kRevisionSchema);
  EXPECT_EQ(revision->producer_manifest_sha256, source.producer_pin);
  ASSERT_EQ(revision->assets.size(), 4u);
  EXPECT_EQ(revision->assets[0].after.bytes, revision->assets[0].before.bytes + 4);
  ASSERT_EQ(revision->solids.size(), 184u);
  EXPECT_EQ(revision->solids.front().index, 11993u);
  EXPECT_EQ(revision->solids.back().index, 12720u);
  ASSERT_EQ(revision->floors.size(), 8u);
  EXPECT_EQ(revision->floors.front().index, 2900u);
  ASSERT_EQ(revision->doors.size(), 2u);
  EXPECT_EQ(revision->doors[1].id, 6);
  EXPECT_EQ(revision->doors[1].triangles.size(), 10u);
  // The door leaves move only east.
  for (const auto& door : revision->doors) {
    for (const auto& c : door.triangles) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(c.before[k][1], c.after[k][1]);
        EXPECT_EQ(c.before[k][2], c.after[k][2]);
      }
    }
  }
  // Without a resupply part the check stops before it reads the revision.
  EXPECT_EQ(outcome(check_home6_door_revision(ContentSet{}, ContentSet{}, {}, {})), "scene requires resupply");
}

TEST(Home6Revision, Reading) {
  const std::string change = "{\"index\":1,\"before\":[[1,2,3],[4,5,6],[7,8,9]],\"after\":[[1,2,3],[4,5,6],[7,8,0]]}";
  const std::string reordered = "{\"after\":[[1,2,3],[4,5,6],[7,8,0]],\"index\":1,\"before\":[[1,2,3],[4,5,6],[7,8,9]]}";
  const std::string array = "[1,[[1,2,3],[4,5,6],[7,8,9]],[[1,2,3],[4,5,6],[7,8,0]]]";
  for (const auto& text : {change, reordered, array}) {
    const auto read = json::read<TriangleChange>(text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(json::write_canonical(*read), change);
  }
  struct Case {
    std::string text;
    std::string contains;
  };
  const std::vector<Case> cases = {
      {"[5]", "struct DoorChange with 2 elements"},
      {"[65536,[]]", "invalid value"},
      {"[-1,[]]", "invalid value"},
      {"[5,[[-1,[[1,2,3],[4,5,6],[7,8,9]],[[1,2,3],[4,5,6],[7,8,9]]]]]", "invalid value"},
      {"[5,[[1.5,[[1,2,3],[4,5,6],[7,8,9]],[[1,2,3],[4,5,6],[7,8,9]]]]]", "invalid type"},
      {"[5,[[1,[[2147483648,2,3],[4,5,6],[7,8,9]],[[1,2,3],[4,5,6],[7,8,9]]]]]", "invalid value"},
      {"[5,[[1,[[1,2,3],[4,5,6]],[[1,2,3],[4,5,6],[7,8,9]]]]]", "an array of length 3"},
      {"[5,[[1,[[1,2,3],[4,5,6],[7,8,9],[1,1,1]],[[1,2,3],[4,5,6],[7,8,9]]]]]", "trailing characters"},
      {"{\"ID\":5,\"triangles\":[]}", "unknown field `ID`"},
      {"{\"id\":5}", "missing field `triangles`"},
  };
  for (const auto& c : cases) {
    const auto read = json::read<DoorChange>(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_NE(read.error().text().find(c.contains), std::string::npos) << c.text << ": " << read.error().text();
  }
  EXPECT_TRUE(json::read<DoorChange>("[5,[[1,[[-2147483648,2,3],[4,5,6],[7,8,9]],[[1,2,3],[4,5,6],[7,8,9]]]]]"));
  const auto empty = read_home6_revision("[\"s\",\"p\",[],[],[],[]]");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->solids.empty());
  EXPECT_FALSE(read_home6_revision("{\"schema\":\"s\",\"Solids\":[]}"));
}

}  // namespace
}  // namespace kq::content::resupply_scene
