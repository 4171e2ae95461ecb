/*
 * Builds the scene pack in memory, writes it to a temporary directory, admits the resupply era
 * from there and then the scene era over it, and compares the resulting content set or the error
 * text. Edits to a pack come before write_pack, while edits to the predecessor set go through the
 * `change` hook of `admit`, between the two admissions. The last test feeds the two readers
 * directly, without a pack.
 */
#include "kq/content/chain/era_test_support.h"
#include "kq/content/resupply_scene/resupply_scene_era.h"

#include <gtest/gtest.h>

#include <functional>

#include "kq/base/hex.h"
#include "kq/content/resupply/resupply_test_chain.h"
#include "kq/content/resupply_scene/resupply_scene_test_chain.h"
#include "kq/content/workday_era/workday_definitions.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/resupply_scene_pack.h"

namespace kq::content::resupply_scene {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using content::testing::outcome;

const std::string kProducer(64, '7');

struct Built {
  pack::Pack pack;
  std::string revision;
};

// A copy of the scene pack, which is built once.
Built scene_pack() {
  static const Built built = [] {
    Built b{resupply::testing::resupply_pack(), {}};
    // Computed before the scene files join the pack, because add_resupply_scene takes the revision
    // as an argument.
    b.revision = pack::home6_revision_for(b.pack, kProducer);
    pack::add_resupply_scene(b.pack, b.revision);
    return b;
  }();
  // Returned by value, so a test can edit its pack without touching the static one.
  return built;
}

// The scene era admitted over the pack's resupply era, itself admitted with `resupply_flag`.
Result<ContentSet> admit(const std::filesystem::path& dir, const Built& b, bool resupply_flag, bool scene_flag,
                         const std::function<void(ContentSet&)>& change = {}) {
  // A failure in the resupply era returns here, so an outcome can carry that era's error and not
  // the scene's.
  ContentSet predecessor = KQ_TRY(resupply::testing::admit_resupply(dir, resupply_flag));
  // An empty function is skipped; otherwise the edit lands after the resupply era's own checks
  // have run, so the scene era is the one to notice it.
  if (change) change(predecessor);
  return testing::admit_scene_over(dir, std::move(predecessor), scene_flag, {b.revision, kProducer});
}

TEST(ResupplySceneEra, AdmittedWithAndWithoutTheFlag) {
  TempDir dir;
  const Built b = scene_pack();
  ASSERT_TRUE(pack::write_pack(dir.path(), b.pack));
  // The resupply era alone, admitted with the same flag as below, supplies the identity that the
  // scene must record as its predecessor.
  const ContentSet before = resupply::testing::admit_resupply(dir.path(), false).value();

  const auto set = admit(dir.path(), b, false, false);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(hex_lower(set->current_identity), pack::pack_identity(b.pack));
  EXPECT_EQ(set->pack_root, std::filesystem::canonical(dir.path()));
  EXPECT_EQ(set->physical.schema, "velquor.v4.physical/2");
  const ResupplyPart& part = *set->workday->resupply_part;
  ASSERT_TRUE(part.scene_record);
  EXPECT_EQ(part.scene_record->identity, set->current_identity);
  EXPECT_EQ(part.scene, std::optional<Identity>(set->current_identity));
  EXPECT_EQ(part.scene_record->predecessor_identity, before.current_identity);
  EXPECT_EQ(hex_lower(part.scene_record->physical_identity), set->manifest.physical.sha256);
  EXPECT_EQ(part.scene_record->doors.doors.size(), 7u);
  EXPECT_FALSE(part.scene_record->routine || part.scene_record->routine_json);
  // The scene's doors are now the doors in force.
  EXPECT_EQ(&current_doors(*set->workday), &part.scene_record->doors);

  const auto full = admit(dir.path(), b, true, true);
  ASSERT_TRUE(full) << full.error().text();
  const ResupplySceneRecord& record = *full->workday->resupply_part->scene_record;
  ASSERT_TRUE(record.routine && record.routine_json);
  EXPECT_EQ(*record.routine_json, workday::encode_workday_definitions_json(*record.routine));
}

// The resupply era keeps its private terms and routine only when it ran with the flag: a scene
// walked with the flag clear does not ask for them.
TEST(ResupplySceneEra, PrivateTermsAndRoutineAreAskedForOnlyWithTheFlag) {
  TempDir dir;
  const Built b = scene_pack();
  ASSERT_TRUE(pack::write_pack(dir.path(), b.pack));
  EXPECT_EQ(outcome(admit(dir.path(), b, false, false)), "admitted");
  EXPECT_EQ(outcome(admit(dir.path(), b, false, true)), "scene private terms");
  // Dropping just the routine leaves the private terms in place, so the check gets past them and
  // stops at the routine.
  EXPECT_EQ(outcome(admit(dir.path(), b, true, true, [](ContentSet& p) { p.workday->resupply_part->routine.reset(); })),
            "scene previous routine");
  // The removal comes after the cases above that share this directory. With the scene flag clear
  // the missing routine does not matter; with it set the admission fails.
  std::filesystem::remove(dir / "private/orla-scene-routine.json");
  EXPECT_EQ(outcome(admit(dir.path(), b, true, false)), "admitted");
  EXPECT_NE(outcome(admit(dir.path(), b, true, true)), "admitted");
}

TEST(ResupplySceneEra, Rules) {
  struct Case {
    std::string name;
    std::function<void(Built&)> change;
    std::string text;
    // Used for both eras. The routine cases need it, as the routine is read only with the private
    // payload.
    bool flag = false;
  };
  const std::vector<Case> cases = {
      {"no added floor",
       [](Built& b) {
         ASSERT_TRUE(pack::replace_file(b.pack, "resupply-scene/added-floors.json", "[]\n"));
       },
       "resupply scene changed outside the selected Home6/floor/rule correction"},
      {"a routine with a door action on the detour",
       [](Built& b) {
         ASSERT_TRUE(pack::replace_in_file(b.pack, "private/orla-scene-routine.json",
                                           "\"position\":[3600,14600,0]}",
                                           "\"door_action\":{\"doors\":[7],\"open\":true},\"position\":[3600,14600,0]}"));
       },
       "Orla Home 6 door group", true},
      {"a routine whose return detour differs",
       [](Built& b) {
         const std::string& text = pack::find_file(b.pack, "private/orla-scene-routine.json")->bytes;
         // rfind takes the last place where this point occurs, and 14500 becomes 14501, a change
         // of one unit on the way back.
         const std::string point = "\"position\":[3500,14500,0]}";
         std::string changed = text;
         changed.replace(changed.rfind(point), point.size(), "\"position\":[3500,14501,0]}");
         ASSERT_TRUE(pack::replace_file(b.pack, "private/orla-scene-routine.json", changed));
       },
       "routine changed outside inn detour", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Built b = scene_pack();
    c.change(b);
    ASSERT_TRUE(pack::write_pack(dir.path(), b.pack));
    EXPECT_EQ(outcome(admit(dir.path(), b, c.flag, c.flag)), c.text) << c.name;
  }
}

TEST(ResupplySceneEra, PredecessorAndDescriptor) {
  TempDir dir;
  Built b = scene_pack();
  ASSERT_TRUE(pack::write_pack(dir.path(), b.pack));
  EXPECT_EQ(outcome(admit(dir.path(), b, false, false, [](ContentSet& p) { p.current_identity[1] ^= 1; })),
            "scene predecessor identity");
  EXPECT_EQ(outcome(admit(dir.path(), b, false, false, [](ContentSet& p) { p.workday->resupply_part.reset(); })),
            "scene requires resupply");
  // Through the dispatcher the resupply era below needs the hunt.
  EXPECT_EQ(outcome(check_content_era(dir / "resupply-scene.json", 0, false)), "resupply requires hunt predecessor");

  // The bounds come before any file is opened.
  std::string era = pack::find_file(b.pack, "resupply-scene.json")->bytes;
  // The inner find moves to the added floors pin, so the outer one meets that pin's size and not
  // the size of an earlier pin.
  const auto at = era.find("\"bytes\":", era.find("added-floors.json"));
  era.replace(at, era.find('}', at) - at, "\"bytes\":32769");
  // With this file gone, a check that opened it first would report the missing file instead of the
  // descriptor. The edited descriptor is passed as bytes and is not written to disk.
  std::filesystem::remove(dir / "resupply-era.json");
  EXPECT_EQ(outcome(check_resupply_scene_era(dir / "resupply-scene.json", Bytes(era.begin(), era.end()), 0, false)),
            "resupply scene schema/reservation");
}

TEST(ResupplySceneEra, Reading) {
  // An empty list reads without error; refusing it is left to the admission, as the first case in
  // Rules shows.
  EXPECT_TRUE(read_added_floors("[]").value().empty());
  EXPECT_FALSE(read_added_floors("{}"));
  // A triangle is three points of three numbers: four points fail, and so does a point of two.
  EXPECT_FALSE(read_added_floors("[[[1,2,3],[4,5,6],[7,8,9],[1,1,1]]]"));
  EXPECT_FALSE(read_added_floors("[[[1,2],[4,5,6],[7,8,9]]]"));
  EXPECT_FALSE(read_added_floors("[] []"));
  // The array form gives fields by position. A schema and three pins make four of the five that
  // Era lists, and the message names the full count.
  const auto four = read_resupply_scene_era("[\"s\",{\"path\":\"a\",\"sha256\":\"b\",\"bytes\":1},"
                                            "{\"path\":\"a\",\"sha256\":\"b\",\"bytes\":1},"
                                            "{\"path\":\"a\",\"sha256\":\"b\",\"bytes\":1}]");
  ASSERT_FALSE(four);
  EXPECT_NE(four.error().text().find("struct Era with 5 elements"), std::string::npos) << four.error().text();
}

}  // namespace
}  // namespace kq::content::resupply_scene
