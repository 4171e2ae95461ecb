/*
 * Builds one readiness pack, keeps its fitted art and its presentation as a JSON value, and checks
 * edited copies of that presentation against the art. Each edit is written back to text and goes
 * through the full check, so the reader and the rules are both exercised. Results are reduced to
 * one string, "admitted" or the error text, which shows which rule refused the document. The
 * fixture is shared and constant, so a test that changes the presentation or the art works on its
 * own copy.
 */
#include "kq/content/readiness/readiness_presentation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kq/content/fitted/fitted_art_check.h"
#include "kq/content/fitted/fitted_test_support.h"
#include "kq/content/readiness/readiness_test_support.h"
#include "kq/json/value.h"
#include "tools/content-pack/readiness_pack.h"

namespace kq::content::readiness_presentation {
namespace {

namespace pack = kq::content_pack;
using fitted::testing::member;
using json::Value;

// A readiness pack's fitted art, as the fitted era step loads it, and its presentation.
struct Fixture {
  // Declared first because the constructor body looks up both documents in it.
  pack::Pack built = readiness::testing::hunt_readiness_pack();
  greatsword_art::Art art;
  Value presentation;

  Fixture() {
    auto loaded = fitted::check_fitted_art(as_bytes(pack::find_file(built, "fitted-art.json")->bytes));
    EXPECT_TRUE(loaded) << loaded.error().text();
    // A fatal assertion cannot be used in a constructor, so a failed load is recorded by the
    // expectation above and `art` stays empty.
    if (loaded) art = std::move(*loaded);
    presentation = *json::parse_value(pack::find_file(built, "readiness-presentation.json")->bytes);
  }
};

// The pack is built on the first call and reused by the later tests in the same process.
const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// Uses the default approved content, so the constructor pin in the pack has to match the program's
// own.
std::string outcome(std::string_view text, const greatsword_art::Art& art) {
  const auto p = check_readiness_presentation(as_bytes(text), art);
  return p ? std::string("admitted") : p.error().text();
}

TEST(ReadinessPresentation, ReferenceAgreesWithTheFittedArt) {
  const auto& f = fixture();
  const auto p = check_readiness_presentation(as_bytes(json::write_value(f.presentation)), f.art);
  ASSERT_TRUE(p) << p.error().text();
  // The check alone would accept a presentation with fewer fits, so full coverage of the art is
  // asserted here.
  EXPECT_EQ(p->fits.size(), f.art.fits.size());
  EXPECT_EQ(p->fits.begin()->second.rotation_joints.size(), kRotationJoints);
}

TEST(ReadinessPresentation, Rules) {
  const auto& f = fixture();
  const std::string male = "male_adult_thin";
  const std::string female = "female_adult_thin";
  // `change` edits a copy of the valid presentation, and `text` is the whole expected outcome, not
  // just its start.
  struct Case {
    const char* name;
    std::function<void(Value&)> change;
    std::string text;
  };
  const auto fit_member = [](std::string fit, std::string key, Value value) {
    // Captures by value, because the returned function runs after the parameters of fit_member are
    // gone.
    return [=](Value& p) { member(p, {"fits", fit, key}) = value; };
  };
  // The explicit reference return type makes edits land in the presentation; without it the caller
  // would change a copy of the array.
  const auto arm_joints = [&](Value& p) -> json::Array& {
    return *member(p, {"fits", male, "rotation_joints"}).as_array();
  };
  const std::string provenance = "readiness presentation provenance";
  const std::string clocks = "readiness presentation fit/source/clocks";
  const std::string base = "readiness presentation base context domain";
  const std::string rotation = "readiness presentation rotation ownership";
  // Apart from the two-fault case near the end, each refused entry is meant to break one rule.
  // Boundary values come in pairs, such as a rules proof of 16384 bytes, which passes, and 16385,
  // which does not.
  const std::vector<Case> cases = {
      {"as built", [](Value&) {}, "admitted"},
      {"schema", [](Value& p) { member(p, {"schema"}) = "velquor.v4.readiness-presentation/2"; }, provenance},
      {"art digest in upper case",
       [](Value& p) {
         std::string text = *member(p, {"art_sha256"}).as_text();
         // The cast to unsigned char is needed because toupper is undefined for negative character
         // values.
         for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         member(p, {"art_sha256"}) = text;
       },
       provenance},
      {"constructor id", [](Value& p) { member(p, {"constructor_id"}) = "gait-trs-transfer-rotations/2"; }, provenance},
      {"constructor length",
       [](Value& p) { member(p, {"constructor", "bytes"}) = Value(std::uint64_t{1}); }, provenance},
      {"constructor digest",
       [](Value& p) { member(p, {"constructor", "sha256"}) = std::string(64, 'a'); }, provenance},
      {"no fits", [](Value& p) { member(p, {"fits"}) = Value(json::Object{}); }, provenance},
      {"one fit of two", [&](Value& p) { member(p, {"fits"}).as_object()->erase(member(p, {"fits"}).as_object()->begin()); },
       "admitted"},
      {"more fits than the art",
       [&](Value& p) { member(p, {"fits"}).set("young_adult", member(p, {"fits", male})); }, provenance},
      {"a fit the art lacks",
       [&](Value& p) {
         Value moved = member(p, {"fits", male});
         // Removing the last fit before adding the renamed one keeps the count at two. With three
         // fits the provenance check would refuse the document before the name was ever looked up.
         member(p, {"fits"}).as_object()->pop_back();
         member(p, {"fits"}).set("Male_adult_thin", moved);
       },
       "fitted art fit"},
      {"rules pin in upper case",
       [](Value& p) { member(p, {"rules", "sha256"}) = std::string(64, 'A'); }, "fitted file pin/path"},
      {"rules proof of 16384 bytes", [](Value& p) { member(p, {"rules", "bytes"}) = Value(std::uint64_t{16384}); },
       "admitted"},
      {"rules proof of 16385 bytes", [](Value& p) { member(p, {"rules", "bytes"}) = Value(std::uint64_t{16385}); },
       "readiness rules proof bound"},
      {"family", fit_member(male, "family", Value(std::uint64_t{1})), clocks},
      {"rest projection", fit_member(male, "named_rest_projection_sha256", std::string(64, '0')), clocks},
      {"input pins",
       [&](Value& p) { member(p, {"fits", male, "original_inputs"}).set("extra", member(p, {"constructor"})); },
       clocks},
      {"incoming 0.066", fit_member(male, "incoming_seconds", Value(0.066)), clocks},
      {"outgoing 0.064", fit_member(male, "outgoing_seconds", Value(0.064)), clocks},
      {"outgoing 0.065 as the nearest single", fit_member(male, "outgoing_seconds", Value(static_cast<double>(0.065f))),
       "admitted"},
      {"stow incoming as an integer 0", fit_member(male, "stow_incoming_seconds", Value(std::uint64_t{0})),
       "admitted"},
      {"stow incoming -0", fit_member(male, "stow_incoming_seconds", Value(-0.0)), "admitted"},
      {"stow incoming 0.001", fit_member(male, "stow_incoming_seconds", Value(0.001)), clocks},
      {"draw clip", [&](Value& p) { member(p, {"fits", male, "draw", "clip"}) = "Other"; }, clocks},
      {"draw duration",
       [&](Value& p) { member(p, {"fits", male, "draw", "duration_seconds"}) = Value(99.5); }, clocks},
      {"stow looping", [&](Value& p) { member(p, {"fits", male, "stow", "looping"}) = Value(true); }, clocks},
      {"draw is the stow binding", [&](Value& p) { member(p, {"fits", male, "draw"}) = member(p, {"fits", male, "stow"}); },
       clocks},
      {"base clips the other way round",
       fit_member(male, "base_clips", Value(json::Array{Value("TwoHandWalk"), Value("Walk")})), "admitted"},
      {"base clips Walk twice", fit_member(male, "base_clips", Value(json::Array{Value("Walk"), Value("Walk")})),
       base},
      {"three base clips",
       fit_member(male, "base_clips", Value(json::Array{Value("Walk"), Value("TwoHandWalk"), Value("Run")})), base},
      {"one base clip", fit_member(male, "base_clips", Value(json::Array{Value("Walk")})), base},
      {"rotation joints reversed",
       [&](Value& p) { std::reverse(arm_joints(p).begin(), arm_joints(p).end()); }, "admitted"},
      {"a rotation joint twice", [&](Value& p) { arm_joints(p)[1] = arm_joints(p)[0]; }, rotation},
      {"a spine joint for an arm joint", [&](Value& p) { arm_joints(p)[0] = "spine"; }, rotation},
      {"an arm joint missing", [&](Value& p) { arm_joints(p).pop_back(); }, rotation},
      {"an arm joint added twice", [&](Value& p) { arm_joints(p).push_back(arm_joints(p)[0]); }, rotation},
      {"two bad fits: the first name wins",
       [&](Value& p) {
         // The male fit breaks the base clip rule and the female fit breaks the family rule.
         // "female_adult_thin" sorts before "male_adult_thin", so the family error is the one
         // expected, although the male fit is edited first.
         member(p, {"fits", male, "base_clips"}) = Value(json::Array{Value("Walk")});
         member(p, {"fits", female, "family"}) = Value(std::uint64_t{9});
       },
       clocks},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps one edit from leaking into the next.
    Value p = f.presentation;
    c.change(p);
    EXPECT_EQ(outcome(json::write_value(p), f.art), c.text) << c.name;
  }
}

TEST(ReadinessPresentation, DocumentBoundAndReader) {
  const auto& f = fixture();
  const std::string text = json::write_value(f.presentation);
  // Guards the subtractions below: they are unsigned, so a longer text would wrap to a huge
  // padding length.
  ASSERT_LT(text.size(), kByteBound);
  // Trailing spaces are legal JSON whitespace, so padding changes only the size. Exactly 65536
  // bytes is admitted and one more is refused.
  EXPECT_EQ(outcome(text + std::string(kByteBound - text.size(), ' '), f.art), "admitted");
  EXPECT_EQ(outcome(text + std::string(kByteBound + 1 - text.size(), ' '), f.art),
            "readiness presentation byte bound");
  // Dropping the last character removes the closing brace, so another member can be appended. A
  // repeated key is an error and does not replace the first value.
  EXPECT_TRUE(outcome(text.substr(0, text.size() - 1) + ",\"schema\":\"x\"}", f.art)
                  .starts_with("duplicate fitted JSON key"));
  EXPECT_TRUE(outcome(text.substr(0, text.size() - 1) + ",\"extra\":1}", f.art).starts_with("unknown field `extra`"));
  Value p = f.presentation;
  // 256 is one more than the 8-bit family field can hold, so the reader refuses it before the
  // comparison with the art could report a different family.
  member(p, {"fits", "male_adult_thin", "family"}) = Value(std::uint64_t{256});
  EXPECT_TRUE(outcome(json::write_value(p), f.art).starts_with("invalid value")) << outcome(json::write_value(p), f.art);
}

// An art fit that lacks the draw binding matches no presentation fit.
TEST(ReadinessPresentation, ArtFitWithoutTheDrawBinding) {
  // Copied because the fixture's art is shared. The binding is then erased from every fit, so the
  // result does not depend on which fit is checked first.
  greatsword_art::Art art = fixture().art;
  for (auto& [name, fit] : art.fits) fit.bindings.erase("GreatswordDraw");
  EXPECT_EQ(outcome(json::write_value(fixture().presentation), art), "readiness presentation fit/source/clocks");
}

// Limb names match whole and by case, so "hand" and "hand.l" fail. For fingers only the prefix
// counts, so a bare "digit." passes while "xdigit.1", which has it further in, does not.
TEST(ReadinessPresentation, ArmJoints) {
  for (const char* name : {"hand.L", "wrist_support.R", "upperarm.L", "digit.", "digit.index.03.R"}) {
    EXPECT_TRUE(is_arm_joint(name)) << name;
  }
  for (const char* name : {"hand", "hand.l", "spine", "shoulder.L", "Digit.1", "xdigit.1"}) {
    EXPECT_FALSE(is_arm_joint(name)) << name;
  }
}

}  // namespace
}  // namespace kq::content::readiness_presentation
