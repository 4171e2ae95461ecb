/*
 * Builds chains of content eras as packs in memory and checks whether the chain check admits them,
 * or with which exact text it refuses them. Two tests write the pack to a temporary directory and
 * call check_content_era, because they look into the resulting set or take a file away first. The
 * two table tests hand the pack to walk and compare its answer, which is "admitted" on success. In
 * StepRules each case edits a fresh reference chain through helpers that report a failure when the
 * file or text to change is not found.
 */
#include "kq/content/workday_era/workday_era.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kq/base/hex.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/content_pack.h"

namespace kq::content::workday {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using content::testing::outcome;
using content::testing::walk;

// The order of the calls matters: a workday era needs an equipment era below it, so it goes on
// last and becomes the root. The pack is returned by value, so each caller edits its own.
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
  // With the workday era on top, the identity of the set, of the pack and of the workday part must
  // be one and the same.
  EXPECT_EQ(hex_lower(set->current_identity), pack::pack_identity(built));
  EXPECT_EQ(set->workday->workday_identity, set->current_identity);
  EXPECT_EQ(set->equipment_catalogues.size(), 2u);
  EXPECT_EQ(set->workday->doors.doors.size(), 4u);
  // The set is admitted without the flag, but the definitions stay empty.
  EXPECT_FALSE(set->workday->definitions.has_value());
  EXPECT_EQ(set->manifest.schema, "velquor.v4.workday-presentation/1");
  // The set's physical world is now the workday's, with a northern limit of 30000 mm. The world
  // before it, limited at 5000 mm, stays reachable through the workday part.
  EXPECT_EQ(set->physical.domain.north[1], 30000);
  EXPECT_EQ(set->workday->predecessor_physical.domain.north[1], 5000);
  EXPECT_EQ(set->workday->service.era_offers.size(), 1u);

  const auto full = check_content_era(dir / built.root, 0, true);
  ASSERT_TRUE(full) << full.error().text();
  ASSERT_TRUE(full->workday->definitions_encoding.has_value());
  // The stored encoding must equal a fresh encoding of the stored definitions, so the two cannot
  // drift apart.
  EXPECT_EQ(*full->workday->definitions_encoding,
            encode_workday_definitions_json(*full->workday->definitions));
}

// Removing the file shows whether it is read: the chain still passes without the flag and must not
// pass with it. The refusal text is left open.
TEST(WorkdayEra, DefinitionsAreReadOnlyWithTheFlag) {
  TempDir dir;
  const pack::Pack built = reference_chain();
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  std::filesystem::remove(dir / "workday-definitions.json");
  EXPECT_EQ(outcome(check_content_era(dir / built.root, 0, false)), "admitted");
  EXPECT_NE(outcome(check_content_era(dir / built.root, 0, true)), "admitted");
}

// A workday era may stand only on an equipment era, may not follow another workday era, and may
// not have an equipment era above it. Each case breaks one of these.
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
         // The copy is taken before any equipment is added, so the eras end up in the copy only
         // and built keeps its plain root manifest.
         pack::Pack with_equipment = built;
         pack::add_reference_equipment_eras(with_equipment);
         // Keep the equipment files (the era pins the retained definitions) but not the eras.
         for (const auto& file : with_equipment.files) {
           if (file.path.starts_with("equipment-definitions-") || file.path.starts_with("gear/")) {
             // Inserting at end() - 1 keeps the pack's last file last and the copied files in
             // their order: [a, z] with x and then y becomes [a, x, y, z].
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
         // The second era gets a file name of its own, so that it can stand above the first one
         // instead of taking its place.
         pack::add_workday_era(built, "workday-era-2.json");
         return built;
       },
       "workday predecessor"},
      {"an equipment era above the workday",
       [] {
         pack::Pack built = reference_chain();
         // The bytes are copied out first, because find_file points into the pack that
         // add_equipment_era is about to change. With unchanged definitions, the era's position is
         // what the case tests.
         const std::string definitions = pack::find_file(built, "equipment-definitions-2.json")->bytes;
         pack::add_equipment_era(built, "equipment-3.json", "equipment/definitions-3.json",
                                 definitions);
         return built;
       },
       "equipment successor after workday unsupported"},
  };
  for (const auto& c : cases) {
    const pack::Pack built = c.build();
    EXPECT_EQ(walk(built), c.text) << c.name;
  }
}

// Changes the first occurrence only. If `from` is missing, the test is marked as failed and the
// text comes back unchanged; an ASSERT could not be used here, since it needs a function that
// returns void.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A failed ASSERT leaves this helper only, so the case that called it still runs on.
void rewrite_file(pack::Pack& built, const std::string& path, std::string bytes) {
  ASSERT_TRUE(pack::replace_file(built, path, std::move(bytes))) << path;
}

// Limits are tested on both sides where the table allows it, such as 46 and 47 assets or a turn
// budget of 59 and 60. The exact text matters, because it shows which rule refused the pack.
TEST(WorkdayEra, StepRules) {
  struct Case {
    std::string name;
    std::function<void(pack::Pack&)> edit;
    std::string text;
  };
  // Changes only the size that the root era states for a file; the file keeps its bytes. The size
  // is replaced inside the pin first and the whole pin then in the era, so another pin of equal
  // size is not touched. As the bound error is expected, the stated size has to be judged before
  // it is compared with the real one.
  const auto declared = [](pack::Pack& built, const std::string& path, std::uint64_t bytes) {
    const pack::PackFile& file = *pack::find_file(built, path);
    const std::string pin = pack::pin_json(file);
    rewrite_file(built, built.root,
                 replaced(pack::find_file(built, built.root)->bytes, pin,
                          replaced(pin, "\"bytes\":" + std::to_string(file.bytes.size()),
                                   "\"bytes\":" + std::to_string(bytes))));
  };
  // Further names for the door model, after the door itself.
  const auto more_assets = [](pack::Pack& built, int count) {
    const std::string door = pack::pin_json(*pack::find_file(built, "workday/door.bin"));
    std::string names;
    // Each entry ends in a comma because the names go in front of an asset that is already there.
    // All of them reuse the door's pin, so no file is added.
    for (int k = 0; k < count; ++k) names += "\"extra_" + std::to_string(k) + "\":" + door + ",";
    ASSERT_TRUE(pack::replace_in_file(built, "workday-presentation.json", "\"assets\":{",
                                      "\"assets\":{" + names));
  };
  // The workday scene's motion pin names a file of its own with `bytes`.
  const auto repin_motion = [](pack::Pack& built, std::string bytes) {
    // The new file has its own path, so models/motion.bin stays as it is for the other eras.
    // Searching for the "motion" key together with the pin keeps the change to that one entry.
    const std::string old_pin = pack::pin_json(*pack::find_file(built, "models/motion.bin"));
    const std::string new_pin = pack::pin_json(pack::put_file(built, "workday/motion.bin", std::move(bytes)));
    ASSERT_TRUE(pack::replace_in_file(built, "workday-presentation.json", "\"motion\":" + old_pin,
                                      "\"motion\":" + new_pin));
  };
  const std::vector<Case> cases = {
      {"presentation pin over 65536 bytes",
       [&](pack::Pack& b) { declared(b, "workday-presentation.json", 65537); },
       "workday descriptor bound"},
      {"offers pin over 8192 bytes", [&](pack::Pack& b) { declared(b, "workday-offers.json", 8193); },
       "workday descriptor bound"},
      {"definitions pin over 8192 bytes",
       [&](pack::Pack& b) { declared(b, "workday-definitions.json", 8193); },
       "workday descriptor bound"},
      {"retained equipment changed",
       [](pack::Pack& b) {
         // Definitions 1 are also part of the chain, but the era has to retain those of the
         // equipment era directly below it, which are definitions 2.
         const std::string era = pack::find_file(b, b.root)->bytes;
         rewrite_file(b, b.root,
                      replaced(era, pack::pin_json(*pack::find_file(b, "equipment-definitions-2.json")),
                               pack::pin_json(*pack::find_file(b, "equipment-definitions-1.json"))));
       },
       "workday retained equipment changed"},
      {"retained equipment in other whitespace",
       [](pack::Pack& b) {
         const pack::PackFile& retained = *pack::find_file(b, "equipment-definitions-2.json");
         // Copy and pin are both made before the insertion, because `retained` refers into
         // b.files. The copy has other bytes and therefore another pin, yet it is admitted: what
         // counts is the content, not the whitespace.
         const pack::PackFile copy{"workday-equipment.json", "\n  " + retained.bytes + "  "};
         const std::string retained_pin = pack::pin_json(retained);
         b.files.insert(b.files.end() - 1, copy);
         const std::string era = pack::find_file(b, b.root)->bytes;
         // The search starts at the "equipment" key, so an equal pin earlier in the era is passed
         // over. If nothing is found, at is npos and replace throws std::out_of_range.
         const auto at = era.find(retained_pin, era.find("\"equipment\":"));
         rewrite_file(b, b.root, std::string(era).replace(at, retained_pin.size(), pack::pin_json(copy)));
       },
       "admitted"},
      {"a third presentation version",
       [](pack::Pack& b) {
         rewrite_file(b, "workday-presentation.json",
                      replaced(pack::find_file(b, "workday-presentation.json")->bytes,
                               "workday-presentation/1", "workday-presentation/3"));
       },
       "unsupported workday presentation schema"},
      {"46 assets under /1", [&](pack::Pack& b) { more_assets(b, 45); }, "admitted"},
      {"47 assets under /1", [&](pack::Pack& b) { more_assets(b, 46); }, "presentation values/clip closure"},
      {"47 assets under /2",
       [&](pack::Pack& b) {
         // The 46 added names and the one already there make 47, one more than /1 admits; the same
         // list passes once the schema says /2.
         more_assets(b, 46);
         ASSERT_TRUE(pack::replace_in_file(b, "workday-presentation.json", "workday-presentation/1",
                                           "workday-presentation/2"));
       },
       "admitted"},
      {"the motion file moved",
       [&](pack::Pack& b) { repin_motion(b, pack::find_file(b, "models/motion.bin")->bytes); },
       "admitted"},
      {"a changed motion file",
       [&](pack::Pack& b) { repin_motion(b, pack::model_bytes(3, 2048)); },
       "workday changed approved body/motion/physical policy"},
      {"a changed body dimension",
       [](pack::Pack& b) {
         // One millimetre in a single body dimension is enough for a refusal.
         rewrite_file(b, "workday/physical.json",
                      replaced(pack::find_file(b, "workday/physical.json")->bytes,
                               "\"step_up_mm\":400", "\"step_up_mm\":401"));
       },
       "workday changed approved body/motion/physical policy"},
      {"a turn budget of 59",
       [](pack::Pack& b) {
         rewrite_file(b, "workday/physical.json",
                      replaced(pack::find_file(b, "workday/physical.json")->bytes,
                               "\"turn_millidegrees_s\":180000", "\"turn_millidegrees_s\":59"));
       },
       "workday requires positive per-tick turn budget"},
      {"a turn budget of 60",
       [](pack::Pack& b) {
         // 60 is the lowest rate admitted. The rule asks for a positive turn in each tick, and 59
         // is already too little for that.
         rewrite_file(b, "workday/physical.json",
                      replaced(pack::find_file(b, "workday/physical.json")->bytes,
                               "\"turn_millidegrees_s\":180000", "\"turn_millidegrees_s\":60"));
       },
       "admitted"},
      {"doors pin over 262144 bytes",
       [](pack::Pack& b) {
         // The doors are pinned by the presentation and not by the root era, so `declared` cannot
         // make this edit.
         const pack::PackFile& doors = *pack::find_file(b, "workday/doors.json");
         const std::string pin = pack::pin_json(doors);
         rewrite_file(b, "workday-presentation.json",
                      replaced(pack::find_file(b, "workday-presentation.json")->bytes, pin,
                               replaced(pin, "\"bytes\":" + std::to_string(doors.bytes.size()),
                                        "\"bytes\":262145")));
       },
       "workday door geometry bound"},
      {"doors of another count",
       [](pack::Pack& b) {
         // Only the schema version is changed and the doors stay as they were; schema and count
         // share one error text.
         rewrite_file(b, "workday/doors.json",
                      replaced(pack::find_file(b, "workday/doors.json")->bytes, "workday-doors/1",
                               "workday-doors/2"));
       },
       "workday door schema/count"},
      {"an offer of another price",
       [](pack::Pack& b) {
         // The text is the one check_workday_offers gives, passed up through the chain unchanged.
         rewrite_file(b, "workday-offers.json",
                      replaced(pack::find_file(b, "workday-offers.json")->bytes,
                               "\"price_quantity\":1", "\"price_quantity\":2"));
       },
       "unsupported workday offer"},
  };
  for (const auto& c : cases) {
    pack::Pack built = reference_chain();
    c.edit(built);
    EXPECT_EQ(walk(built), c.text) << c.name;
  }
}

}  // namespace
}  // namespace kq::content::workday
