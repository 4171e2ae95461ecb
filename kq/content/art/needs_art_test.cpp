#include "kq/content/art/needs_art.h"

#include <gtest/gtest.h>

#include "kq/content/art/art_test_support.h"

namespace kq::content {
namespace {

using art_test::pin;

std::string hand(const std::string& joint = "hand.R") {
  return R"({"joint":")" + joint + R"(","translation_m":[0.01,-0.5,100.0],"rotation_xyzw":[0.0,0.0,0.0,1.0]})";
}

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
  const std::string head = R"(["s",["Drink","DrinkSpring"],1,)" + pin("c") + ",";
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

}  // namespace
}  // namespace kq::content
