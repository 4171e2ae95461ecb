// The reference chain through the depot, player recovery and recovery scene eras, admitted by
// the closure: the recovery ground the program compiles in is the completion of its depot scene.
#include <gtest/gtest.h>

#include <functional>

#include "kq/base/hex.h"
#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/content/recovery_scene/recovery_scene_era.h"
#include "kq/json/value.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/recovery_pack.h"

namespace kq::content::recovery_scene {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;

using content::testing::admit_closure;
using content::testing::outcome;

// The reference chain, built once; a case that changes it changes a copy.
const pack::Pack& reference_chain() {
  // Built at the first call and not at program start, so a run of only the compiled-in ground test
  // does not build it.
  static const pack::Pack built = pack::reference_recovery_scene_pack();
  return built;
}

// Admits the same directory at four heights, from the resupply scene up to the pack's root, and
// checks that each era names the identity of the one directly below it.
TEST(RecoveryChain, ReferenceChainIsAdmittedByTheClosure) {
  TempDir dir;
  const pack::Pack& built = reference_chain();
  ASSERT_TRUE(pack::write_pack(dir.path(), built));

  // The set the depot era is built on; its solid count is the base for the indexes below.
  const auto below = check_content_closure(dir / "resupply-scene.json");
  ASSERT_TRUE(below) << below.error().text();
  const auto depot = check_content_closure(dir / "depot-era.json");
  ASSERT_TRUE(depot) << depot.error().text();
  const ResupplyPart& resupply = *depot->workday->resupply_part;
  ASSERT_TRUE(resupply.depot_record);
  // The depot record counts its contact solids on from the end of the solids below. If n were 100,
  // the first group would be 2070 and 2082.
  const std::uint64_t n = below->physical.solids.size();
  EXPECT_EQ(resupply.depot_record->contact_solids,
            (std::vector<std::vector<std::uint64_t>>{{1970 + n, 1982 + n}, {2090 + n, 2102 + n}}));
  EXPECT_EQ(resupply.depot_record->predecessor_identity, below->current_identity);
  EXPECT_EQ(depot->manifest.placements.size(), 154u);

  const auto recovery = check_content_closure(dir / "player-recovery-era.json");
  ASSERT_TRUE(recovery) << recovery.error().text();
  EXPECT_EQ(recovery->workday->recovery_part->predecessor_identity, depot->current_identity);

  const auto scene = check_content_closure(dir / built.root);
  ASSERT_TRUE(scene) << scene.error().text();
  EXPECT_EQ(hex_lower(scene->current_identity), pack::pack_identity(built));
  const RecoveryPart& part = *scene->workday->recovery_part;
  ASSERT_TRUE(part.scene_record);
  EXPECT_EQ(part.scene_record->predecessor_identity, recovery->current_identity);
  // Counted against the depot set because the recovery era between them has no presentation and so
  // brings no floors. The placements stay at 154 throughout.
  EXPECT_EQ(part.scene_record->physical.floors.size(), depot->physical.floors.size() + 106);
  // What the eras above stand on: the recovery presentation at the pack's top.
  EXPECT_EQ(scene->pack_root, std::filesystem::canonical(dir.path()));
  EXPECT_EQ(scene->manifest.schema, "velquor.v4.recovery-presentation/1");
  EXPECT_EQ(scene->manifest.placements.size(), 154u);
}

// Ties the compiled-in ground to the depot pack the tool builds: a change to that scene fails here
// until the compiled-in texts are made again.
TEST(RecoveryChain, TheCompiledInGroundIsTheReferenceDepotScenes) {
  const pack::Pack reference = pack::reference_depot_pack();
  const GroundSource source = compiled_recovery_ground();
  EXPECT_EQ(source.ground, pack::recovery_ground_for(reference));
  // The pack's file ends in a newline that the canonical writer does not add.
  EXPECT_EQ(json::write_canonical(source.solid) + "\n", pack::recovery_ground_solid_for(reference));
  const Ground ground = read_recovery_ground(source.ground).value();
  const json::Value presentation =
      json::parse_value(pack::find_file(reference, "depot-presentation.json")->bytes).value();
  // The ground names the depot's physical document by digest, so it belongs to that one scene and
  // no other.
  EXPECT_EQ(ground.source_physical_sha256, *presentation.find("physical")->find("sha256")->as_text());
}

// One broken document of each era, refused by the closure with its era's text.
TEST(RecoveryChain, ABrokenDocumentOfEachEraIsRefusedByTheClosure) {
  struct Case {
    std::string name;
    std::function<bool(pack::Pack&)> change;
    std::string text;
  };
  // Each text comes from a rule about content, so the changed documents have to get past their
  // pins first. The seed case puts a digit in front of the old value, which makes 8 into 18.
  // Search strings follow the spacing of their file: the terms have a space after the colon, the
  // presentation has none.
  const std::vector<Case> cases = {
      {"depot terms of another capacity",
       [](pack::Pack& p) { return pack::replace_in_file(p, "depot/terms.json", "\"capacity\": 24", "\"capacity\": 25"); },
       "depot receiving selection differs"},
      {"recovery terms of another temple",
       [](pack::Pack& p) { return pack::replace_in_file(p, "recovery/terms.json", "\"temple\": 1", "\"temple\": 2"); },
       "recovery receiving selection differs"},
      {"a recovery cohort of another seed",
       [](pack::Pack& p) { return pack::replace_in_file(p, "recovery/cohort.json", "\"seed\": ", "\"seed\": 1"); },
       "recovery cohort differs from the selected finite encounter"},
      {"a ground completion without its last floor",
       [](pack::Pack& p) {
         std::string ground = pack::find_file(p, "recovery/ground.json")->bytes;
         // The last floor starts at the final ",[[" and ends just before the "]}" that closes the
         // list and the document. Taking the comma along keeps the rest well-formed, so the
         // refusal is about the selection and not about reading.
         const auto last = ground.rfind(",[[");
         ground.replace(last, ground.rfind("]}") - last, "");
         return pack::replace_file(p, "recovery/ground.json", ground);
       },
       "recovery scene differs from exact retained-ground selection"},
      {"a recovery scene that moves a placement",
       [](pack::Pack& p) {
         return pack::replace_in_file(p, "recovery-presentation.json", "\"position\":[-25,42,1]",
                                      "\"position\":[-25,42,2]");
       },
       "recovery scene changed retained presentation or physics"},
  };
  for (const auto& c : cases) {
    // A copy, so the shared chain stays whole for the next case.
    pack::Pack built = reference_chain();
    // Stops when the replacement found nothing; the pack would otherwise go in unbroken.
    ASSERT_TRUE(c.change(built)) << c.name;
    EXPECT_EQ(outcome(admit_closure(built)), c.text) << c.name;
  }
}

}  // namespace
}  // namespace kq::content::recovery_scene
