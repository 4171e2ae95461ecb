/*
 * Tests the appearance rules and the JSON reading of the record. The valid starting point is taken
 * from a generated pack, and each rule case changes it in one respect before checking it.
 */
#include "kq/content/resupply/actor_appearance.h"

#include <gtest/gtest.h>

#include <functional>

#include "tools/content-pack/resupply_pack.h"

namespace kq::content::resupply {
namespace {

namespace pack = kq::content_pack;

// Builds a pack era by era, each on top of the one before, and returns the appearance file that
// the resupply era adds.
std::string reference_text() {
  pack::Pack built = pack::smallest_pack();
  pack::add_reference_equipment_eras(built);
  pack::add_workday_era(built);
  pack::add_resupply_era(built);
  return pack::find_file(built, "orla-appearance.json")->bytes;
}

std::string outcome(const Status& status) { return status ? "accepted" : status.error().text(); }

TEST(ActorAppearance, Rules) {
  const std::string bound = "Orla appearance identity/module bound";
  struct Case {
    std::string name;
    std::function<void(Appearance&)> change;
    std::string text;
  };
  // The actor cases cover both ways a roster lookup can fail: a row with the wrong body and no row
  // at all.
  const std::vector<Case> cases = {
      {"reference", [](Appearance&) {}, "accepted"},
      {"schema", [](Appearance& a) { a.schema = "velquor.v4.expedition-appearance/1"; }, bound},
      {"a staff unit with a routine whose body is not orla", [](Appearance& a) { a.actor = 3; }, bound},
      {"a hare", [](Appearance& a) { a.actor = 6; }, bound},
      {"no roster row", [](Appearance& a) { a.actor = 99; }, bound},
      {"fit", [](Appearance& a) { a.fit = "male_adult_thin"; }, bound},
      {"joints", [](Appearance& a) { a.joints = 53; }, bound},
      {"eleven modules", [](Appearance& a) { a.modules.push_back(a.modules[0]); }, bound},
      {"nine modules", [](Appearance& a) { a.modules.pop_back(); }, bound},
      {"two modules of one digest at other paths",
       [](Appearance& a) {
         // The path is changed as well, to show that modules are told apart by digest and not by
         // file name.
         a.modules[9].sha256 = a.modules[0].sha256;
         a.modules[9].path = "elsewhere.bin";
       },
       bound},
      {"motion is not compared", [](Appearance& a) { a.motion.sha256 = "x"; }, "accepted"},
  };
  for (const auto& c : cases) {
    // Parsed afresh for each case, so changes do not add up.
    Appearance appearance = json::read<Appearance>(reference_text()).value();
    c.change(appearance);
    EXPECT_EQ(outcome(check_actor_appearance(appearance)), c.text) << c.name;
  }
}

TEST(ActorAppearance, Reading) {
  const Appearance object = json::read<Appearance>(reference_text()).value();
  // The same record as a positional array; the empty module list is fine here because reading does
  // not apply the appearance rules.
  const std::string array = "[\"velquor.v4.actor-appearance/1\",7,\"female_adult_thin\",54,[]," +
                            json::write_canonical(object.motion) + "]";
  const auto read = json::read<Appearance>(array);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->actor, 7u);
  EXPECT_TRUE(read->modules.empty());

  struct Case {
    std::string text;
    std::string contains;
  };
  // The second case swaps the closing bracket for ",1]", which makes a seventh element. A negative
  // actor has the right type but a bad value, while 54.0 is already the wrong type for an integer.
  const std::vector<Case> cases = {
      {"[\"s\",7,\"f\",54,[]]", "struct Appearance with 6 elements"},
      {array.substr(0, array.size() - 1) + ",1]", "trailing characters"},
      {"{\"schema\":\"s\",\"label\":1}", "unknown field `label`"},
      {"{\"actor\":-8}", "invalid value"},
      {"{\"joints\":54.0}", "invalid type"},
      {"7", "struct Appearance"},
  };
  for (const auto& c : cases) {
    const auto bad = json::read<Appearance>(c.text);
    ASSERT_FALSE(bad) << c.text;
    EXPECT_NE(bad.error().text().find(c.contains), std::string::npos) << c.text << ": " << bad.error().text();
  }
  // The largest unsigned 64-bit number is still a readable actor; whether it is on the roster is a
  // question for the check.
  EXPECT_TRUE(json::read<Appearance>("[\"s\",18446744073709551615,\"f\",54,[]," +
                                     json::write_canonical(object.motion) + "]"));
}

}  // namespace
}  // namespace kq::content::resupply
