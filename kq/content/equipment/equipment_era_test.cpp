/*
 * Builds small content packs, breaks or extends them, and runs the equipment era step through the
 * closure check, the era dispatcher or a direct call. Results are mostly compared as text, either
 * "admitted" or the error message. Several cases carry two faults at once to fix which check
 * reports first, and the order matters: an era's own pins and definitions come before its
 * predecessor chain, and the comparison with the older catalogue comes last.
 */
#include "kq/content/equipment/equipment_era.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "kq/base/hex.h"
#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/content_pack.h"

namespace kq::content::equipment {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using content::testing::admit_closure;
using content::testing::outcome;

// Grant rows as bare JSON objects, so that the cases can join them into arrays, leave one out or
// swap them.
const std::string kBracersGrant = R"({"grant_id":1,"definition":"bracers"})";
const std::string kCuffsGrant = R"({"grant_id":2,"definition":"wrist_cuffs"})";

// The smallest pack with a first equipment era of bracers; `second` (when given) builds the
// definitions of a second era above it.
pack::Pack two_eras(std::function<std::string(pack::Pack&, const std::string& bracers)> second) {
  pack::Pack built = pack::smallest_pack();
  const std::string bracers = pack::equipment_item(built, "bracers", "Painted leather bracers");
  pack::add_equipment_era(built, "equipment-1.json", "equipment/definitions-1.json",
                          pack::equipment_definitions({bracers}, "[" + kBracersGrant + "]"));
  // `second` gets the first era's bracers text, so a case can repeat it exactly or alter one part.
  // It runs while the arguments are evaluated, so whatever it adds to the pack is there before the
  // second era is.
  pack::add_equipment_era(built, "equipment-2.json", "equipment/definitions-2.json",
                          second(built, bracers));
  return built;
}

// Replaces the first occurrence only. When `from` is absent the expectation fails and replace()
// then throws for the out-of-range position, so a case cannot go on with unedited text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(EquipmentEra, ReferenceErasAreAdmittedInChainOrder) {
  TempDir dir;
  pack::Pack built = pack::smallest_pack();
  // Taken before the eras are added, while the pack is still the bare root content. The eras above
  // must leave this value alone as root_identity.
  const std::string root_identity = pack::pack_identity(built);
  pack::add_reference_equipment_eras(built);
  ASSERT_TRUE(pack::write_pack(dir.path(), built));

  const auto first = check_content_closure(dir / "equipment-1.json");
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_EQ(first->equipment_catalogues.size(), 1u);
  // The identity is the digest of the era document's own bytes, not of the definitions document it
  // pins.
  EXPECT_EQ(hex_lower(first->current_identity),
            hex_lower(sha256_digest(as_bytes(pack::find_file(built, "equipment-1.json")->bytes))));
  EXPECT_EQ(hex_lower(first->root_identity), root_identity);

  // The pack's root is now the newest era. Loading it goes down through the first one, so both
  // catalogues are in the set, the oldest at the front.
  const auto set = check_content_closure(dir / built.root);
  ASSERT_TRUE(set) << set.error().text();
  ASSERT_EQ(set->equipment_catalogues.size(), 2u);
  EXPECT_EQ(hex_lower(set->current_identity), pack::pack_identity(built));
  const EquipmentCatalogue& newest = set->equipment_catalogues.back();
  ASSERT_EQ(newest.definitions.items.size(), 2u);
  EXPECT_EQ(newest.definitions.items[1].id, "wrist_cuffs");
  EXPECT_EQ(newest.predecessor_digest, set->equipment_catalogues.front().document_digest);
  // The step stores the canonical parent, so the temporary directory has to be made canonical as
  // well; its plain path may run through a symbolic link.
  EXPECT_EQ(newest.pack_root, std::filesystem::canonical(dir.path()));
  EXPECT_FALSE(set->workday.has_value());
}

TEST(EquipmentEra, SecondCatalogueOnlyAdds) {
  struct Case {
    std::string name;
    std::function<std::string(pack::Pack&, const std::string&)> second;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"the same catalogue",
       [](pack::Pack&, const std::string& b) {
         // Adding nothing is allowed: equal counts and equal rows pass.
         return pack::equipment_definitions({b}, "[" + kBracersGrant + "]");
       },
       "admitted"},
      {"a changed label",
       [](pack::Pack&, const std::string& b) {
         return pack::equipment_definitions({replaced(b, "Painted leather", "Plain")},
                                            "[" + kBracersGrant + "]");
       },
       "changed existing definition"},
      {"a changed worn pin",
       [](pack::Pack& p, const std::string& b) {
         // The other item is made in the same pack so that the borrowed pin matches a real
         // payload. The era's own file checks then pass and only the comparison with the first
         // catalogue can refuse it.
         const std::string other = pack::equipment_item(p, "wrist_cuffs", "x");
         const auto worn = [](const std::string& item) {
           // Cuts out the worn member up to and including the brace that closes its pin. With the
           // member at 200 and the closing "}," at 330 the length is 330 + 1 - 200 = 131, which
           // keeps the brace and drops the comma.
           const auto from = item.find("\"worn\":");
           return item.substr(from, item.find("},", from) + 1 - from);
         };
         return pack::equipment_definitions({replaced(b, worn(b), worn(other))},
                                            "[" + kBracersGrant + "]");
       },
       "changed existing definition"},
      {"a changed grant id",
       [](pack::Pack&, const std::string& b) {
         // Id 3 is non-zero, unique and names an existing item, so the definitions pass on their
         // own and the row comparison is what fails.
         return pack::equipment_definitions({b}, R"([{"grant_id":3,"definition":"bracers"}])");
       },
       "changed existing grant"},
      {"grants are compared before items",
       [](pack::Pack&, const std::string& b) {
         // Both the label and the grant id differ from the first era; the grant text is the one
         // reported.
         return pack::equipment_definitions({replaced(b, "Painted leather", "Plain")},
                                            R"([{"grant_id":3,"definition":"bracers"}])");
       },
       "changed existing grant"},
      {"another capacity",
       [](pack::Pack&, const std::string& b) {
         // 9 is within the accepted 1 to 32, and grants and items are untouched, so the refusal
         // comes from the capacity having to stay equal.
         return pack::equipment_definitions({b}, "[" + kBracersGrant + "]", 9);
       },
       "nonadditive catalogue"},
      {"an added item and grant after the retained ones",
       [](pack::Pack& p, const std::string& b) {
         return pack::equipment_definitions({b, pack::equipment_item(p, "wrist_cuffs", "Cuffs")},
                                            "[" + kBracersGrant + "," + kCuffsGrant + "]");
       },
       "admitted"},
      {"an added grant before the retained one",
       [](pack::Pack& p, const std::string& b) {
         // Nothing was removed, but rows are compared by position: index 0 now holds grant 2 where
         // the first era has grant 1.
         return pack::equipment_definitions({b, pack::equipment_item(p, "wrist_cuffs", "Cuffs")},
                                            "[" + kCuffsGrant + "," + kBracersGrant + "]");
       },
       "changed existing grant"},
      {"a definitions document the check refuses",
       [](pack::Pack&, const std::string& b) {
         // An empty grant list is also shorter than the first era's, yet the definitions check
         // runs before the comparison, so its text is reported instead of "nonadditive catalogue".
         return pack::equipment_definitions({b}, "[]");
       },
       "grant bound"},
  };
  for (const auto& c : cases) {
    const pack::Pack built = two_eras(c.second);
    EXPECT_EQ(outcome(admit_closure(built)), c.text) << c.name;
  }
}

TEST(EquipmentEra, FewerGrantsOrItemsThanTheNewestAreNotAdditive) {
  // One pass drops a grant alone, the other an item together with its grant. Dropping the cuffs
  // but keeping their grant would fail the definitions' own check and never reach the comparison.
  for (const bool fewer_items : {false, true}) {
    pack::Pack built = pack::smallest_pack();
    const std::string b = pack::equipment_item(built, "bracers", "Bracers");
    const std::string c = pack::equipment_item(built, "wrist_cuffs", "Cuffs");
    pack::add_equipment_era(built, "e1.json", "d1.json",
                            pack::equipment_definitions({b, c}, "[" + kBracersGrant + "," +
                                                                    kCuffsGrant + "]"));
    pack::add_equipment_era(
        built, "e2.json", "d2.json",
        fewer_items ? pack::equipment_definitions({b}, "[" + kBracersGrant + "]")
                    : pack::equipment_definitions({b, c}, "[" + kBracersGrant + "]"));
    EXPECT_EQ(outcome(admit_closure(built)), "nonadditive catalogue");
  }
}

// The era document at the root of a pack whose definitions and gear exist, written by hand.
struct EraCase {
  std::string name;
  std::function<std::string(const pack::Pack&, const std::string& predecessor,
                            const std::string& equipment)>
      era;
  // Searched for within the outcome rather than compared whole, so it may be just part of the
  // message.
  std::string text;
};

TEST(EquipmentEra, EraDocumentAndItsPins) {
  const std::vector<EraCase> cases = {
      {"definitions pin over 65536 bytes",
       [](const pack::Pack&, const std::string& p, const std::string&) {
         // One byte over the bound, with a file that does not exist: the refusal must rest on the
         // declared size, before any attempt to read.
         return R"({"schema":"velquor.v4.equipment-era/1","predecessor":)" + p +
                R"(,"equipment":{"path":"missing.json","sha256":")" + std::string(64, '0') +
                R"(","bytes":65537}})";
       },
       "equipment era/reservation"},
      {"upper-case predecessor digest",
       [](const pack::Pack&, const std::string& p, const std::string&) {
         // Upper-cases the whole pin and then restores the key names and the path, which leaves
         // only the digest's letters changed. It would still denote the same bytes, yet it is
         // refused as a mismatch.
         std::string upper = p;
         for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         upper = replaced(upper, "\"PATH\":\"CONTENT.JSON\"", "\"path\":\"content.json\"");
         upper = replaced(upper, "\"SHA256\"", "\"sha256\"");
         upper = replaced(upper, "\"BYTES\"", "\"bytes\"");
         // The definitions file is missing too, so "asset hash" also shows that the predecessor's
         // pin is verified before the definitions are looked for.
         return R"({"schema":"velquor.v4.equipment-era/1","predecessor":)" + upper +
                R"(,"equipment":{"path":"missing.json","sha256":")" + std::string(64, '0') +
                R"(","bytes":5}})";
       },
       "asset hash"},
      {"undeclared key",
       [](const pack::Pack&, const std::string& p, const std::string& e) {
         return R"({"schema":"velquor.v4.equipment-era/1","predecessor":)" + p +
                R"(,"equipment":)" + e + R"(,"note":1})";
       },
       "unknown field `note`, expected one of `schema`, `predecessor`, `equipment`"},
  };
  for (const auto& c : cases) {
    pack::Pack built = pack::smallest_pack();
    // Pins the pack's present root, so it has to be taken before built.root is switched to the new
    // era document.
    const std::string predecessor = pack::pin_json(*pack::find_file(built, built.root));
    const std::string item = pack::equipment_item(built, "bracers", "Bracers");
    const pack::PackFile definitions{"defs.json",
                                     pack::equipment_definitions({item}, "[" + kBracersGrant + "]")};
    built.files.insert(built.files.end() - 1, definitions);
    built.files.push_back({"era.json", c.era(built, predecessor, pack::pin_json(definitions))});
    built.root = "era.json";
    const std::string got = outcome(admit_closure(built));
    EXPECT_NE(got.find(c.text), std::string::npos) << c.name << ": " << got;
  }
}

TEST(EquipmentEra, ItsOwnFilesAreCheckedBeforeThePredecessorIsLoaded) {
  TempDir dir;
  pack::Pack built = pack::smallest_pack();
  pack::add_reference_equipment_eras(built);
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  // A broken gear file of the newest era is found before its predecessor, which is broken too.
  std::ofstream(dir / "gear/wrist_cuffs.world.bin", std::ios::binary | std::ios::trunc)
      << std::string(256, 'x');
  // One trailing space changes the file's length and hash while its JSON still parses, so only the
  // pin can notice.
  std::ofstream(dir / "equipment/definitions-1.json", std::ios::binary | std::ios::app) << " ";
  EXPECT_EQ(outcome(check_content_closure(dir / built.root)), "asset hash");
  // The predecessor chain is then loaded one level deeper, under the dispatcher's depth bound.
  pack::Pack fresh = pack::smallest_pack();
  pack::add_reference_equipment_eras(fresh);
  TempDir other;
  ASSERT_TRUE(pack::write_pack(other.path(), fresh));
  // Starting at the bound leaves no room for the levels below this era.
  EXPECT_EQ(outcome(check_content_era(other / fresh.root, kMaxEraDepth, false)),
            "content era depth");
  // The top era runs at the bound minus 2, the first equipment era at minus 1 and the root content
  // at the bound itself, which is still allowed.
  EXPECT_EQ(outcome(check_content_era(other / fresh.root, kMaxEraDepth - 2, false)), "admitted");
}

TEST(EquipmentEra, DefinitionsOfExactlyTheBoundAreRead) {
  for (const std::size_t size : {65536u, 65537u}) {
    pack::Pack built = pack::smallest_pack();
    std::string definitions = pack::equipment_definitions(
        {pack::equipment_item(built, "bracers", "Bracers")}, "[" + kBracersGrant + "]");
    // Trailing spaces bring the document to the wanted size without changing what it says, so the
    // two runs differ only in the declared length.
    definitions.resize(size, ' ');
    pack::add_equipment_era(built, "era.json", "defs.json", definitions);
    EXPECT_EQ(outcome(admit_closure(built)),
              size == 65536 ? "admitted" : "equipment era/reservation");
  }
}

// The dispatcher selects a step by the `schema` member of an object; the step itself also reads
// the array form.
TEST(EquipmentEra, ArrayFormOfTheEraDocument) {
  TempDir dir;
  pack::Pack built = pack::smallest_pack();
  pack::add_reference_equipment_eras(built);
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  const std::string predecessor = pack::pin_json(*pack::find_file(built, "equipment-1.json"));
  const std::string equipment = pack::pin_json(*pack::find_file(built, "equipment-definitions-2.json"));
  // The step uses the path only to find the pack's directory, so the text given here is read in
  // place of the file that stands at that path.
  const auto call = [&](const std::string& text) {
    return outcome(check_catalogue_changes(dir / built.root, Bytes(text.begin(), text.end()), 0,
                                           false));
  };
  // The elements follow the order of the field list declared for Era: schema, predecessor,
  // equipment.
  EXPECT_EQ(call(R"(["velquor.v4.equipment-era/1",)" + predecessor + "," + equipment + "]"),
            "admitted");
  EXPECT_NE(call(R"(["velquor.v4.equipment-era/1",)" + predecessor + "]")
                .find("invalid length 2, expected struct Era with 3 elements"),
            std::string::npos);
  // A surplus element must be refused as well; the wording of that error is left open.
  EXPECT_NE(call(R"(["velquor.v4.equipment-era/1",)" + predecessor + "," + equipment + ",1]"),
            "admitted");
}

TEST(EquipmentEra, DirectCallChecksTheSchemaAndTheParent) {
  TempDir dir;
  pack::Pack built = pack::smallest_pack();
  pack::add_reference_equipment_eras(built);
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  std::string era = pack::find_file(built, built.root)->bytes;
  // The dispatcher selects a step by the schema, so another schema value can reach this one only
  // through a direct call.
  era = replaced(era, "equipment-era/1", "equipment-era/2");
  const Bytes bytes(era.begin(), era.end());
  EXPECT_EQ(outcome(check_catalogue_changes(dir / built.root, bytes, 0, false)),
            "equipment era/reservation");
  // A bare file name has no directory part to resolve. The bytes still carry the wrong schema, so
  // this text also shows that the parent is resolved before the schema is checked.
  EXPECT_EQ(outcome(check_catalogue_changes("era.json", bytes, 0, false)), "era parent");
}

}  // namespace
}  // namespace kq::content::equipment
