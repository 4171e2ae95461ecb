/*
 * Tests the reading, writing and checking of the fishing art section. One reference text serves
 * both sides: it goes through the readers and writers as it stands, and the check test adjusts it
 * until it passes and then breaks one rule per case. Refused texts are matched by their exact
 * message, whereas a refused section always gives the same contract error.
 */
#include "kq/content/art/fishing_art.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kq/content/art/art_test_support.h"

namespace kq::content {
namespace {

using art_test::pin;

// The tag makes the pins of one fit differ from those of another, so a test can see which fit it
// got back. The 1e+16 is there for the spelling of large doubles.
std::string fit(const std::string& tag) {
  return R"({"bank":)" + pin(tag + ".bank") + R"(,"rod":)" + pin(tag + ".rod") + R"(,"rod_bank":)" +
         pin(tag + ".rod_bank") +
         R"(,"rod_in_right_hand":{"joint":"hand.R","translation_m":[0.0,-0.05,1e+16],"rotation_xyzw":[0.0,0.0,0.0,1.0]}})";
}

// Several values sit on a limit: a wait of 1 tick, a retrieve of 600, clear_water at 0, and splash
// and landed on the last tick of their clips. The drop of -5 shows that the field reads as signed,
// though check_fishing_art refuses anything below 1.
std::string reference() {
  return R"({"schema":"velquor.v4.fishing-art/1","clips":["FishCast","FishWait","FishRetrieve"],)"
         R"("joints":["rod","rod.float"],"ticks":{"FishCast":48,"FishRetrieve":600,"FishWait":1},)"
         R"("events":{"FishCast":{"release":20,"splash":48},"FishRetrieve":{"clear_water":0,"landed":600},"FishWait":{}},)"
         R"("float_drop_mm":-5,"fits":{"female_adult_thin":)" + fit("f") + R"(,"male_adult_thin":)" + fit("m") + "}}";
}

TEST(FishingArt, ReferenceRoundTrip) {
  art_test::expect_round_trip<fishing_art::Art>(reference(), read_fishing_art, fishing_art_from_value,
                                                serialize_fishing_art, fishing_art_to_value);
  // A fit and its pose as arrays, integers in the pose, a repeated fit name: the later fit stands.
  const std::string fit_array = "[" + pin("m.bank") + "," + pin("m.rod") + "," + pin("m.rod_bank") +
                                R"(,["hand.R",[0,-0.05,1e16],[0,0,0,1]]])";
  const auto art = read_fishing_art(R"(["s",[],[],{},{},2,{"m":)" + fit("f") + R"(,"m":)" + fit_array + "}]");
  ASSERT_TRUE(art) << art.error().text();
  // The name m first holds the fit tagged f, so matching fit("m") proves that the later entry
  // replaced it whole. The integers 0 and 1 of the pose come back as 0.0 and 1.0, and 1e16 as
  // 1e+16.
  EXPECT_EQ(json::write_canonical(art->fits.at("m")), fit("m"));
}

TEST(FishingArt, RefusedForms) {
  // Stops inside the array of a fit, after its three pins, so that each case supplies the pose as
  // the fourth element and then closes the fit, the map of fits and the section.
  const std::string head = R"(["s",[],[],{},{},2,{"m":[)" + pin("a") + "," + pin("b") + "," + pin("c") + ",";
  // 4294967296 is 2 to the power 32, one more than a u32 can hold. A float is refused for an
  // integer field even when it is whole, as with 1.0 and 2.0.
  const art_test::Refused cases[] = {
      {"{}", "missing field `schema`"},
      {R"(["s",[],[],{"FishCast":-1},{},2,{}])", "invalid value: integer `-1`, expected u32"},
      {R"(["s",[],[],{"FishCast":4294967296},{},2,{}])", "invalid value: integer `4294967296`, expected u32"},
      {R"(["s",[],[],{"FishCast":1.5},{},2,{}])", "invalid type: floating point `1.5`, expected u32"},
      {R"(["s",[],[],{},{"FishCast":{"release":1.0}},2,{}])", "invalid type: floating point `1.0`, expected u32"},
      {R"(["s",[],[],{},{},2.0,{}])", "invalid type: floating point `2.0`, expected i32"},
      {R"(["s",[],[],{},{},2])", "invalid length 6, expected struct Art with 7 elements"},
      {R"(["s",[],[],{},[],2,{}])", "invalid type: sequence, expected a map"},
      {head + R"(["hand.R",[0,0],[0,0,0,1]]]}])", "invalid length 2, expected an array of length 3"},
      {head + R"(["hand.R",[0,0,0,0],[0,0,0,1]]]}])", "trailing characters"},
      {head + R"(["hand.R",[0,0,0],[0,0,1]]]}])", "invalid length 3, expected an array of length 4"},
      {head + R"(["hand.R",[0,0,0],[0,0,0,1,0]]]}])", "trailing characters"},
      {head + R"({"joint":"hand.R","translation_m":[0,0,0],"rotation_xyzw":[0,0,0,1],"scale":1}]}])",
       "unknown field `scale`, expected one of `joint`, `translation_m`, `rotation_xyzw`"},
      {head + R"(["hand.R",[0,0,0]]]}])", "invalid length 2, expected struct Hand with 3 elements"},
      {R"(["s",[],[],{},{},2,{"m":[)" + pin("a") + "]}]", "invalid length 1, expected struct Fit with 4 elements"},
      {"null", "invalid type: null, expected struct Art"},
  };
  art_test::expect_refused(cases, read_fishing_art, fishing_art_from_value);
}

TEST(FishingArt, Check) {
  // The reference text does not pass the check as it stands, since its drop is negative. The drop
  // and the translations get ordinary values here, and the first case confirms that the result is
  // accepted.
  auto good = *read_fishing_art(reference());
  good.float_drop_mm = 300;
  for (auto& [name, fit] : good.fits) fit.rod_in_right_hand.translation_m = {0, -0.05, 0.2};
  // No change captures anything, so a plain function pointer can hold each of them.
  struct Case {
    const char* name;
    void (*change)(fishing_art::Art&);
    bool passes;
  };
  const Case cases[] = {
      {"sound", [](fishing_art::Art&) {}, true},
      {"schema", [](fishing_art::Art& a) { a.schema = "velquor.v4.fishing-art/2"; }, false},
      {"clip order", [](fishing_art::Art& a) { std::swap(a.clips[1], a.clips[2]); }, false},
      {"joints", [](fishing_art::Art& a) { a.joints = {"rod"}; }, false},
      {"a fourth tick", [](fishing_art::Art& a) { a.ticks["FishIdle"] = 5; }, false},
      {"tick 0", [](fishing_art::Art& a) { a.ticks["FishWait"] = 0; }, false},
      {"tick 601", [](fishing_art::Art& a) { a.ticks["FishRetrieve"] = 601; }, false},
      {"events without a clip", [](fishing_art::Art& a) { a.events.erase("FishWait"); }, false},
      {"no splash", [](fishing_art::Art& a) { a.events["FishCast"].erase("splash"); }, false},
      {"splash after the cast", [](fishing_art::Art& a) { a.events["FishCast"]["splash"] = 49; }, false},
      {"release at the splash", [](fishing_art::Art& a) { a.events["FishCast"]["release"] = 48; }, false},
      {"landed before clear water", [](fishing_art::Art& a) {
         // Both events exist and lie within the clip's 600 ticks, so only their order, 600 before
         // 599, can cause the refusal.
         a.events["FishRetrieve"]["clear_water"] = 600;
         a.events["FishRetrieve"]["landed"] = 599;
       }, false},
      {"no landing", [](fishing_art::Art& a) { a.events["FishRetrieve"].erase("landed"); }, false},
      {"drop 0", [](fishing_art::Art& a) { a.float_drop_mm = 0; }, false},
      {"drop 2000", [](fishing_art::Art& a) { a.float_drop_mm = 2000; }, true},
      {"drop 2001", [](fishing_art::Art& a) { a.float_drop_mm = 2001; }, false},
      {"no fit for the body", [](fishing_art::Art& a) { a.fits.erase("male_adult_thin"); }, false},
      {"five fits", [](fishing_art::Art& a) {
         // With the two fits already there this makes five, and at most four are allowed.
         for (const char* n : {"a", "b", "c"}) a.fits[n] = a.fits.at("male_adult_thin");
       }, false},
      {"left hand", [](fishing_art::Art& a) { a.fits.at("female_adult_thin").rod_in_right_hand.joint = "hand.L"; }, false},
      {"rotation within 0.001", [](fishing_art::Art& a) {
         // The squared length is 1.00080016, which is 0.0008 away from 1.
         a.fits.at("female_adult_thin").rod_in_right_hand.rotation_xyzw = {0, 0, 0, 1.0004};
       }, true},
      {"rotation beyond 0.001", [](fishing_art::Art& a) {
         // The length is only 0.0005 off, but its square is 1.00100025 and so just over 0.001 away
         // from 1. Together with the case above this pins the tolerance to the squared length.
         a.fits.at("female_adult_thin").rod_in_right_hand.rotation_xyzw = {0, 0, 0, 1.0005};
       }, false},
      {"translation NaN", [](fishing_art::Art& a) {
         a.fits.at("male_adult_thin").rod_in_right_hand.translation_m[2] = NAN;
       }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The change works on a copy, which keeps the accepted section intact for the next case.
    auto art = good;
    c.change(art);
    const auto result = check_fishing_art(art, "male_adult_thin");
    EXPECT_EQ(result.has_value(), c.passes);
    // An error exists only on a refused section, so its text is read only then.
    if (!result) {
      EXPECT_EQ(result.error().text(), "fishing art contract");
    }
  }
}

}  // namespace
}  // namespace kq::content
