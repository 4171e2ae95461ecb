/*
 * Runs the halving check on the record made by the content pack, first as it is and then with
 * single changes. A changed record is parsed into a JSON value, altered, written out again and
 * given a fresh pin, so that it passes the byte check and reaches the rule under test. Results are
 * compared as text, "ok" or the exact error, which also fixes the order in which the rules are
 * applied.
 */
#include "kq/content/captain/captain_halving.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kq/content/captain/captain_test_support.h"
#include "kq/content/chain/content_digest.h"
#include "tools/content-pack/captain_pack.h"

namespace kq::content::captain {
namespace {

namespace pack = kq::content_pack;
using namespace testing;

// Gives each caller an era of its own, so a test can drop the halving art or change a pin without
// touching another test.
Era halving_era() {
  auto era = read_captain_era_value(reference_selection(true));
  EXPECT_TRUE(era) << era.error().text();
  return *era;
}

// The result is a reference to the pack's own bytes, so a test that alters the record takes a copy
// first.
const std::string& record_text() { return pack::captain_files().halving[0].bytes; }

// Checks `bytes` with the era's record pin made to name them.
Result<HalvingPlan> check_pinned(const std::string& bytes, Era era = halving_era()) {
  // Size and digest are both taken from the given bytes; if either stayed as it was, every altered
  // record would stop at "bytes differ from the era pin". The era is a by-value parameter, so the
  // new pin ends with the call.
  era.halving->record.bytes = bytes.size();
  era.halving->record.sha256 = hex_text(sha256_digest(as_bytes(bytes)));
  return check_captain_halving(bytes, era);
}

// Reads the unaltered record with the era's own pin, which shows that the pack's record and the
// era agree without any pin being remade.
TEST(CaptainHalving, TheBuildersRecordGivesItsPlan) {
  const auto plan = check_captain_halving(record_text(), halving_era());
  ASSERT_TRUE(plan) << plan.error().text();
  EXPECT_EQ(plan->pieces[0].name, "head");
  EXPECT_EQ(plan->pieces[3].name, "armR");
  // Later lines index into the poses, so a wrong count has to end the test here. Index 2 is armL
  // in the plan's order of pieces.
  ASSERT_EQ(plan->pieces[2].poses.size(), 67u);
  EXPECT_EQ(plan->pieces[2].poses[0].translation, (Vector3{0, 1, 0}));
  // The rotation is of unit length, since 0.36 + 0.64 = 1, and it differs from a plain identity,
  // so swapped components would show.
  EXPECT_EQ(plan->pieces[2].poses[1].rotation, (Vector4{0, 0.6f, 0, 0.8f}));
  EXPECT_EQ(plan->clips[1].name, "CaptainHalvedFaint");
  EXPECT_EQ(plan->clips[1].starts_at_tick, 110u);
  EXPECT_EQ(plan->timeline.end, 386u);
  EXPECT_EQ(plan->emitter_joint, "spine");
  // The burst of 6 stays below the 8 cards allowed per moment, as the budget rule requires.
  EXPECT_EQ(plan->burst_count, 6u);
  EXPECT_EQ(plan->burst_speed, 3.5f);
  EXPECT_EQ(plan->fountain_per_second, 40u);
  // About 1.8 from the root when measured horizontally, inside the 2.4 that the check allows.
  EXPECT_EQ(plan->mark_position, (Vector3{1, 0, 1.5f}));
  EXPECT_EQ(plan->mark_size, 0.8f);
  EXPECT_EQ(plan->max_cards_per_moment, 8u);
  EXPECT_EQ(plan->marks, 1u);
  EXPECT_EQ(plan->lights, 1u);
  // The horizontal distance is about 0.71, within the reach of 1.2; the height of 0.25 does not
  // count towards it.
  EXPECT_EQ(plan->final_pelvis, (Vector3{0.5f, 0.25f, 0.5f}));
  EXPECT_EQ(plan->emitter_offset, (Vector3{0, 0.125f, 0}));
  EXPECT_EQ(plan->camera.distance_m, 3.5f);
  // A negative angle is valid, because only distances, heights and times have to be positive.
  EXPECT_EQ(plan->camera.angle_radians, -0.5f);
  EXPECT_EQ(plan->camera.settled_radius_m, 2.5f);
}

TEST(CaptainHalving, BytesAgainstTheEraPin) {
  // Without halving art there is no pin to compare with, so even the correct record gives the one
  // text that lacks the "Halving record: " prefix of the check's own errors.
  Era without = halving_era();
  without.halving.reset();
  EXPECT_EQ(outcome(check_captain_halving(record_text(), without)), "captain era carries no Halving art");
  const std::string differ = "Halving record: bytes differ from the era pin";
  std::string changed = record_text();
  // Overwriting the last byte keeps the length, so the digest has to catch it; dropping the first
  // byte changes the length as well.
  changed.back() = ' ';
  EXPECT_EQ(outcome(check_captain_halving(changed, halving_era())), differ);
  EXPECT_EQ(outcome(check_captain_halving(record_text().substr(1), halving_era())), differ);
  // Over the bound even when the pin names exactly these bytes.
  std::string large = record_text();
  // Spaces go in before the last byte, where JSON ignores them, and bring the total to 131073, one
  // over the bound. The content stays valid, so size is the only ground for refusal.
  large.insert(large.size() - 1, 131073 - large.size(), ' ');
  EXPECT_EQ(outcome(check_pinned(large)), differ);
  // Takes one of the added spaces out again, leaving exactly the bound, which is still accepted.
  large.erase(large.size() - 2, 1);
  EXPECT_EQ(outcome(check_pinned(large)), "ok") << "131072 bytes";
  // The remade pin lets these bytes through to the parser, whose own error text comes back without
  // a prefix.
  EXPECT_EQ(outcome(check_pinned("{\"a\":1,\"a\":2}")), "duplicate fitted JSON key");
}

using Change = std::function<void(json::Value&)>;

// The change is only stored here and runs later on a freshly parsed record. Cases such as the
// seventh tick or the third clip name a member that does not exist yet and count on the assignment
// creating it.
Change set(testing::KeyPath path, json::Value value) {
  return [path, value](json::Value& v) { at(v, path) = value; };
}
// An empty parent path means the top of the record, as in the case that removes `schema`.
Change remove(testing::KeyPath parent, std::string_view key) {
  return [parent, key](json::Value& v) { erase(v, parent, key); };
}
// Returns a reference into the record, so assigning to it changes the flight in place. `i` is the
// tick, and inside the key number 0 is the index, 1 to 3 the translation and 4 to 7 the rotation.
json::Value& flight_key(json::Value& v, std::string_view piece, std::size_t i) {
  return (*at(v, {"pieces", piece, "flight"}).as_array())[i];
}
// The cases rely on the order of the record's steps: 1 is the fountain, 2 is the mark, and the
// mark is last, so removing the last step removes it.
json::Value& step(json::Value& v, std::size_t i) { return (*at(v, {"steps"}).as_array())[i]; }
// Every number is stored as a floating one, even a plain 0 or 1. That suits vectors, which take
// any numeric kind, but would fail where the check asks for an integer.
json::Value numbers(std::initializer_list<double> values) {
  json::Array out;
  for (double x : values) out.push_back(json::Value(x));
  return json::Value(std::move(out));
}

// Each case makes one change, mostly to a single member, and expects one exact text. Values on
// both sides of a limit stand next to each other, such as a height of -0.01 and -0.011, or an
// entry time of 10.0 and 10.5, to fix which side the limit itself belongs to.
TEST(CaptainHalving, RecordRules) {
  // Shared by all wrong values of the identity block and by a missing `produced`. A missing
  // `schema` or `reading.passed` gives its own path instead.
  const std::string identity = "Halving record: schema, fit, identity, scale or production";
  // Covers the windows of the fountain and the mark as well as the budgets. Absent marks are
  // refused but absent lights are fine, and marks written as 1.0 fail because the budget must be
  // an integer.
  const std::string budget = "Halving record: effect budget or windows";
  const std::string camera = "Halving record: camera parameters";
  // One text for every fault inside a single key: wrong index, too low, not of unit length, seven
  // numbers instead of eight, or a number of 10000.
  const std::string key_rule = "Halving record: piece flight key";
  struct Case {
    const char* name;
    Change change;
    std::string expected;
  };
  // The first case changes nothing. It shows that parsing, writing and pinning anew still give
  // "ok", so a failure in a later case comes from its change.
  const std::vector<Case> cases = {
      {"the builder's record", [](json::Value&) {}, "ok"},
      {"another schema", set({"schema"}, json::Value("velquor.painted_captain_halving/1/cut")), identity},
      {"no schema", remove({}, "schema"), "Halving record: schema absent"},
      {"schema a number", set({"schema"}, json::Value(1)), "Halving record: schema text"},
      {"male fit", set({"fit"}, json::Value("male_adult_thin")), identity},
      {"another identity", set({"identity"}, json::Value("Sorrel")), identity},
      {"scale 1 as an integer", set({"scale"}, json::Value(1)), "ok"},
      {"scale 1.5", set({"scale"}, json::Value(1.5)), identity},
      {"scale a text", set({"scale"}, json::Value("1")), "Halving record: scale number"},
      {"not produced", set({"produced"}, json::Value(false)), identity},
      {"produced missing", remove({}, "produced"), identity},
      {"reading not passed", set({"reading", "passed"}, json::Value(false)), identity},
      {"reading.passed missing", remove({"reading"}, "passed"), "Halving record: reading.passed absent"},
      {"a problem", set({"reading", "problems"}, json::Value(json::Array{json::Value("x")})), identity},
      {"no study", remove({"inputs"}, "study"), "Halving record: inputs.study.sha256 absent"},
      {"study a number", set({"inputs", "study", "sha256"}, json::Value(5)), "Halving record: inputs.study.sha256 text"},
      {"another study", set({"inputs", "study", "sha256"}, json::Value(std::string(64, 'b'))),
       "Halving record: study differs from the era's"},
      {"wrong appearance", set({"inputs", "appearance", "bytes"}, json::Value(1)),
       "Halving record: inputs.appearance is not the era's pinned file"},
      {"bytes written as a float", set({"cut", "bytes"}, json::Value(20647.0)), "Halving record: cut is not the era's pinned file"},
      {"wrong armL", set({"pieces", "armL", "glb", "sha256"}, json::Value(std::string(64, 'c'))),
       "Halving record: pieces.armL.glb is not the era's pinned file"},
      {"wrong clips", set({"files", "halving.glb", "sha256"}, json::Value(std::string(64, 'c'))),
       "Halving record: files.halving.glb is not the era's pinned file"},
      {"ticks per second 30", set({"timeline", "ticks_per_second"}, json::Value(30)), "Halving record: timeline differs from D2's"},
      {"a seventh tick", set({"timeline", "ticks", "extra"}, json::Value(5)), "Halving record: timeline differs from D2's"},
      {"pool at 183", set({"timeline", "ticks", "pool"}, json::Value(183)), "Halving record: timeline differs from D2's"},
      {"no ticks", remove({"timeline"}, "ticks"), "Halving record: timeline.ticks absent"},
      {"a third clip", set({"clips", "Extra"}, json::Value(json::Object{})), "Halving record: clip set"},
      {"clip names in the other order",
       set({"clips18_append"}, json::Value(json::Array{json::Value("CaptainHalvedFaint"), json::Value("CaptainHalvedWalk")})),
       "Halving record: clip set"},
      {"walk of 1.9 s", set({"clips", "CaptainHalvedWalk", "seconds"}, json::Value(1.9)), "Halving record: clip timing"},
      {"faint looping", set({"clips", "CaptainHalvedFaint", "loop"}, json::Value(true)), "Halving record: clip timing"},
      {"faint keys as a float", set({"clips", "CaptainHalvedFaint", "keys"}, json::Value(97.0)), "Halving record: clip timing"},
      {"a fifth piece", set({"pieces", "tail"}, json::Value(json::Object{})), "Halving record: piece set"},
      {"arm_l instead of armL",
       [](json::Value& v) {
         // Copied before the erase, since find gives a pointer into the record that the erase
         // would invalidate. The rename keeps the number of pieces at four, and the file pins are
         // checked earlier, so the expected text is about the missing glb and not about the piece
         // set.
         json::Value arm = *v.find("pieces")->find("armL");
         erase(v, {"pieces"}, "armL");
         at(v, {"pieces"}).set("arm_l", arm);
       },
       "Halving record: pieces.armL.glb absent"},
      {"a piece without flight", remove({"pieces", "torso"}, "flight"), "Halving record: piece flight"},
      {"a wrong node", set({"pieces", "torso", "node"}, json::Value("halving.head")), "Halving record: piece flight shape"},
      {"66 flight keys", [](json::Value& v) { at(v, {"pieces", "head", "flight"}).as_array()->pop_back(); },
       "Halving record: piece flight shape"},
      {"a piece without start", remove({"pieces", "armR"}, "start"), "Halving record: start.tick absent"},
      {"rest at tick 65", set({"pieces", "armR", "rest", "tick"}, json::Value(65)), "Halving record: piece flight shape"},
      {"index 3.0 at index 3", [](json::Value& v) { (*flight_key(v, "head", 3).as_array())[0] = json::Value(3.0); }, "ok"},
      {"index 4 at index 3", [](json::Value& v) { (*flight_key(v, "head", 3).as_array())[0] = json::Value(4); }, key_rule},
      {"height -0.01", [](json::Value& v) { (*flight_key(v, "head", 3).as_array())[2] = json::Value(-0.01); }, "ok"},
      {"height -0.011", [](json::Value& v) { (*flight_key(v, "head", 3).as_array())[2] = json::Value(-0.011); }, key_rule},
      {"rotation not unit", [](json::Value& v) { (*flight_key(v, "torso", 5).as_array())[7] = json::Value(0.9); }, key_rule},
      {"a key of seven numbers", [](json::Value& v) { flight_key(v, "torso", 5).as_array()->pop_back(); }, key_rule},
      {"a key number of 10000", [](json::Value& v) { (*flight_key(v, "torso", 5).as_array())[3] = json::Value(10000); }, key_rule},
      {"start translation of two", set({"pieces", "head", "start", "translation"}, numbers({0, 1})),
       "Halving record: start.translation vector"},
      {"start moved", set({"pieces", "head", "start", "translation"}, numbers({0, 1, 0.5})),
       "Halving record: piece start or rest differs from its flight"},
      {"rest turned", set({"pieces", "armL", "rest", "rotation"}, numbers({0, 0.6, 0, 0.8})),
       "Halving record: piece start or rest differs from its flight"},
      {"limit 1.3", set({"reading", "d6", "limit_m"}, json::Value(1.3)), "Halving record: D6: the remainder leaves the anchor's reach"},
      {"pelvis 1.21", set({"reading", "d6", "pelvis_m"}, json::Value(1.21)), "Halving record: D6: the remainder leaves the anchor's reach"},
      {"final pelvis too far", set({"remainder", "final_pelvis", "translation"}, numbers({1.0, 0, 1.0})),
       "Halving record: D6: the remainder leaves the anchor's reach"},
      {"anchor moved", set({"collection_anchor", "position_m"}, numbers({0, 0.5, 0})),
       "Halving record: D6: the claim anchor is not the captain's root"},
      {"camera anchor moved", set({"camera", "anchor_m"}, numbers({0, 0, 0.5})),
       "Halving record: D6: the claim anchor is not the captain's root"},
      {"emitter at the neck", set({"emitter", "joint"}, json::Value("neck")), "Halving record: emitter or held hatchet partition"},
      {"hatchet on armL", set({"gear_partition", "hatchet.held", "piece"}, json::Value("armL")),
       "Halving record: emitter or held hatchet partition"},
      {"steps an object", set({"steps"}, json::Value(json::Object{})), "Halving record: steps"},
      {"no mark", [](json::Value& v) { at(v, {"steps"}).as_array()->pop_back(); }, "Halving record: pool mark"},
      {"no fountain", [](json::Value& v) { step(v, 1) = json::Value(json::Object{}); }, budget},
      {"fountain until 109", [](json::Value& v) { step(v, 1).set("until_tick", json::Value(109)); }, budget},
      {"mark at 181", [](json::Value& v) { step(v, 2).set("tick", json::Value(181)); }, budget},
      {"mark of size 0", [](json::Value& v) { step(v, 2).set("size", json::Value(0)); }, budget},
      {"mark too far", [](json::Value& v) { step(v, 2).set("at_m", numbers({2.0, 0, 1.5})); }, budget},
      {"mark without size", [](json::Value& v) { erase(step(v, 2), {}, "size"); }, "Halving record: size absent"},
      {"burst n a text", set({"effects", "burst", "n"}, json::Value("6")), "Halving record: effects.burst.n number"},
      {"lights absent", remove({"effects", "card_budget"}, "lights"), "ok"},
      {"two lights", set({"effects", "card_budget", "lights"}, json::Value(2)), budget},
      {"marks absent", remove({"effects", "card_budget"}, "marks"), budget},
      {"marks 1.0", set({"effects", "card_budget", "marks"}, json::Value(1.0)), budget},
      {"no cards", set({"effects", "card_budget", "max_cards_per_moment"}, json::Value(0)), budget},
      {"nine cards", set({"effects", "card_budget", "max_cards_per_moment"}, json::Value(9)), budget},
      {"a burst over the cards", set({"effects", "burst", "n"}, json::Value(9)), budget},
      {"a burst of 8.9 is 8", set({"effects", "burst", "n"}, json::Value(8.9)), "ok"},
      {"a negative burst is 0", set({"effects", "burst", "n"}, json::Value(-3.5)), "ok"},
      // The budgets are taken as their low 32 bits, as the record is read.
      {"cards of 2^32 + 8", set({"effects", "card_budget", "max_cards_per_moment"}, json::Value(std::uint64_t{4294967304})), "ok"},
      {"enter 10.0", set({"camera", "parameters", "enter_seconds"}, json::Value(10.0)), "ok"},
      {"enter 10.5", set({"camera", "parameters", "enter_seconds"}, json::Value(10.5)), camera},
      {"enter 0", set({"camera", "parameters", "enter_seconds"}, json::Value(0)), camera},
      {"distance -1", set({"camera", "parameters", "distance_m"}, json::Value(-1)), camera},
      {"an orbit of 40 radians", set({"camera", "parameters", "orbit_radians"}, json::Value(40.0)), "ok"},
      {"no return", remove({"camera", "parameters"}, "return_seconds"), "Halving record: camera.parameters.return_seconds absent"},
      {"emitter offset a text", set({"emitter", "offset_m"}, json::Value("up")), "Halving record: emitter.offset_m vector"},
      {"no settled radius", remove({"camera"}, "settled_radius_m"), "Halving record: camera.settled_radius_m absent"},
  };
  for (const Case& c : cases) {
    // Parsed afresh for each case, so changes do not add up from one case to the next.
    json::Value v = parse(record_text());
    c.change(v);
    // The written text must keep integers and floats apart: the cases with 97.0, 20647.0 and 1.0
    // are refused only if the check still sees a float after the round trip. The case name is
    // printed because many cases share one expected text.
    EXPECT_EQ(outcome(check_pinned(json::write_value(v))), c.expected) << c.name;
  }
}

// The table of rules only shows that these odd numbers are accepted; here the values they turn
// into are checked, all four in one record.
TEST(CaptainHalving, BudgetsAndCountsOfThePlan) {
  json::Value v = parse(record_text());
  // Cut down to 8, which just fits the 8 cards that remain of the budget set below.
  at(v, {"effects", "burst", "n"}) = json::Value(8.9);
  // Larger than a 32-bit count can hold, so it is capped at 4294967295 and does not wrap.
  at(v, {"effects", "fountain", "per_second"}) = json::Value(1e12);
  // This is 2^32 + 8, whose low 32 bits are 8. Unlike the fountain's rate, a budget is reduced in
  // this way and not capped.
  at(v, {"effects", "card_budget", "max_cards_per_moment"}) = json::Value(std::uint64_t{4294967304});
  // An absent light budget is read as 0 lights, not as an error.
  erase(v, {"effects", "card_budget"}, "lights");
  const auto plan = check_pinned(json::write_value(v));
  ASSERT_TRUE(plan) << plan.error().text();
  EXPECT_EQ(plan->burst_count, 8u);
  EXPECT_EQ(plan->fountain_per_second, 4294967295u);
  EXPECT_EQ(plan->max_cards_per_moment, 8u);
  EXPECT_EQ(plan->lights, 0u);
}

}  // namespace
}  // namespace kq::content::captain
