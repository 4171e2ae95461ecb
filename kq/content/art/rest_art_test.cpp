/*
 * Tests how the rest art section is read, written, refused and checked. The reference text carries
 * extreme entry points that can be read but lie out of bounds, so it suits the round trip and
 * fails the check. The check test therefore resets the points to zero before each case applies its
 * change.
 */
#include "kq/content/art/rest_art.h"

#include <gtest/gtest.h>

#include "kq/content/art/art_test_support.h"

namespace kq::content {
namespace {

using art_test::pin;

// The points include the lowest and highest 32-bit values, -2147483648 and 2147483647, which have
// to come back unchanged. Members and fit names stand in the writer's order, as its output is
// compared with this text.
std::string reference() {
  return R"({"schema":"velquor.v4.rest-art/1","clips":["SitDown","Sit","StandUp","LieDown","Sleep","GetUp"],)"
         R"("fits":{"female_adult_thin":{"bank":)" + pin("rest_f.bank") +
         R"(,"seat_entry_mm":[-2000,0,2000],"bed_entry_mm":[0,0,0]},"male_adult_thin":{"bank":)" +
         pin("rest_m.bank") + R"(,"seat_entry_mm":[10,0,-2147483648],"bed_entry_mm":[2147483647,0,5]}}})";
}

TEST(RestArt, ReferenceRoundTrip) {
  art_test::expect_round_trip<rest_art::Art>(reference(), deserialize_rest_art, rest_art_from_value,
                                             serialize_rest_art, rest_art_to_value);
  // The array forms and another member order read the same record.
  const std::string arrays = R"(["velquor.v4.rest-art/1",["SitDown","Sit","StandUp","LieDown","Sleep","GetUp"],)"
                             R"({"male_adult_thin":[)" + pin("rest_m.bank") +
                             R"(,[10,0,-2147483648],[2147483647,0,5]],"female_adult_thin":{"bed_entry_mm":[0,0,0],)"
                             R"("seat_entry_mm":[-2000,0,2000],"bank":)" + pin("rest_f.bank") + "}}]";
  const auto art = deserialize_rest_art(arrays);
  ASSERT_TRUE(art) << art.error().text();
  std::string out;
  serialize_rest_art(out, *art);
  EXPECT_EQ(out, reference());
  // A repeated fit name keeps the later fit.
  const auto repeated = deserialize_rest_art(R"({"schema":"s","clips":[],"fits":{"a":[)" + pin("x") +
                                             R"(,[1,0,1],[1,0,1]],"a":[)" + pin("y") + R"(,[2,0,2],[2,0,2]]}})");
  ASSERT_TRUE(repeated);
  // One entry is left, and its path y comes from the second of the two fits named a.
  ASSERT_EQ(repeated->fits.size(), 1u);
  EXPECT_EQ(repeated->fits.at("a").bank.path, "y");
}

TEST(RestArt, RefusedForms) {
  // A point needs exactly three whole numbers: two give an invalid length, four give trailing
  // characters and 0.5 gives a type error. 2147483648 is one above the signed 32-bit limit. A
  // missing point is named in the object form, while the array form reports only the length.
  const art_test::Refused cases[] = {
      {R"({"schema":"s","clips":[]})", "missing field `fits`"},
      {R"({"schema":"s","clips":[],"fits":{},"extra":1})", "unknown field `extra`, expected one of `schema`, `clips`, `fits`"},
      {R"({"schema":"s","schema":"s","clips":[],"fits":{}})", "duplicate field `schema`", true},
      {R"(["s",[]])", "invalid length 2, expected struct Art with 3 elements"},
      {R"(["s",[],{},1])", "trailing characters"},
      {R"(["s",[],{"a":[)" + pin("b") + ",[0,0]]}])", "invalid length 2, expected an array of length 3"},
      {R"(["s",[],{"a":[)" + pin("b") + ",[0,0,0,0],[0,0,0]]}])", "trailing characters"},
      {R"(["s",[],{"a":[)" + pin("b") + ",[0,0.5,0],[0,0,0]]}])", "invalid type: floating point `0.5`, expected i32"},
      {R"(["s",[],{"a":[)" + pin("b") + ",[0,2147483648,0],[0,0,0]]}])", "invalid value: integer `2147483648`, expected i32"},
      {R"(["s",[],{"a":{"bank":)" + pin("b") + R"(,"seat_entry_mm":[0,0,0]}}])", "missing field `bed_entry_mm`"},
      {R"(["s",[],{"a":[)" + pin("b") + ",[0,0,0]]}])", "invalid length 2, expected struct Fit with 3 elements"},
      {R"(["s",[],[]])", "invalid type: sequence, expected a map"},
      {"null", "invalid type: null, expected struct Art"},
  };
  art_test::expect_refused(cases, deserialize_rest_art, rest_art_from_value);
}

TEST(RestArt, Check) {
  const auto good = *deserialize_rest_art(reference());
  struct Case {
    const char* name;
    void (*change)(rest_art::Art&);
    bool passes;
  };
  // Erasing the male fit leaves one fit, a permitted number, so it is the missing name that
  // refuses the section. The bound cases change the female fit although the check runs for the
  // male body.
  const Case cases[] = {
      {"sound", [](rest_art::Art&) {}, true},
      {"schema", [](rest_art::Art& a) { a.schema = "velquor.v4.rest-art/2"; }, false},
      {"clip order", [](rest_art::Art& a) { std::swap(a.clips[0], a.clips[1]); }, false},
      {"seventh clip", [](rest_art::Art& a) { a.clips.push_back("Nap"); }, false},
      {"clip case", [](rest_art::Art& a) { a.clips[1] = "sit"; }, false},
      {"no fits", [](rest_art::Art& a) { a.fits.clear(); }, false},
      {"four fits", [](rest_art::Art& a) {
         // Inserting into a std::map keeps references to its other entries valid, so an entry can
         // be copied straight into a new one. Two fits plus two make four, the highest number
         // allowed.
         a.fits["a"] = a.fits.at("male_adult_thin");
         a.fits["b"] = a.fits.at("male_adult_thin");
       }, true},
      {"five fits", [](rest_art::Art& a) {
         // Two fits plus three make five, one too many; the copied points are in bounds, so the
         // count alone refuses the section.
         for (const char* n : {"a", "b", "c"}) a.fits[n] = a.fits.at("female_adult_thin");
       }, false},
      {"no fit for the body", [](rest_art::Art& a) { a.fits.erase("male_adult_thin"); }, false},
      {"seat above the floor", [](rest_art::Art& a) { a.fits.at("female_adult_thin").seat_entry_mm[1] = 1; }, false},
      {"bed above the floor", [](rest_art::Art& a) { a.fits.at("female_adult_thin").bed_entry_mm[1] = -1; }, false},
      {"bed at the bound", [](rest_art::Art& a) { a.fits.at("female_adult_thin").bed_entry_mm = {-2000, 0, 2000}; }, true},
      {"bed past the bound", [](rest_art::Art& a) { a.fits.at("female_adult_thin").bed_entry_mm[2] = 2001; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto art = good;
    // Has to run before the change: afterwards it would wipe out the edited points, and the cases
    // that expect a refusal for a point would pass the check.
    for (auto& [name, fit] : art.fits) fit.seat_entry_mm = fit.bed_entry_mm = {0, 0, 0};
    c.change(art);
    const auto result = check_rest_art(art, "male_adult_thin");
    EXPECT_EQ(result.has_value(), c.passes);
    if (!result) {
      EXPECT_EQ(result.error().text(), "rest art contract");
    }
  }
  // The reference's own entry points lie past the bounds.
  EXPECT_FALSE(check_rest_art(good, "male_adult_thin"));
}

}  // namespace
}  // namespace kq::content
