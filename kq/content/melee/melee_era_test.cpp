/*
 * Builds whole content packs, damages or rearranges them, and checks which message the era chain
 * gives. Most tests walk a chain from its top file, while the last one calls the step directly.
 * The order of the checks is tested by breaking two things at once and expecting the message of
 * the earlier check.
 */
#include "kq/content/melee/melee_era.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/melee_pack.h"
#include "tools/content-pack/presentation_pack.h"

namespace kq::content::melee {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using content::testing::outcome;
using content::testing::walk;

TEST(MeleeEra, ReferenceChainIsAdmittedByTheClosure) {
  TempDir dir;
  pack::Pack built = pack::reference_workday_pack();
  pack::add_presentation_era(built);
  // Taken before the melee era is added, while the presentation era is still the top; afterwards
  // the same call gives the melee era's identity.
  const std::string presentation = pack::pack_identity(built);
  pack::add_melee_era(built);
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  const auto set = check_content_closure(dir / built.root);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(hex_text(set->current_identity), pack::pack_identity(built));
  const WorkdayPart& w = *set->workday;
  ASSERT_TRUE(w.melee_part.has_value());
  const MeleePart& melee = *w.melee_part;
  EXPECT_EQ(melee.identity, set->current_identity);
  EXPECT_EQ(hex_text(melee.predecessor), presentation);
  // The step resolves the parent directory to its canonical form, so a temporary path that runs
  // through a symbolic link would not compare equal as it stands.
  EXPECT_EQ(melee.era_root, std::filesystem::canonical(dir.path()));
  EXPECT_EQ(melee.era.seed, 7u);
  EXPECT_EQ(melee.definitions_bytes, to_bytes(pack::find_file(built, "melee/definitions.json")->bytes));
  // Checks the retained bytes again, which shows that the stored struct and the stored bytes
  // describe the same definitions.
  EXPECT_EQ(melee.definitions, *check_melee_definitions(melee.definitions_bytes));
  // The pair goes to the admitted links only.
  ASSERT_EQ(w.admitted_links.size(), 2u);
  // One admitted link was there before this step, which appends exactly one. The ancestry list
  // must stay at one entry.
  EXPECT_EQ(w.admitted_links.back(), (Link{melee.predecessor, melee.identity}));
  EXPECT_EQ(w.ancestry_links.size(), 1u);
  EXPECT_TRUE(is_loaded_record_digest(w, set->current_identity));
}

// The edits differ in what they do to the pins. Version 1 definitions put in with `replace_file`
// are admitted, so the pins follow; the same text put in with `put_file` fails as "asset length",
// because the old pin stays. Rows about rules need the first kind and rows about pins the second.
TEST(MeleeEra, StepRules) {
  struct Case {
    std::string name;
    std::function<void(pack::Pack&)> edit;
    std::string text;
  };
  // The strings are captured by copy because the parameters are gone once `era_text` has returned.
  // A failed assertion leaves only the inner function, and the row still goes on to its walk.
  const auto era_text = [](std::string from, std::string to) {
    return [from, to](pack::Pack& b) { ASSERT_TRUE(pack::replace_in_file(b, b.root, from, to)); };
  };
  const std::vector<Case> cases = {
      {"the reference era", [](pack::Pack&) {}, "admitted"},
      {"definitions of version 1",
       [](pack::Pack& b) { ASSERT_TRUE(pack::replace_file(b, "melee/definitions.json", pack::melee_definitions(1))); },
       "admitted"},
      {"seed 0", era_text("\"seed\":7", "\"seed\":0"), "combat candidate envelope"},
      {"the largest seed", era_text("\"seed\":7", "\"seed\":18446744073709551615"), "admitted"},
      {"a negative seed", era_text("\"seed\":7", "\"seed\":-1"),
       "invalid value: integer `-1`, expected u64 at line 1 column 1065"},
      {"not for qualification", era_text("\"qualification_only\":true", "\"qualification_only\":false"),
       "combat candidate envelope"},
      {"physical contact passed",
       era_text("\"physical_contact_passed\":false", "\"physical_contact_passed\":true"),
       "combat candidate envelope"},
      {"native adoption, before any file is read",
       [](pack::Pack& b) {
         ASSERT_TRUE(pack::replace_in_file(b, b.root, "\"native_adoption\":false", "\"native_adoption\":true"));
         // Keeps only the last file, the era document itself. The envelope message then shows that
         // the flags are judged before the definitions or another pinned file is needed.
         b.files.erase(b.files.begin(), b.files.end() - 1);
       },
       "combat candidate envelope"},
      {"definitions are judged before the other pins",
       [](pack::Pack& b) {
         // The definitions keep a matching pin but break a rule, while the next two files no
         // longer match theirs. Getting the mechanics text proves that the rules run before the
         // other pins are verified.
         ASSERT_TRUE(pack::replace_in_file(b, "melee/definitions.json", "\"wolf_hp\":264", "\"wolf_hp\":0"));
         pack::put_file(b, "melee/sword_held.bin", "changed");
         pack::put_file(b, "workday-era.json", "changed");
       },
       "melee mechanics bounds"},
      {"definitions that fail their pin",
       [](pack::Pack& b) { pack::put_file(b, "melee/definitions.json", pack::melee_definitions(1)); },
       "asset length"},
      {"a predecessor that fails its pin",
       [](pack::Pack& b) { pack::put_file(b, "workday-era.json", "changed"); }, "asset length"},
      {"the wolf's motion is verified before the predecessor is loaded",
       [](pack::Pack& b) {
         // The new bytes have the length that the pin names, so the length check passes and the
         // hash refuses them. The broken `content.json` would give "asset length" if the chain
         // below were loaded first.
         pack::put_file(b, "melee/wolf_motion.bin", pack::model_bytes(1, 384));
         pack::put_file(b, "content.json", "changed");
       },
       "asset hash"},
      {"the chain below is loaded last",
       [](pack::Pack& b) { pack::put_file(b, "content.json", "changed"); }, "asset length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row builds its own pack, since the edits change files in place.
    pack::Pack built = pack::reference_workday_pack();
    pack::add_melee_era(built);
    c.edit(built);
    EXPECT_EQ(walk(built), c.text);
  }
}

// The reference chain, or one whose only equipment catalogue holds one item (the workday offer
// then prices its goods by that count). A catalogue of more than two items cannot be admitted:
// the compiled-in goods registry holds two equipment goods.
pack::Pack chain_with_catalogue(std::size_t items) {
  // Any count other than 2 gives the chain with one item.
  if (items == 2) return pack::reference_workday_pack();
  pack::Pack built = pack::smallest_pack();
  const std::string bracers = pack::equipment_item(built, "bracers", "Painted leather bracers");
  // The workday era retains the catalogue at the reference path.
  pack::add_equipment_era(built, "equipment-1.json", "equipment-definitions-2.json",
                          pack::equipment_definitions({bracers}, "[{\"grant_id\":1,\"definition\":\"bracers\"}]"));
  pack::add_workday_era(built);
  // With one equipment item fewer, the definition numbers in the offer move down by one: the price
  // from 2 to 1 and the goods from 3 to 2.
  EXPECT_TRUE(pack::replace_in_file(built, "workday-offers.json",
                                    "\"price_definition\":2,\"price_quantity\":1,\"goods_definition\":3",
                                    "\"price_definition\":1,\"price_quantity\":1,\"goods_definition\":2"));
  return built;
}

// The melee era is always placed on top here, and what varies is the chain beneath it. A second
// melee era and a short catalogue share one message, because the step tests both in the same
// condition.
TEST(MeleeEra, OrderRules) {
  struct Case {
    std::string name;
    std::function<pack::Pack()> build;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"above the workday era", [] { return chain_with_catalogue(2); }, "admitted"},
      {"above an equipment era",
       [] {
         pack::Pack built = pack::smallest_pack();
         pack::add_reference_equipment_eras(built);
         return built;
       },
       "melee requires workday"},
      {"a second melee era",
       [] {
         pack::Pack built = chain_with_catalogue(2);
         pack::add_melee_era(built);
         return built;
       },
       "melee source definition/profile"},
      {"a catalogue of one item", [] { return chain_with_catalogue(1); }, "melee source definition/profile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pack::Pack built = c.build();
    // The file name differs from the default one, so a melee era already in the pack is kept and
    // becomes the predecessor.
    pack::add_melee_era(built, "melee-era-top.json");
    EXPECT_EQ(walk(built), c.text);
  }
}

TEST(MeleeEra, ArrayFormReadByTheStep) {
  TempDir dir;
  pack::Pack built = pack::reference_workday_pack();
  pack::add_melee_era(built);
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  const json::Value object = *json::parse_value(pack::find_file(built, built.root)->bytes);
  std::string document = "[";
  // The elements must follow the field list of Era, because an array is read by position.
  for (const char* name : {"schema", "predecessor", "definitions", "sword_held", "sword_world", "heavy_motion",
                           "wolf_model", "wolf_motion", "qualification_only", "physical_contact_passed",
                           "native_adoption", "seed"}) {
    if (document.size() > 1) document += ',';
    json::append_value(document, *object.find(name));
  }
  document += "]";
  // The step reads the document from its argument and uses the path only to find the directory of
  // the pinned files.
  EXPECT_EQ(outcome(check_melee_era(dir / "era.json", to_bytes(document), 0, false)), "admitted");
  // A bare file name has an empty parent path, which cannot be resolved to a directory.
  EXPECT_EQ(outcome(check_melee_era("era.json", to_bytes(document), 0, false)), "melee parent");
  // The dispatcher never hands this step another schema; a direct call is refused.
  document.replace(document.find("melee-era/1"), 11, "melee-era/2");
  // The replacement is as long as the 11 characters it covers, so the array stays well formed and
  // only the schema is wrong.
  EXPECT_EQ(outcome(check_melee_era(dir / "era.json", to_bytes(document), 0, false)),
            "combat candidate envelope");
}

}  // namespace
}  // namespace kq::content::melee
