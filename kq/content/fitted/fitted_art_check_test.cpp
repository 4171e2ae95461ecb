/*
 * Tests the compiled contract, the file pin rule and the whole art check. Most art cases start
 * from a reference candidate generated by the content pack tool, change its JSON value, write it
 * back and compare the outcome string. The expected text tells which stage refused: reading,
 * schema and names, comparison with the contract, or pins. The contract tests fix the names,
 * counts and orders that the later cases index and edit by position.
 */
#include "kq/content/fitted/fitted_art_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kq/base/sha256.h"
#include "kq/content/fitted/fitted_test_support.h"
#include "tools/content-pack/fitted_pack.h"

namespace kq::content::fitted {
namespace {

namespace ga = greatsword_art;
namespace pack = kq::content_pack;
using testing::member;
using testing::parsed;

// Kept in byte order, because the list is compared position by position with the keys as the map
// yields them. A new clip must go in at its sorted place.
const std::vector<std::string> kClips = {
    "BeingHit",          "DieHeld",         "DieStowed",         "FallLoop",          "FloatSwim",
    "GreatswordCancel",  "GreatswordDraw",  "GreatswordHold",    "GreatswordPrepare", "GreatswordQuick",
    "GreatswordReady",   "GreatswordRecover", "GreatswordRelease", "GreatswordStow",  "JumpAir",
    "JumpLand",          "JumpLandHard",    "JumpLandSoft",      "Swim",              "TwoHandIdle",
    "TwoHandParry",      "TwoHandRun",      "TwoHandWalk"};

// Returns the keys in iteration order, so comparing with a literal list tests names, count and
// order at once.
template <class Map>
std::vector<std::string> keys(const Map& map) {
  std::vector<std::string> out;
  for (const auto& [key, value] : map) out.push_back(key);
  return out;
}

// The compiled contract reads, and holds every value the checks and the eras above rely on.
TEST(FittedContract, CompiledContractReadsWithItsFixedValues) {
  const auto contract = fitted_invariant_contract();
  ASSERT_TRUE(contract) << contract.error().text();
  // The first dereference opens the result and the second follows the pointer to the shared
  // record, so `c` is no copy.
  const ga::Contract& c = **contract;
  EXPECT_EQ(c.schema, "velquor.v4.fitted-weapon-contract/1");
  // Must stop on failure, since the `at` calls below would throw for a missing fit.
  ASSERT_EQ(keys(c.fits), (std::vector<std::string>{"female_adult_thin", "male_adult_thin"}));
  const ga::Fit& female = c.fits.at("female_adult_thin");
  const ga::Fit& male = c.fits.at("male_adult_thin");
  EXPECT_EQ(female.family, 3);
  EXPECT_FALSE(female.playable);
  EXPECT_TRUE(female.calibration_only);
  EXPECT_EQ(male.family, 0);
  EXPECT_TRUE(male.playable);
  EXPECT_FALSE(male.calibration_only);
  const std::vector<std::string> male_banks = {"air",   "carry", "continuation",  "core",    "held_defeat",
                                               "mount", "parry", "stowed_defeat", "transfer"};
  std::vector<std::string> female_banks = male_banks;
  // "upright" sorts after "transfer", so appending it keeps the expected list in order.
  female_banks.push_back("upright");
  EXPECT_EQ(keys(female.banks), female_banks);
  EXPECT_EQ(keys(male.banks), male_banks);
  for (const ga::Fit* fit : {&female, &male}) {
    EXPECT_EQ(keys(fit->bindings), kClips);
    // A binding's source must be a bank key of the same fit, otherwise the clip would refer to a
    // bank that the fit does not hold.
    for (const auto& [name, binding] : fit->bindings) EXPECT_TRUE(fit->banks.contains(binding.source)) << name;
    EXPECT_EQ(keys(fit->readiness), (std::vector<std::string>{"GreatswordDraw", "GreatswordStow"}));
    // Also guards the range below, which takes the first three names.
    ASSERT_EQ(fit->joint_names.size(), 54u);
    EXPECT_EQ(std::vector<std::string>(fit->joint_names.begin(), fit->joint_names.begin() + 3),
              (std::vector<std::string>{"pelvis", "spine", "head"}));
    EXPECT_EQ(fit->sword_world, invariant_pin());
    for (const auto& [name, pin] : fit->banks) EXPECT_EQ(pin, invariant_pin()) << name;
    // Counts joints by name prefix, each true condition adding 1. With 38 of 54 matching, 16
    // joints lie outside these groups.
    std::size_t arm = 0;
    for (const auto& joint : fit->joint_names) {
      arm += joint.starts_with("digit.") || joint.starts_with("hand.") || joint.starts_with("forearm.") ||
             joint.starts_with("upperarm.") || joint.starts_with("wrist_support.");
    }
    EXPECT_EQ(arm, 38u);
    const auto& draw = fit->readiness.at("GreatswordDraw");
    EXPECT_EQ(draw.item_binding.visible_count, 1);
    EXPECT_EQ(draw.item_binding.from_joint, "spine");
    EXPECT_EQ(fit->readiness.at("GreatswordStow").item_binding.from_joint, "hand.R");
    std::vector<std::string> cues;
    // Cues are gathered in stored order, so a reordered list fails even when its names are all
    // present.
    for (const auto& cue : draw.events) cues.push_back(cue.name);
    EXPECT_EQ(cues, (std::vector<std::string>{"primary_reach_begin", "primary_grasp", "mount_detach",
                                              "support_reach_begin", "both_grips_ready"}));
  }
  // Stops before the layer is dereferenced; the male fit has none, as tested further down.
  ASSERT_TRUE(female.layer);
  EXPECT_EQ(female.layer->clip, "GreatswordWalkRunBridgeProbe");
  EXPECT_EQ(female.layer->bank, invariant_pin());
  EXPECT_EQ(female.layer->rotation_joints,
            (std::vector<std::string>{"upperarm.R", "upperarm.L", "forearm.R", "forearm.L", "hand.R", "hand.L",
                                      "wrist_support.R", "wrist_support.L"}));
  EXPECT_FALSE(male.layer);
  EXPECT_EQ(keys(female.original_inputs),
            (std::vector<std::string>{"orla_module_00", "orla_module_01", "orla_module_02", "orla_module_03",
                                      "orla_module_04", "orla_module_05", "orla_module_06", "orla_module_07",
                                      "orla_module_08", "orla_module_09", "orla_motion"}));
  EXPECT_EQ(keys(male.original_inputs),
            (std::vector<std::string>{"bracers", "male_body", "male_motion", "wrist_cuffs"}));
  // The counts equal the pins walked per fit in the reference candidate: ten banks and one layer
  // bank make 11 for the female fit, and nine banks make 9 for the male.
  EXPECT_EQ(c.banks.at("female_adult_thin").size(), 11u);
  EXPECT_EQ(c.banks.at("male_adult_thin").size(), 9u);
  // Built once: every call gives the same record.
  EXPECT_EQ(*fitted_invariant_contract(), &c);
}

TEST(FittedContract, AContractThatDoesNotReadIsAnError) {
  EXPECT_FALSE(load_fitted_contract(""));
  // Differs from the accepted text below only by the absent "banks", so that member is required.
  // The accepted one shows that reading alone puts no rule on the schema's value or on the number
  // of fits.
  EXPECT_FALSE(load_fitted_contract(R"({"schema":"s","fits":{}})"));
  EXPECT_TRUE(load_fitted_contract(R"({"schema":"s","fits":{},"banks":{}})"));
}

TEST(FittedFilePin, Rules) {
  const std::string digest(64, 'c');
  // A backslash separates segments just as a slash does, so "a\\..\\b" is refused like "a/../b".
  // Only whole segments of one or two dots are refused, which is why "..." passes. Lengths are
  // tested on both sides of their limits: 1024 characters pass and 1025 fail, 67108864 bytes pass
  // and 0 or 67108865 fail.
  const struct {
    FilePin pin;
    bool accepted;
  } cases[] = {
      {{"a/b", digest, 1}, true},
      {{"a\\b", digest, 1}, true},
      {{"a/.../b", digest, 1}, true},
      {{std::string(1024, 'a'), digest, 67108864}, true},
      {{"", digest, 1}, false},
      {{"/a", digest, 1}, false},
      {{"\\a", digest, 1}, false},
      {{"C:a", digest, 1}, false},
      {{"a//b", digest, 1}, false},
      {{"a/", digest, 1}, false},
      {{"./a", digest, 1}, false},
      {{"a/../b", digest, 1}, false},
      {{"a\\..\\b", digest, 1}, false},
      {{"..", digest, 1}, false},
      {{std::string(1025, 'a'), digest, 1}, false},
      {{"a", digest, 0}, false},
      {{"a", digest, 67108865}, false},
      {{"a", std::string(64, 'C'), 1}, false},
      {{"a", std::string(63, 'c'), 1}, false},
      {{"a", std::string(63, 'c') + "g", 1}, false},
  };
  for (const auto& c : cases) {
    // The path is cut to 20 characters to keep the trace readable for the rows with over a
    // thousand.
    SCOPED_TRACE(c.pin.path.substr(0, 20) + " " + std::to_string(c.pin.bytes));
    const auto checked = check_fitted_file_pin(c.pin);
    EXPECT_EQ(checked.has_value(), c.accepted);
    if (!checked) {
      // Path, size and digest faults share one text, so the trace is what tells the rows apart.
      EXPECT_EQ(checked.error().text(), "fitted file pin/path");
    }
  }
}

// Supplies the reference candidate as text, a way to alter it, and the outcome as a string. The
// text is generated anew on each call, so no test sees another's changes.
class FittedArt : public ::testing::Test {
 protected:
  std::string reference_text() {
    pack::Pack p;
    return pack::fitted_art_text(p);
  }
  // The reference candidate changed through its value.
  std::string changed(const std::function<void(json::Value&)>& change) {
    // Editing the JSON value rather than the typed record lets a case hold what the record could
    // not, such as a number in place of a boolean.
    json::Value art = parsed(reference_text());
    change(art);
    return json::write_value(art);
  }
  static std::string outcome(const std::string& text) {
    const auto art = check_fitted_art(as_bytes(text));
    return art ? std::string("admitted") : art.error().text();
  }
};

TEST_F(FittedArt, ReferenceCandidateIsAdmittedWithItsDigest) {
  const std::string text = reference_text();
  const auto art = check_fitted_art(as_bytes(text));
  ASSERT_TRUE(art) << art.error().text();
  // The digest is of the text exactly as passed in, not of a rewritten form.
  EXPECT_EQ(art->art_digest, sha256_digest(as_bytes(text)));
  // The check leaves `pack_root` unset.
  EXPECT_TRUE(art->pack_root.empty());
  EXPECT_EQ(art->fits.size(), 2u);
  // The walk: female banks in name order, then its layer's bank, then the male banks.
  const auto pins = fitted_art_pins(*art);
  // Fixes the layout used below: indexes 0 to 9 are the female banks, 10 is her layer's bank and
  // 11 to 19 are the male banks. The comparisons are of addresses, which shows that the walk
  // points into the art itself.
  ASSERT_EQ(pins.size(), 10u + 1u + 9u);
  EXPECT_EQ(pins[0], &art->fits.at("female_adult_thin").banks.at("air"));
  EXPECT_EQ(pins[9], &art->fits.at("female_adult_thin").banks.at("upright"));
  EXPECT_EQ(pins[10], &art->fits.at("female_adult_thin").layer->bank);
  EXPECT_EQ(pins[11], &art->fits.at("male_adult_thin").banks.at("air"));
}

TEST_F(FittedArt, Rules) {
  using V = json::Value;
  // The explicit reference return type matters: without it the lambda would return a copy and the
  // edits would be lost.
  const auto fit = [](V& art, const char* name) -> V& { return member(art, {"fits", name}); };
  // Each row makes one kind of change to a fresh candidate. The expected text is only the start of
  // the error, since reader errors may go on with a position.
  const struct {
    const char* name;
    std::function<void(V&)> change;
    std::string expected;
  } cases[] = {
      {"upper-case candidate digest",
       [](V& a) { member(a, {"candidate_sha256"}) = V(std::string(64, 'A')); }, "fitted art schema/fit/provenance"},
      {"63-character candidate digest",
       [](V& a) { member(a, {"candidate_sha256"}) = V(std::string(63, 'a')); }, "fitted art schema/fit/provenance"},
      {"other schema", [](V& a) { member(a, {"schema"}) = V("velquor.v4.greatsword-art/2"); },
       "fitted art schema/fit/provenance"},
      {"only the female fit",
       [](V& a) {
         auto& fits = *member(a, {"fits"}).as_object();
         // The male fit is the last entry, so this leaves the female one.
         fits.pop_back();
       },
       "fitted art schema/fit/provenance"},
      {"a third body",
       [&](V& a) { member(a, {"fits"}).set("zz_adult_thin", fit(a, "male_adult_thin")); },
       "fitted art schema/fit/provenance"},
      {"a fit renamed",
       [&](V& a) {
         // Copied before the entry is removed; a reference would dangle after `pop_back`. The
         // number of fits stays two, so the refusal comes from comparing names.
         V male = fit(a, "male_adult_thin");
         auto& fits = *member(a, {"fits"}).as_object();
         fits.pop_back();
         member(a, {"fits"}).set("Male_adult_thin", male);
       },
       "fitted art schema/fit/provenance"},
      {"male fit gains the female layer",
       [&](V& a) { fit(a, "male_adult_thin").set("layer", *fit(a, "female_adult_thin").find("layer")); },
       "fitted invariant fit/rest/grip/clock/layer"},
      {"female layer joints reordered",
       [&](V& a) {
         auto& joints = *member(fit(a, "female_adult_thin"), {"layer", "rotation_joints"}).as_array();
         // The same joints in another order are refused, so order is part of the invariant.
         std::swap(joints[0], joints[1]);
       },
       "fitted invariant fit/rest/grip/clock/layer"},
      {"female layer dropped", [&](V& a) { fit(a, "female_adult_thin").set("layer", V()); },
       "fitted invariant fit/rest/grip/clock/layer"},
      {"a binding's duration",
       [&](V& a) { member(fit(a, "male_adult_thin"), {"bindings", "GreatswordDraw", "duration_seconds"}) = V(9.0); },
       "fitted invariant fit/rest/grip/clock/layer"},
      {"a binding's duration within one 32-bit float",
       [&](V& a) {
         V& d = member(fit(a, "male_adult_thin"), {"bindings", "GreatswordDraw", "duration_seconds"});
         // The difference is so small that both numbers read as the same 32-bit float. The
         // comparison works on values as read, not on the candidate's digits, so the candidate is
         // admitted.
         d = V(*d.as_f64() + 1e-12);
       },
       "admitted"},
      {"a cue's time",
       [&](V& a) {
         // Index 1 is the "primary_grasp" cue in the order fixed by the contract test.
         auto& events = *member(fit(a, "male_adult_thin"), {"readiness", "GreatswordDraw", "events"}).as_array();
         member(events[1], {"time_normalized"}) = V(0.5);
       },
       "fitted invariant fit/rest/grip/clock/layer"},
      {"an input pin's digest",
       [&](V& a) {
         // Input pins are file pins too, but `project_fit` does not blank them, so they cannot be
         // changed as a bank's pin can.
         member(fit(a, "male_adult_thin"), {"original_inputs", "male_motion", "sha256"}) = V(std::string(64, 'e'));
       },
       "fitted invariant fit/rest/grip/clock/layer"},
      {"joint names reordered",
       [&](V& a) {
         auto& joints = *member(fit(a, "male_adult_thin"), {"joint_names"}).as_array();
         std::swap(joints[0], joints[1]);
       },
       "fitted invariant fit/rest/grip/clock/layer"},
      {"a grip transform",
       [&](V& a) { (*(*member(fit(a, "male_adult_thin"), {"hand_to_tool"}).as_array())[0].as_array())[3] = V(0.5); },
       "fitted invariant fit/rest/grip/clock/layer"},
      {"family", [&](V& a) { member(fit(a, "female_adult_thin"), {"family"}) = V(std::uint64_t{0}); },
       "fitted invariant fit/rest/grip/clock/layer"},
      {"a bank renamed",
       [&](V& a) {
         V& banks = member(fit(a, "male_adult_thin"), {"banks"});
         // Saved before the erase, which removes the first entry; "air" sorts first among the
         // banks. Blanking replaces a bank's pin but keeps its name, so the renamed bank still
         // differs from the contract.
         V air = *banks.find("air");
         banks.as_object()->erase(banks.as_object()->begin());
         banks.set("Air", air);
       },
       "fitted invariant fit/rest/grip/clock/layer"},
      {"a bank re-pinned to another file",
       [&](V& a) { member(fit(a, "male_adult_thin"), {"banks", "air", "path"}) = V("elsewhere/air.bank"); }, "admitted"},
      {"sword left as the invariant pin",
       [&](V& a) {
         // Admitted because `sword_world` is blanked for the comparison and is left out of the pin
         // walk, so its zero size is never tested. The next row gives a bank zero bytes, and there
         // the pin rule refuses it.
         fit(a, "male_adult_thin").set("sword_world", V(json::Object{{"bytes", V(std::uint64_t{0})},
                                                                   {"path", V("invariant")},
                                                                   {"sha256", V(std::string(64, '0'))}}));
       },
       "admitted"},
      {"a bank left as the invariant pin",
       [&](V& a) { member(fit(a, "male_adult_thin"), {"banks", "air", "bytes"}) = V(std::uint64_t{0}); },
       "fitted file pin/path"},
      {"the layer's bank with an escaping path",
       [&](V& a) { member(fit(a, "female_adult_thin"), {"layer", "bank", "path"}) = V("../layer.bank"); },
       "fitted file pin/path"},
      {"a binding of another kind",
       [&](V& a) { member(fit(a, "male_adult_thin"), {"bindings", "GreatswordDraw", "looping"}) = V(1); },
       "invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = outcome(changed(c.change));
    // Prints the full text on a mismatch, as the prefix test alone would hide it.
    EXPECT_TRUE(got.starts_with(c.expected)) << got;
  }
}

TEST_F(FittedArt, ContractCopyWithInvariantPinsIsRefused) {
  json::Value contract = parsed(pack::fitted_contract_text());
  // With a well-formed digest and the right schema, the contract's own fits pass every comparison.
  // The refusal comes at the last stage, where the first bank's pin has 0 bytes.
  const json::Value art(json::Object{{"candidate_sha256", json::Value(std::string(64, 'a'))},
                                     {"fits", *contract.find("fits")},
                                     {"schema", json::Value("velquor.v4.greatsword-art/1")}});
  EXPECT_EQ(outcome(json::write_value(art)), "fitted file pin/path");
}

TEST_F(FittedArt, DocumentBound) {
  std::string text = reference_text();
  // Makes sure that the resize below pads the text; on a longer text it would cut the JSON short.
  ASSERT_LT(text.size(), kArtBound);
  text.resize(kArtBound, ' ');
  EXPECT_EQ(outcome(text), "admitted");
  text += ' ';
  EXPECT_EQ(outcome(text), "fitted art byte bound");
  // Reading comes before every rule: a repeated key, trailing characters.
  EXPECT_TRUE(outcome(R"({"schema":"a","schema":"b"})").starts_with("duplicate fitted JSON key"));
  // The candidate is otherwise admissible, so the extra character alone causes the error.
  EXPECT_TRUE(outcome(reference_text() + "x").starts_with("trailing characters"));
}

TEST_F(FittedArt, AgainstAnotherContract) {
  // A contract whose only fit is the reference male fit, as an invariant copy.
  const auto compiled = fitted_invariant_contract();
  ASSERT_TRUE(compiled);
  // Only the fits are filled in: the check does not look at a given contract's schema or its
  // separate `banks`, so "x" and an empty map do.
  ga::Contract contract;
  contract.schema = "x";
  contract.fits.emplace("male_adult_thin", (*compiled)->fits.at("male_adult_thin"));
  const std::string two_fits = reference_text();
  // The candidate has two fits against one here, so it is refused although its male fit matches.
  const auto refused = check_fitted_art(as_bytes(two_fits), &contract);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "fitted art schema/fit/provenance");
  // Erases the first entry, the female fit, leaving the one name that this contract holds.
  const std::string male_only = changed([](json::Value& a) { member(a, {"fits"}).as_object()->erase(member(a, {"fits"}).as_object()->begin()); });
  EXPECT_TRUE(check_fitted_art(as_bytes(male_only), &contract));
}

}  // namespace
}  // namespace kq::content::fitted
