#include "kq/content/art/tabletop_art.h"

#include <gtest/gtest.h>

#include "kq/content/art/art_test_support.h"

namespace kq::content {
namespace {

using art_test::pin;

std::string reference(bool dominoes) {
  return R"({"schema":"velquor.v4.tabletop-art/1","chess":)" + pin("chess.glb", 2816376) +
         (dominoes ? R"(,"dominoes":)" + pin("dominoes.glb", 2442260) : std::string()) +
         R"(,"reach":{"female_adult_thin":)" + pin("reach_f.bank", 849912) + R"(,"male_adult_thin":)" +
         pin("reach_m.bank", 850576) + "}}";
}

TEST(TabletopArt, ReferenceRoundTrip) {
  for (bool dominoes : {true, false}) {
    SCOPED_TRACE(dominoes);
    art_test::expect_round_trip<tabletop_art::Art>(reference(dominoes), read_tabletop_art,
                                                   tabletop_art_from_value, serialize_tabletop_art,
                                                   tabletop_art_to_value);
  }
  // Dominoes given as null, or as null in the array form, is no dominoes; a repeated reach key
  // keeps the pin given second.
  const std::string forms[] = {
      R"({"schema":"velquor.v4.tabletop-art/1","dominoes":null,"chess":)" + pin("chess.glb", 2816376) +
          R"(,"reach":{"male_adult_thin":)" + pin("x") + R"(,"female_adult_thin":)" + pin("reach_f.bank", 849912) +
          R"(,"male_adult_thin":)" + pin("reach_m.bank", 850576) + "}}",
      R"(["velquor.v4.tabletop-art/1",)" + pin("chess.glb", 2816376) + R"(,null,{"female_adult_thin":)" +
          pin("reach_f.bank", 849912) + R"(,"male_adult_thin":)" + pin("reach_m.bank", 850576) + "}]",
  };
  for (const auto& text : forms) {
    const auto art = read_tabletop_art(text);
    ASSERT_TRUE(art) << art.error().text();
    EXPECT_FALSE(art->dominoes);
    std::string out;
    serialize_tabletop_art(out, *art);
    EXPECT_EQ(out, reference(false));
  }
}

TEST(TabletopArt, RefusedForms) {
  const art_test::Refused cases[] = {
      {R"(["s",)" + pin("c") + ",null]", "invalid length 3, expected struct Art with 4 elements"},
      {R"(["s",)" + pin("c") + ",null,[]]", "invalid type: sequence, expected a map"},
      {R"({"schema":"s","chess":)" + pin("c") + R"(,"reach":{},"bare":1})",
       "unknown field `bare`, expected one of `schema`, `chess`, `dominoes`, `reach`"},
      {R"({"schema":"s","reach":{}})", "missing field `chess`"},
      {R"({"schema":"s","chess":)" + pin("c") + "}", "missing field `reach`"},
      {R"(["s",null,null,{}])", "invalid type: null, expected struct FilePin"},
  };
  art_test::expect_refused(cases, read_tabletop_art, tabletop_art_from_value);
}

}  // namespace
}  // namespace kq::content
