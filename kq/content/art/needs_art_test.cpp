/*
 * Tests that several ways of writing a needs art section lead to one encoding, that malformed JSON
 * gives exact messages, and that the check applies both its own rules and the needs document. Two
 * different sections are in play. reference builds JSON text for the round trip, with ticks at
 * 65535, the top of their range; reference_section comes from the content pack and agrees with the
 * embedded needs document, so of the two only the latter passes the check.
 */
#include "kq/content/art/needs_art.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "kq/content/art/art_test_support.h"
#include "kq/content/chain/embedded_documents.h"
#include "tools/content-pack/art_pack.h"

namespace kq::content {
namespace {

using art_test::pin;

// The joint is a parameter so that a section can also carry a hand the contract refuses; reading
// accepts either name.
std::string hand(const std::string& joint = "hand.R") {
  return R"({"joint":")" + joint + R"(","translation_m":[0.01,-0.5,100.0],"rotation_xyzw":[0.0,0.0,0.0,1.0]})";
}

// Members and fits stand in the order the writer gives them, since its output is compared with
// this text: fits are a sorted map, so female comes before male.
std::string reference() {
  return R"({"schema":"velquor.v4.needs-art/1","clips":["Drink","DrinkSpring"],"ticks":65535,"cup":)" +
         pin("cup.glb", 7) + R"(,"fits":{"female_adult_thin":{"bank":)" + pin("f.bank") +
         R"(,"right_hand":)" + hand() + R"(},"male_adult_thin":{"bank":)" + pin("m.bank") +
         R"(,"right_hand":)" + hand() + "}}}";
}

TEST(NeedsArt, ReferenceRoundTrip) {
  art_test::expect_round_trip<needs_art::Art>(reference(), read_needs_art, needs_art_from_value,
                                              serialize_needs_art, needs_art_to_value);
  // The array forms, fits in another order, a body model named twice: one encoding.
  const std::string fit = "[" + pin("m.bank") + R"(,["hand.R",[0.01,-0.5,1e2],[0,0,0,1]]])";
  // The first male fit, with its left hand, is replaced by the second. Numbers lose their
  // spelling: 1e2 is written as 100.0, and the whole numbers 0 and 1 as 0.0 and 1.0.
  const auto art = read_needs_art(R"(["velquor.v4.needs-art/1",["Drink","DrinkSpring"],65535,)" + pin("cup.glb", 7) +
                                  R"(,{"male_adult_thin":[)" + pin("x") + R"(,)" + hand("hand.L") +
                                  R"(],"male_adult_thin":)" + fit + R"(,"female_adult_thin":{"right_hand":)" +
                                  hand() + R"(,"bank":)" + pin("f.bank") + "}}]");
  ASSERT_TRUE(art) << art.error().text();
  std::string text;
  serialize_needs_art(text, *art);
  EXPECT_EQ(text, reference());
}

TEST(NeedsArt, RefusedForms) {
  // Holds the first four of the five elements, so that a case need only add its fits.
  const std::string head = R"(["s",["Drink","DrinkSpring"],1,)" + pin("c") + ",";
  // A fixed array reports the two wrong lengths differently: one clip gives an invalid length,
  // three give trailing characters. 65536 is one above what the 16-bit ticks hold.
  const art_test::Refused cases[] = {
      {R"(["s",["Drink","DrinkSpring","Drink"],1,)" + pin("c") + ",{}]", "trailing characters"},
      {R"(["s",["Drink"],1,)" + pin("c") + ",{}]", "invalid length 1, expected an array of length 2"},
      {R"(["s",["Drink","DrinkSpring"],65536,)" + pin("c") + ",{}]", "invalid value: integer `65536`, expected u16"},
      {R"(["s",["Drink","DrinkSpring"],12.5,)" + pin("c") + ",{}]", "invalid type: floating point `12.5`, expected u16"},
      {R"(["s",["Drink","DrinkSpring"],1,)" + pin("c") + "]", "invalid length 4, expected struct Art with 5 elements"},
      {head + R"({"m":[)" + pin("b") + "]}]", "invalid length 1, expected struct Fit with 2 elements"},
      {head + R"({"m":[)" + pin("b") + R"(,["hand.R",[0,0,0]]]}])", "invalid length 2, expected struct Hand with 3 elements"},
      {head + R"({"m":[)" + pin("b") + R"(,["hand.R",[0,0,0],[0,0,"1",0]]]}])", "invalid type: string \"1\", expected f64"},
      {R"({"schema":"s","cups":1})", "unknown field `cups`, expected one of `schema`, `clips`, `ticks`, `cup`, `fits`"},
      {R"({"schema":"s","clips":["Drink","DrinkSpring"],"ticks":1,"cup":)" + pin("c") + "}", "missing field `fits`"},
      {head + R"({"m":{"bank":)" + pin("b") + R"(,"bank":)" + pin("b") + "}}]", "duplicate field `bank`", true},
  };
  art_test::expect_refused(cases, read_needs_art, needs_art_from_value);
}

needs_art::Art reference_section() {
  content_pack::Pack pack;
  return *read_needs_art(content_pack::reference_needs_art(pack));
}

TEST(NeedsArt, Check) {
  struct Case {
    const char* name;
    // A std::function is needed because male_hand returns a lambda with a capture, which cannot
    // convert to a plain function pointer.
    std::function<void(needs_art::Art&)> change;
    const char* result;
  };
  // edit is captured by value, as the returned lambda outlives this call's parameter.
  const auto male_hand = [](std::function<void(art::Hand&)> edit) {
    return [edit](needs_art::Art& a) { edit(a.fits.at("male_adult_thin").right_hand); };
  };
  // Ticks must equal the embedded drink length, 180, so 181 is one too many. The two rotation
  // cases lie on either side of a limit on the squared length: 1.0004 squared is 1.00080016,
  // within 0.001 of 1, while 1.0005 squared is 1.00100025, beyond it. The zero rotation is set on
  // the female fit although the check runs for the male one.
  const Case cases[] = {
      {"reference", [](needs_art::Art&) {}, "ok"},
      {"schema", [](needs_art::Art& a) { a.schema = "velquor.v4.needs-art/2"; }, "needs art contract"},
      {"clips swapped", [](needs_art::Art& a) { std::swap(a.clips[0], a.clips[1]); }, "needs art contract"},
      {"a third body model",
       [](needs_art::Art& a) { a.fits["other"] = a.fits.at("male_adult_thin"); }, "needs art contract"},
      {"no fits", [](needs_art::Art& a) { a.fits.clear(); }, "needs art contract"},
      {"ticks 0", [](needs_art::Art& a) { a.ticks = 0; }, "needs art contract"},
      {"ticks one more than the drink", [](needs_art::Art& a) { a.ticks = 181; }, "needs art contract"},
      {"left hand", male_hand([](art::Hand& h) { h.joint = "hand.L"; }), "needs art contract"},
      {"any finite translation", male_hand([](art::Hand& h) { h.translation_m = {1e6, -1e6, 3}; }), "ok"},
      {"infinite translation", male_hand([](art::Hand& h) { h.translation_m[1] = INFINITY; }),
       "needs art contract"},
      {"NaN rotation", male_hand([](art::Hand& h) { h.rotation_xyzw[0] = NAN; }), "needs art contract"},
      {"rotation within 0.001", male_hand([](art::Hand& h) { h.rotation_xyzw = {0, 0, 0, 1.0004}; }), "ok"},
      {"rotation beyond 0.001", male_hand([](art::Hand& h) { h.rotation_xyzw = {0, 0, 0, 1.0005}; }),
       "needs art contract"},
      {"the female fit is checked too",
       [](needs_art::Art& a) { a.fits.at("female_adult_thin").right_hand.rotation_xyzw = {0, 0, 0, 0}; },
       "needs art contract"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    needs_art::Art art = reference_section();
    c.change(art);
    const auto checked = check_needs_art(art, "male_adult_thin");
    // Success is mapped to the word ok, so one comparison covers both the outcome and the message.
    EXPECT_EQ(checked ? "ok" : checked.error().text(), c.result);
  }
  // The body model must be a key of the fits.
  const auto other = check_needs_art(reference_section(), "male_adult");
  // male_adult is only the start of a key; the name has to match in full.
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().text(), "needs art contract");
}

TEST(NeedsArt, CheckPassesOnTheNeedsDocumentsLoadError) {
  EmbeddedDocuments documents({.calendar = {}, .needs = "{\"schema\":1}"});
  // The expected message is taken from the document's own failure, so the test does not depend on
  // its wording.
  const std::string load_error = documents.needs().error().text();
  const auto sound = check_needs_art(reference_section(), "male_adult_thin", documents);
  ASSERT_FALSE(sound);
  EXPECT_EQ(sound.error().text(), load_error);
  // The section's own rules come first.
  needs_art::Art broken = reference_section();
  broken.schema = "velquor.v4.needs-art/0";
  // The needs document is still the one that cannot load, so the contract error shows that the
  // schema is judged before the document is asked for.
  const auto first = check_needs_art(broken, "male_adult_thin", documents);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().text(), "needs art contract");
  const auto other = check_needs_art(reference_section(), "female", documents);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().text(), "needs art contract");
}

}  // namespace
}  // namespace kq::content
