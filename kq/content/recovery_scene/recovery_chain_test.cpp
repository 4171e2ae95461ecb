// The player recovery era and the recovery scene era of the pack builder, admitted over its
// depot era: the recovery ground the program compiles in is the completion of this depot scene.
#include <gtest/gtest.h>

#include <functional>

#include "kq/base/hex.h"
#include "kq/content/depot/depot_test_chain.h"
#include "kq/content/recovery/recovery_era.h"
#include "kq/content/recovery_scene/recovery_scene_era.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/recovery_pack.h"

namespace kq::content::recovery_scene {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;

template <class T>
std::string outcome(const Result<T>& result) {
  return result ? "admitted" : result.error().text();
}

pack::DepotBase recovery_pack() {
  pack::DepotBase b = depot::testing::depot_pack();
  pack::add_recovery_era(b.pack);
  pack::add_recovery_scene(b.pack);
  return b;
}

const pack::DepotBase& built() {
  static const pack::DepotBase base = recovery_pack();
  return base;
}

// The melee rules the compiled-in cohort is made for; the depot base has no melee era.
void add_fitting_melee(ContentSet& set) {
  melee::Definitions& d = set.workday->melee_part.emplace().definitions;
  d.qualification_only = true;
  d.sword.base_damage = 66;
  d.sword.critical_multiplier_percent = 150;
  d.wolf_hp = 264;
  d.bounds_east = {-20000, -10000};
  d.bounds_north = {20000, 30000};
}

Result<ContentSet> admit_recovery(const std::filesystem::path& dir, const pack::DepotBase& base) {
  ContentSet set = KQ_TRY(depot::testing::admit_depot(dir, base, {}));
  add_fitting_melee(set);
  const std::string bytes = resupply::testing::read_text(dir / "player-recovery-era.json");
  const recovery::Era era = KQ_TRY(json::read<recovery::Era>(bytes));
  return recovery::admit_recovery_era(std::move(set), std::filesystem::canonical(dir), era, as_bytes(bytes));
}

Result<ContentSet> admit_scene(const std::filesystem::path& dir, const pack::DepotBase& base,
                               const GroundSource& source = compiled_recovery_ground()) {
  ContentSet set = KQ_TRY(admit_recovery(dir, base));
  const std::string bytes = resupply::testing::read_text(dir / "recovery-scene.json");
  const Era era = KQ_TRY(read_recovery_scene_era(bytes));
  return admit_recovery_scene_era(std::move(set), std::filesystem::canonical(dir), era, as_bytes(bytes), source);
}

TEST(RecoveryOverDepot, BothErasAreAdmitted) {
  TempDir dir;
  ASSERT_TRUE(pack::write_pack(dir.path(), built().pack));
  const ContentSet depot = depot::testing::admit_depot(dir.path(), built()).value();
  const auto recovery = admit_recovery(dir.path(), built());
  ASSERT_TRUE(recovery) << recovery.error().text();
  const RecoveryPart& part = *recovery->workday->recovery_part;
  EXPECT_EQ(part.predecessor_identity, depot.current_identity);
  EXPECT_EQ(recovery->manifest.placements.size(), 154u);

  const auto scene = admit_scene(dir.path(), built());
  ASSERT_TRUE(scene) << scene.error().text();
  EXPECT_EQ(hex_lower(scene->current_identity), pack::pack_identity(built().pack));
  ASSERT_TRUE(scene->workday->recovery_part->scene_record);
  const RecoverySceneRecord& record = *scene->workday->recovery_part->scene_record;
  EXPECT_EQ(record.predecessor_identity, recovery->current_identity);
  EXPECT_EQ(record.physical.floors.size(), depot.physical.floors.size() + 106);
  EXPECT_EQ(scene->pack_root, std::filesystem::canonical(dir.path()));
  // The presentation the eras above stand on.
  EXPECT_EQ(scene->manifest.schema, "velquor.v4.recovery-presentation/1");
  EXPECT_EQ(scene->manifest.placements.size(), 154u);
}

TEST(RecoveryOverDepot, TheCompiledInGroundIsThisDepotScenes) {
  const pack::Pack reference = pack::reference_depot_pack();
  const GroundSource source = compiled_recovery_ground();
  EXPECT_EQ(source.ground, pack::recovery_ground_for(reference));
  EXPECT_EQ(json::write_canonical(source.solid) + "\n", pack::recovery_ground_solid_for(reference));
  const Ground ground = read_recovery_ground(source.ground).value();
  const json::Value presentation =
      json::parse_value(pack::find_file(reference, "depot-presentation.json")->bytes).value();
  EXPECT_EQ(ground.source_physical_sha256, *presentation.find("physical")->find("sha256")->as_text());
}

// One broken document of each era, refused with its era's text.
TEST(RecoveryOverDepot, BrokenDocuments) {
  struct Case {
    std::string name;
    std::function<void(pack::Pack&)> change;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"recovery terms of another temple",
       [](pack::Pack& p) { pack::replace_in_file(p, "recovery/terms.json", "\"temple\": 1", "\"temple\": 2"); },
       "recovery receiving selection differs"},
      {"a recovery cohort of another seed",
       [](pack::Pack& p) { pack::replace_in_file(p, "recovery/cohort.json", "\"seed\": ", "\"seed\": 1"); },
       "recovery cohort differs from the selected finite encounter"},
      {"a ground completion without its last floor",
       [](pack::Pack& p) {
         std::string ground = pack::find_file(p, "recovery/ground.json")->bytes;
         const auto last = ground.rfind(",[[");
         ground.replace(last, ground.rfind("]}") - last, "");
         pack::replace_file(p, "recovery/ground.json", ground);
       },
       "recovery scene differs from exact retained-ground selection"},
      {"a recovery scene that moves a placement",
       [](pack::Pack& p) {
         pack::replace_in_file(p, "recovery-presentation.json", "\"position\":[-25,42,1]", "\"position\":[-25,42,2]");
       },
       "recovery scene changed retained presentation or physics"},
  };
  for (const auto& c : cases) {
    pack::DepotBase base = built();
    c.change(base.pack);
    TempDir dir;
    ASSERT_TRUE(pack::write_pack(dir.path(), base.pack));
    EXPECT_EQ(outcome(admit_scene(dir.path(), base)), c.text) << c.name;
  }
}

}  // namespace
}  // namespace kq::content::recovery_scene
