// The reference chain through the resupply era and the resupply scene, walked from files by the
// closure with the compiled-in door revision.
#include <gtest/gtest.h>

#include <filesystem>

#include "kq/base/hex.h"
#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/content/resupply_scene/home6_revision.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/resupply_pack.h"
#include "tools/content-pack/resupply_scene_pack.h"

namespace kq::content::resupply_scene {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using content::testing::admit_closure;
using content::testing::outcome;

// The reference chain, built once; a case that changes it changes a copy.
const pack::Pack& reference_chain() {
  static const pack::Pack built = pack::reference_resupply_scene_pack();
  return built;
}

// Holds the compiled-in text and producer pin to what the builder makes from the reference
// resupply pack. A change in the builder's output fails here until the compiled-in revision agrees
// again.
TEST(ResupplyChain, CompiledInRevisionIsTheBuildersOverTheReferenceScene) {
  pack::Pack built = pack::reference_resupply_pack();
  const pack::Home6RevisionFiles revision = pack::reference_home6_revision(built);
  const RevisionSource compiled = compiled_home6_revision();
  EXPECT_EQ(compiled.text, revision.text);
  EXPECT_EQ(compiled.producer_pin, revision.producer_pin);
  // The authored bounds of every changed coordinate.
  const auto read = read_home6_revision(compiled.text);
  ASSERT_TRUE(read) << read.error().text();
  // The same limits hold on all three axes and include both ends: -1040 and 49286 pass, -1041 and
  // 49287 do not.
  auto within = [](const Triangle& t) {
    for (const auto& point : t) {
      for (std::int32_t v : point) {
        if (v < -1040 || v > 49286) return false;
      }
    }
    return true;
  };
  // Pointers let one loop cover all four lists without copying them.
  for (const auto* list : {&read->solids, &read->floors, &read->doors[0].triangles, &read->doors[1].triangles}) {
    for (const TriangleChange& c : *list) {
      EXPECT_TRUE(within(c.before) && within(c.after)) << c.index;
      // An entry with equal triangles would claim a change and make none.
      EXPECT_NE(c.before, c.after) << c.index;
    }
  }
  for (const ModelChange& m : read->assets) {
    EXPECT_TRUE(m.before.path.ends_with(".glb") && m.after.path.ends_with(".glb")) << m.placement_id;
    // The digests must differ; the paths are only held to their suffix.
    EXPECT_NE(m.before.sha256, m.after.sha256) << m.placement_id;
  }
}

// Checks the same written files twice, from the resupply era's root and then from the pack's own
// root, so that the second result can be tied to the first.
TEST(ResupplyChain, ReferenceChainIsAdmittedByTheClosure) {
  TempDir dir;
  const pack::Pack& built = reference_chain();
  ASSERT_TRUE(pack::write_pack(dir.path(), built));

  const auto resupply = check_content_closure(dir / "resupply-era.json");
  ASSERT_TRUE(resupply) << resupply.error().text();
  ASSERT_TRUE(resupply->workday && resupply->workday->resupply_part && resupply->workday->hunt_part);
  // With the resupply era on top, its identity is the current one of the whole set.
  EXPECT_EQ(resupply->workday->resupply_part->identity, resupply->current_identity);

  const auto set = check_content_closure(dir / built.root);
  ASSERT_TRUE(set) << set.error().text();
  // The identity found by reading the files must equal the one computed from the pack in memory.
  EXPECT_EQ(hex_lower(set->current_identity), pack::pack_identity(built));
  EXPECT_EQ(set->physical.schema, "velquor.v4.physical/2");
  const ResupplyPart& part = *set->workday->resupply_part;
  ASSERT_TRUE(part.scene_record);
  EXPECT_EQ(part.scene_record->identity, set->current_identity);
  // Links the two results: the scene has become current, and its record keeps the identity that
  // was current before it.
  EXPECT_EQ(part.scene_record->predecessor_identity, resupply->current_identity);
  // Compares addresses, not contents: current_doors must return the scene record's own doors and
  // not an equal list held elsewhere.
  EXPECT_EQ(&current_doors(*set->workday), &part.scene_record->doors);
}

// One broken document of each era, found by the closure with its step's text.
TEST(ResupplyChain, ABrokenDocumentOfEachEraIsRefusedByTheClosure) {
  struct Case {
    const char* name;
    std::string path;
    std::string from;
    std::string to;
    const char* text;
  };
  // Each edit changes a single digit, such as 100 to 101, so the document stays well-formed JSON
  // of the same length and the refusal has to come from a rule about its content.
  const std::vector<Case> cases = {
      {"resupply: a door leaf removal names another solid", "resupply/door-removals.json",
       "{\"door\":5,\"solid_indices\":[0,", "{\"door\":5,\"solid_indices\":[1,",
       "removed solid is not selected door geometry"},
      {"resupply: the arrows offer not the workday price in copper", "resupply/offers.json",
       "\"price_quantity\":100,", "\"price_quantity\":101,", "Lowen current price conversion"},
      {"resupply scene: an added floor that the scene does not hold", "resupply-scene/added-floors.json",
       "[-4900,27000,0]", "[-4900,27001,0]",
       "resupply scene changed outside the selected Home6/floor/rule correction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pack::Pack built = reference_chain();
    // A failed assertion leaves the whole test, later cases included, so no case goes on to judge
    // a pack whose edit did not succeed.
    ASSERT_TRUE(pack::replace_in_file(built, c.path, c.from, c.to));
    EXPECT_EQ(outcome(admit_closure(built)), c.text);
  }
}

}  // namespace
}  // namespace kq::content::resupply_scene
