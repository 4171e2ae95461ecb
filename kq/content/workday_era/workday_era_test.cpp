#include "kq/content/workday_era/workday_era.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kq/base/hex.h"
#include "kq/content/chain/content_era.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/content_pack.h"

namespace kq::content::workday {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;

std::string outcome(const Result<ContentSet>& result) {
  return result ? std::string("admitted") : result.error().text();
}

pack::Pack reference_chain() {
  pack::Pack built = pack::smallest_pack();
  pack::add_reference_equipment_eras(built);
  pack::add_workday_era(built);
  return built;
}

TEST(WorkdayEra, ReferenceChainIsAdmittedWithAndWithoutTheFlag) {
  TempDir dir;
  const pack::Pack built = reference_chain();
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  const auto set = check_content_era(dir / built.root, 0, false);
  ASSERT_TRUE(set) << set.error().text();
  ASSERT_TRUE(set->workday.has_value());
  EXPECT_EQ(hex_lower(set->current_identity), pack::pack_identity(built));
  EXPECT_EQ(set->workday->workday_identity, set->current_identity);
  EXPECT_EQ(set->equipment_catalogues.size(), 2u);
  EXPECT_EQ(set->workday->doors.doors.size(), 4u);
  EXPECT_FALSE(set->workday->definitions.has_value());
  EXPECT_EQ(set->manifest.schema, "velquor.v4.workday-presentation/1");
  EXPECT_EQ(set->physical.domain.north[1], 30000);
  EXPECT_EQ(set->workday->predecessor_physical.domain.north[1], 5000);
  EXPECT_EQ(set->workday->service.era_offers.size(), 1u);

  const auto full = check_content_era(dir / built.root, 0, true);
  ASSERT_TRUE(full) << full.error().text();
  ASSERT_TRUE(full->workday->definitions_encoding.has_value());
  EXPECT_EQ(*full->workday->definitions_encoding,
            encode_workday_definitions_json(*full->workday->definitions));
}

TEST(WorkdayEra, DefinitionsAreReadOnlyWithTheFlag) {
  TempDir dir;
  const pack::Pack built = reference_chain();
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  std::filesystem::remove(dir / "workday-definitions.json");
  EXPECT_EQ(outcome(check_content_era(dir / built.root, 0, false)), "admitted");
  EXPECT_NE(outcome(check_content_era(dir / built.root, 0, true)), "admitted");
}

TEST(WorkdayEra, ChainOrder) {
  struct Case {
    std::string name;
    std::function<pack::Pack()> build;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a workday era on the root manifest",
       [] {
         pack::Pack built = pack::smallest_pack();
         pack::Pack with_equipment = built;
         pack::add_reference_equipment_eras(with_equipment);
         // Keep the equipment files (the era pins the retained definitions) but not the eras.
         for (const auto& file : with_equipment.files) {
           if (file.path.starts_with("equipment/") || file.path.starts_with("gear/")) {
             built.files.insert(built.files.end() - 1, file);
           }
         }
         pack::add_workday_era(built);
         return built;
       },
       "workday requires equipment predecessor"},
      {"a second workday era",
       [] {
         pack::Pack built = reference_chain();
         pack::add_workday_era(built, "workday-era-2.json");
         return built;
       },
       "workday predecessor"},
      {"an equipment era above the workday",
       [] {
         pack::Pack built = reference_chain();
         const std::string definitions = pack::find_file(built, "equipment/definitions-2.json")->bytes;
         pack::add_equipment_era(built, "equipment-3.json", "equipment/definitions-3.json",
                                 definitions);
         return built;
       },
       "equipment successor after workday unsupported"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const pack::Pack built = c.build();
    ASSERT_TRUE(pack::write_pack(dir.path(), built));
    EXPECT_EQ(outcome(check_content_era(dir / built.root, 0, false)), c.text) << c.name;
  }
}

}  // namespace
}  // namespace kq::content::workday
