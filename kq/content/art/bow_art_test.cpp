/*
 * Tests reading, writing and checking of the bow art section. One reference text, put together
 * from a fit per body, feeds the round trip, the precision test and the check test. The refused
 * forms are built separately, from array pieces left open so that each case can end them in its
 * own way. The check cases change a copy of the parsed reference and expect either a pass or the
 * single contract text.
 */
#include "kq/content/art/bow_art.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kq/content/art/art_test_support.h"

namespace kq::content {
namespace {

using art_test::pin;

// Three transforms, column by column. The first is the identity moved by (0.25, -0.5, 0.125),
// which sits in elements 12 to 14; the second is a quarter turn about z, sending x to y and y to
// -x; the third only moves. These numbers are exact in 32-bit floats, so they come back as
// written.
constexpr const char* kCarry =
    "[[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.25,-0.5,0.125,1.0],"
    "[0.0,1.0,0.0,0.0,-1.0,0.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0],"
    "[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,1.5,2.0,-3.0,1.0]]";

// The tag goes into the four pins, so the fits of two bodies differ while sharing the same carry.
std::string fit(const std::string& tag) {
  return R"({"weapon_bank":)" + pin(tag + ".weapon") + R"(,"item":)" + pin(tag + ".item") +
         R"(,"item_bank":)" + pin(tag + ".item_bank") + R"(,"quiver":)" + pin(tag + ".quiver") +
         R"(,"carry":)" + kCarry + "}";
}

// Unlike a text made just for the codec, this one passes check_bow_art as it stands. 0.625 is
// exact in a 32-bit float.
std::string reference() {
  return R"({"schema":"velquor.v4.bow-art/1","definition":8,"clips":["BowDraw","BowAim","BowRelease"],)"
         R"("joints":["bow.limb","bow.nock","bow.arrow"],"attach_joint":"hand.L","release_phase":0.625,)"
         R"("fits":{"female_adult_thin":)" + fit("f") + R"(,"male_adult_thin":)" + fit("m") + "}}";
}

TEST(BowArt, ReferenceRoundTrip) {
  art_test::expect_round_trip<bow_art::Art>(reference(), read_bow_art, bow_art_from_value,
                                            serialize_bow_art, bow_art_to_value);
  // A fit as its five elements reads as the object form; an integer phase reads as a float.
  const std::string fit_array = "[" + pin("m.weapon") + "," + pin("m.item") + "," + pin("m.item_bank") +
                                "," + pin("m.quiver") + "," + kCarry + "]";
  // The key m occurs twice with the same content. In a map that is accepted and leaves one entry,
  // while a repeated struct field is refused, as RefusedForms shows for schema.
  const auto art = read_bow_art(R"(["s",0,[],[],"j",1,{"m":)" + fit_array + R"(,"m":)" + fit_array + "}]");
  ASSERT_TRUE(art) << art.error().text();
  EXPECT_EQ(art->release_phase, 1.0f);
  ASSERT_EQ(art->fits.size(), 1u);
  EXPECT_EQ(json::write_canonical(art->fits.at("m")), fit("m"));
}

TEST(BowArt, SinglePrecisionValuesAreWidenedExactly) {
  // 0.1 as a 32-bit float is written as 0.1 and widened to its 64-bit value in the value form.
  auto art = *read_bow_art(reference());
  art.release_phase = 0.1f;
  std::string text;
  serialize_bow_art(text, art);
  EXPECT_NE(text.find(R"("release_phase":0.1,)"), std::string::npos) << text;
  const auto value = bow_art_to_value(art);
  ASSERT_TRUE(value);
  // 0.1f is about 0.1000000015 as a double, so a comparison with plain 0.1 would fail.
  EXPECT_EQ(*value->find("release_phase")->as_f64(), static_cast<double>(0.1f));
  art.release_phase = NAN;
  // JSON has no number for NaN: the value form holds null, and the conversion still succeeds.
  EXPECT_TRUE(bow_art_to_value(art)->find("release_phase")->is_null());
}

TEST(BowArt, RefusedForms) {
  // The first six elements, with the array still open for the fits.
  const std::string head = R"(["s",8,[],[],"j",0.5,)";
  // Four pins of a fit in array form, left open before its fifth element, the carry.
  const std::string pins = "[" + pin("a") + "," + pin("b") + "," + pin("c") + "," + pin("d") + ",";
  const std::string row = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1]";
  // 65536 is one past the largest u16. The last transform of a carry is tried with 15 numbers,
  // refused by length, and with 17, refused as trailing characters; the rows before it are
  // complete, so the error comes from that one.
  const art_test::Refused cases[] = {
      {R"({"schema":"s","definition":8,"clips":[],"joints":[],"attach_joint":"j","fits":{}})",
       "missing field `release_phase`"},
      {R"({"schema":"s","definition":8,"clips":[],"joints":[],"attach_joint":"j","release_phase":0.5})",
       "missing field `fits`"},
      {R"(["s",65536,[],[],"j",0.5,{}])", "invalid value: integer `65536`, expected u16"},
      {R"(["s",-1,[],[],"j",0.5,{}])", "invalid value: integer `-1`, expected u16"},
      {R"(["s",8.0,[],[],"j",0.5,{}])", "invalid type: floating point `8.0`, expected u16"},
      {R"(["s",8,[],[],"j",null,{}])", "invalid type: null, expected f32"},
      {R"(["s",8,[],[],"j","0.5",{}])", "invalid type: string \"0.5\", expected f32"},
      {head + "[]]", "invalid type: sequence, expected a map"},
      {head + "{},1]", "trailing characters"},
      {R"(["s",8,[],[],"j",0.5])", "invalid length 6, expected struct Art with 7 elements"},
      {head + R"({"m":)" + pins + "[" + row + "," + row + "]]}]", "invalid length 2, expected an array of length 3"},
      {head + R"({"m":)" + pins + "[" + row + "," + row + ",[0,0,0,0,0,0,0,0,0,0,0,0,0,0,1]]]}]",
       "invalid length 15, expected an array of length 16"},
      {head + R"({"m":)" + pins + "[" + row + "," + row + ",[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1]]]}]",
       "trailing characters"},
      {head + R"({"m":[)" + pin("a") + "," + pin("b") + "," + pin("c") + "," + pin("d") + "]}]",
       "invalid length 4, expected struct Fit with 5 elements"},
      {head + R"({"m":{"weapon_bank":)" + pin("a") + R"(,"bow":1}}])",
       "unknown field `bow`, expected one of `weapon_bank`, `item`, `item_bank`, `quiver`, `carry`"},
      {R"({"schema":"s","schema":"s"})", "duplicate field `schema`", true},
      {R"({"bow":1})", "unknown field `bow`, expected one of `schema`, `definition`, `clips`, `joints`, "
                      "`attach_joint`, `release_phase`, `fits`"},
      {"1", "invalid type: integer `1`, expected struct Art"},
  };
  art_test::expect_refused(cases, read_bow_art, bow_art_from_value);
}

TEST(BowArt, Check) {
  const auto good = *read_bow_art(reference());
  struct Case {
    const char* name;
    // A plain function pointer is enough, since no change here captures anything.
    void (*change)(bow_art::Art&);
    bool passes;
  };
  // In carry[1][3] the first index picks the transform and the second the element, so 3, 7 and 15
  // lie in the fourth row and 12 is the x translation. nextafter from 1 towards 0 gives the
  // largest float below 1, which still passes.
  const Case cases[] = {
      {"reference", [](bow_art::Art&) {}, true},
      {"schema", [](bow_art::Art& a) { a.schema += " "; }, false},
      {"definition", [](bow_art::Art& a) { a.definition = 9; }, false},
      {"clip order", [](bow_art::Art& a) { std::swap(a.clips[0], a.clips[2]); }, false},
      {"joints", [](bow_art::Art& a) { a.joints.pop_back(); }, false},
      {"attach joint", [](bow_art::Art& a) { a.attach_joint = "hand.R"; }, false},
      {"phase 0", [](bow_art::Art& a) { a.release_phase = 0; }, false},
      {"phase 1", [](bow_art::Art& a) { a.release_phase = 1; }, false},
      {"phase NaN", [](bow_art::Art& a) { a.release_phase = NAN; }, false},
      {"phase just below 1", [](bow_art::Art& a) { a.release_phase = std::nextafter(1.0f, 0.0f); }, true},
      {"no fits", [](bow_art::Art& a) { a.fits.clear(); }, false},
      {"five fits", [](bow_art::Art& a) {
         // The reference has two fits; three more make five, one over the limit.
         for (const char* n : {"a", "b", "c"}) a.fits[n] = a.fits.at("male_adult_thin");
       }, false},
      {"no fit for the body", [](bow_art::Art& a) { a.fits.erase("male_adult_thin"); }, false},
      {"negative zero in the fourth row", [](bow_art::Art& a) { a.fits.at("female_adult_thin").carry[1][3] = -0.0f; }, true},
      {"fourth row not zero", [](bow_art::Art& a) { a.fits.at("female_adult_thin").carry[2][7] = 0.5f; }, false},
      {"last element not one", [](bow_art::Art& a) { a.fits.at("male_adult_thin").carry[0][15] = 2; }, false},
      {"infinite translation", [](bow_art::Art& a) { a.fits.at("male_adult_thin").carry[0][12] = INFINITY; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto art = good;
    c.change(art);
    const auto result = check_bow_art(art, "male_adult_thin");
    EXPECT_EQ(result.has_value(), c.passes);
    if (!result) {
      EXPECT_EQ(result.error().text(), "bow art contract");
    }
  }
}

}  // namespace
}  // namespace kq::content
