/*
 * Exercises the definitions checker, the strict JSON reader and the canonical writers on documents
 * built in memory. A table of small edits, each applied to a fresh valid document, fixes the
 * limits, the error texts and, through documents with two faults, which check reports first. The
 * other tests hold that the object and array forms read to equal values, and that input laid out
 * in different ways serializes to one text.
 */
#include "kq/content/equipment/equipment_definitions.h"

#include <gtest/gtest.h>

#include <functional>

namespace kq::content::equipment {
namespace {

// Sixty-four lower-case hex digits, the text length of a SHA-256 digest, so a pin passes the form
// check. It is not computed from any payload.
const std::string kDigest(64, 'a');

ItemDef item(std::string id) {
  ItemDef item;
  item.id = std::move(id);
  item.label = "Label";
  item.slot = "wrists";
  item.fit = "male_adult_thin";
  item.hand_usage = "none";
  item.animation_family = "body";
  item.worn = {"gear/worn.bin", kDigest, 512};
  item.world = {"gear/world.bin", kDigest, 256};
  return item;
}

// The baseline each table case edits: one item, and one grant that names it. It has to pass
// unedited, which the first case holds; otherwise an edited case could fail for a reason other
// than its edit.
Definitions definitions() {
  Definitions d;
  d.schema = std::string(kDefinitionsSchema);
  d.pack_capacity = 8;
  d.grants = {{1, "bracers"}};
  d.items = {item("bracers")};
  return d;
}

// A passing status becomes the empty string, so a case whose error is "" expects acceptance and
// one string comparison covers both outcomes.
std::string check(const Definitions& d) {
  const Status status = check_equipment_definitions(d);
  return status ? "" : status.error().text();
}

TEST(EquipmentDefinitions, Rules) {
  struct Case {
    std::string name;
    std::function<void(Definitions&)> edit;
    std::string error;
  };
  constexpr auto kReservation = "equipment definition reservation";
  constexpr auto kRow = "equipment row differs from the goods registry";
  constexpr auto kSemantics = "unsupported item semantics";
  constexpr auto kGear = "gear payload identity/bound";
  constexpr auto kGrant = "grant identity/definition";
  const std::vector<Case> cases = {
      {"bracers alone", [](Definitions&) {}, ""},
      {"bracers and wrist cuffs", [](Definitions& d) { d.items.push_back(item("wrist_cuffs")); }, ""},
      {"wrong schema", [](Definitions& d) { d.schema = "velquor.v4.equipment-definitions/2"; },
       kReservation},
      {"capacity 0", [](Definitions& d) { d.pack_capacity = 0; }, kReservation},
      {"capacity 1", [](Definitions& d) { d.pack_capacity = 1; }, ""},
      {"capacity 32", [](Definitions& d) { d.pack_capacity = 32; }, ""},
      {"capacity 33", [](Definitions& d) { d.pack_capacity = 33; }, kReservation},
      {"no items", [](Definitions& d) { d.items.clear(); }, kReservation},
      {"wrist cuffs first", [](Definitions& d) { d.items = {item("wrist_cuffs")}; }, kRow},
      {"a third item, a pack good", [](Definitions& d) {
         // The first two rows are the pair accepted above, so the refusal has to come from the
         // third.
         d.items = {item("bracers"), item("wrist_cuffs"), item("item.coin")};
       }, kRow},
      {"label with a tab", [](Definitions& d) { d.items[0].label = "a\tb"; }, kSemantics},
      {"label of 48 bytes", [](Definitions& d) { d.items[0].label = std::string(48, '~'); }, ""},
      {"label of 49 bytes", [](Definitions& d) { d.items[0].label = std::string(49, 'x'); },
       kSemantics},
      {"empty label", [](Definitions& d) { d.items[0].label = ""; }, kSemantics},
      {"other slot", [](Definitions& d) { d.items[0].slot = "hands"; }, kSemantics},
      {"other fit", [](Definitions& d) { d.items[0].fit = "female_adult"; }, kSemantics},
      {"a hand used", [](Definitions& d) { d.items[0].hand_usage = "left"; }, kSemantics},
      {"other animation", [](Definitions& d) { d.items[0].animation_family = "item"; }, kSemantics},
      {"a hidden region", [](Definitions& d) { d.items[0].hides_body_regions = {"forearm"}; },
       kSemantics},
      {"a stat", [](Definitions& d) { d.items[0].stats = {{"armour", 1}}; }, kSemantics},
      {"worn of 4194304 bytes", [](Definitions& d) { d.items[0].worn.bytes = 4194304; }, ""},
      {"worn of 4194305 bytes", [](Definitions& d) { d.items[0].worn.bytes = 4194305; }, kGear},
      {"world of 4194305 bytes", [](Definitions& d) { d.items[0].world.bytes = 4194305; }, kGear},
      {"upper-case worn digest", [](Definitions& d) { d.items[0].worn.sha256[5] = 'A'; }, kGear},
      {"worn digest of 63 characters", [](Definitions& d) { d.items[0].worn.sha256.pop_back(); },
       "identity length"},
      {"worn before world", [](Definitions& d) {
         // A digest of the wrong length and one with an upper-case digit give different texts, so
         // getting the length error shows that the worn pin is looked at before the world pin.
         d.items[0].worn.sha256.pop_back();
         d.items[0].world.sha256[0] = 'A';
       }, "identity length"},
      {"items before grants", [](Definitions& d) {
         // Either fault is refused when it stands alone. The semantics text winning over "grant
         // bound" shows that items are checked before grants.
         d.items[0].label.clear();
         d.grants.clear();
       }, kSemantics},
      {"no grant", [](Definitions& d) { d.grants.clear(); }, "grant bound"},
      {"16 grants", [](Definitions& d) {
         d.grants.clear();
         // Several grants may name the same item as long as their ids differ. The ids start at 1
         // because 0 is refused.
         for (std::uint64_t i = 1; i <= 16; ++i) d.grants.push_back({i, "bracers"});
       }, ""},
      {"17 grants", [](Definitions& d) {
         d.grants.clear();
         // All ids are distinct and non-zero and the item exists, so the count alone is out of
         // range.
         for (std::uint64_t i = 1; i <= 17; ++i) d.grants.push_back({i, "bracers"});
       }, "grant bound"},
      {"grant id 0", [](Definitions& d) { d.grants[0].grant_id = 0; }, kGrant},
      {"repeated grant id", [](Definitions& d) { d.grants.push_back({1, "bracers"}); }, kGrant},
      {"grant of no item", [](Definitions& d) { d.grants[0].definition = "wrist_cuffs"; }, kGrant},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so that no edit carries over into the next one.
    Definitions d = definitions();
    c.edit(d);
    EXPECT_EQ(check(d), c.error) << c.name;
  }
}

TEST(EquipmentDefinitions, ReaderIsStrict) {
  const std::string pin = R"({"path":"w","sha256":")" + kDigest + R"(","bytes":1})";
  const std::string fields = R"("id":"bracers","label":"L","slot":"wrists","fit":"male_adult_thin",)"
                             R"("hand_usage":"none","animation_family":"body",)"
                             R"("hides_body_regions":[],"stats":{},"worn":)" + pin +
                             ",\"world\":" + pin;
  // The item text brings its own braces or brackets, so the same wrapper serves the object form
  // and the array form.
  auto document = [](const std::string& item) {
    return R"({"schema":"velquor.v4.equipment-definitions/1","pack_capacity":8,)"
           R"("grants":[[1,"bracers"]],"items":[)" + item + "]}";
  };
  const auto object = read_equipment_definitions(document("{" + fields + "}"));
  ASSERT_TRUE(object) << object.error().text();
  // In the array form the values stand in the order of the declared fields and carry no names. The
  // two pins stay objects inside it, so one document can mix the forms at different levels.
  const auto array = read_equipment_definitions(document(
      R"(["bracers","L","wrists","male_adult_thin","none","body",[],{},)" + pin + "," + pin + "]"));
  ASSERT_TRUE(array) << array.error().text();
  EXPECT_EQ(*object, *array);

  const auto extra = read_equipment_definitions(document("{" + fields + R"(,"colour":1})"));
  ASSERT_FALSE(extra);
  EXPECT_NE(extra.error().text().find("colour"), std::string::npos) << extra.error().text();
  // The second "slot" has the same value as the first, so it is the repetition itself that is
  // refused, not a conflict between values.
  const auto repeated = read_equipment_definitions(document("{" + fields + R"(,"slot":"wrists"})"));
  ASSERT_FALSE(repeated);
  EXPECT_NE(repeated.error().text().find("duplicate"), std::string::npos);
  // 65536 is one more than an unsigned 16-bit integer can hold, and the read itself fails. The
  // schema "s" is not the cause: CanonicalTexts reads it without complaint, since the rules on
  // schema and capacity 1 to 32 belong to the checker.
  const auto capacity = read_equipment_definitions(
      R"({"schema":"s","pack_capacity":65536,"grants":[],"items":[]})");
  EXPECT_FALSE(capacity);
}

TEST(EquipmentDefinitions, CanonicalTexts) {
  ItemDef a = item("bracers");
  // The full text is compared because the era step decides whether an item changed by comparing
  // this very text. A field left out of it could change unnoticed between two catalogues.
  EXPECT_EQ(item_def_json(a),
            R"({"id":"bracers","label":"Label","slot":"wrists","fit":"male_adult_thin",)"
            R"("hand_usage":"none","animation_family":"body","hides_body_regions":[],"stats":{},)"
            R"("worn":{"path":"gear/worn.bin","sha256":")" + kDigest + R"(","bytes":512},)"
            R"("world":{"path":"gear/world.bin","sha256":")" + kDigest + R"(","bytes":256}})");
  // Given as z then a, written as a then z: the key order decides the text, not the order of
  // insertion, so equal stats give equal JSON.
  a.stats = {{"z", -5}, {"a", 7}};
  EXPECT_NE(item_def_json(a).find(R"("stats":{"a":7,"z":-5})"), std::string::npos);
  // The id is the largest unsigned 64-bit value and must come out digit for digit; a detour
  // through a double would round it. The quote is escaped with a backslash, the control byte 1 as
  // a four-digit unicode escape.
  EXPECT_EQ(serialize_grant({18446744073709551615u, "q\"\x01"}),
            R"({"grant_id":18446744073709551615,"definition":"q\"\u0001"})");

  // Members out of order, extra white space and a grant in object form, against the declared order
  // and an array grant in the compact text. Both have to serialize alike.
  const auto pretty = read_equipment_definitions(
      "{ \"items\": [], \"grants\" : [ {\"definition\":\"x\", \"grant_id\":2} ],\n"
      "  \"pack_capacity\": 3, \"schema\": \"s\" }");
  const auto compact =
      read_equipment_definitions(R"({"schema":"s","pack_capacity":3,"grants":[[2,"x"]],"items":[]})");
  ASSERT_TRUE(pretty && compact);
  EXPECT_EQ(definitions_json(*pretty), definitions_json(*compact));
  EXPECT_EQ(definitions_json(*compact),
            R"({"schema":"s","pack_capacity":3,"grants":[{"grant_id":2,"definition":"x"}],"items":[]})");
}

}  // namespace
}  // namespace kq::content::equipment
