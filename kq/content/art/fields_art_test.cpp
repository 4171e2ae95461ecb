#include "kq/content/art/fields_art.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kq/content/art/art_test_support.h"

namespace kq::content {
namespace {

using art_test::pin;

std::string hand() {
  return R"({"joint":"hand.R","translation_m":[0.0,0.02,-0.01],"rotation_xyzw":[0.5,0.5,0.5,0.5]})";
}

std::string fit(const std::string& tag) {
  return R"({"bank":)" + pin(tag + ".bank") + R"(,"in_right_hand":{"held_cabbage":)" + hand() +
         R"(,"held_carrot":)" + hand() + R"(,"watering_can":)" + hand() + "}}";
}

std::string reference() {
  return R"({"schema":"velquor.v4.fields-art/1","clips":["WaterCrop","PickCrop"],)"
         R"("ticks":{"PickCrop":216,"WaterCrop":240},"pours":[[10,200],[0,240]],"pick":40,"stow":216,)"
         R"("drawn":{"PickCrop":[40,216],"WaterCrop":[0,240]},"crop_socket_mm":[0,120,-3],)"
         R"("plot_asset":"furlong:crop_plot","models":{"cabbage_1":)" + pin("c1.glb") + R"(,"plot_soaked":)" +
         pin("soaked.glb") + R"(},"crops":{"crop.cabbage":{"stages":["cabbage_1","cabbage_1","cabbage_1"],)"
         R"("held":"cabbage_1"}},"plots":[{"id":1,"crop":"crop.cabbage","placement":"plot.1"},)"
         R"({"id":255,"crop":"crop.cabbage","placement":"plot.2"}],"fits":{"male_adult_thin":)" + fit("m") + "}}";
}

TEST(FieldsArt, ReferenceRoundTrip) {
  art_test::expect_round_trip<fields_art::Art>(reference(), read_fields_art, fields_art_from_value,
                                               serialize_fields_art, fields_art_to_value);
  // The array forms of the art, a crop and a plot read as their objects; a repeated tick keeps
  // its later value.
  const std::string arrays =
      R"(["velquor.v4.fields-art/1",["WaterCrop","PickCrop"],{"WaterCrop":0,"PickCrop":216,"WaterCrop":240},)"
      R"([[10,200],[0,240]],40,216,{"WaterCrop":[0,240],"PickCrop":[40,216]},[0,120,-3],"furlong:crop_plot",)"
      R"({"plot_soaked":)" + pin("soaked.glb") + R"(,"cabbage_1":)" + pin("c1.glb") +
      R"(},{"crop.cabbage":[["cabbage_1","cabbage_1","cabbage_1"],"cabbage_1"]},)"
      R"([[1,"crop.cabbage","plot.1"],[255,"crop.cabbage","plot.2"]],{"male_adult_thin":[)" + pin("m.bank") +
      R"(,{"watering_can":)" + hand() + R"(,"held_carrot":)" + hand() + R"(,"held_cabbage":)" + hand() + "}]}]";
  const auto art = read_fields_art(arrays);
  ASSERT_TRUE(art) << art.error().text();
  std::string text;
  serialize_fields_art(text, *art);
  EXPECT_EQ(text, reference());
  // Any change of a pose's float changes the text.
  auto changed = *art;
  changed.fits.begin()->second.in_right_hand.begin()->second.rotation_xyzw[0] = std::nextafter(0.5, 1.0);
  std::string changed_text;
  serialize_fields_art(changed_text, changed);
  EXPECT_NE(changed_text, text);
}

TEST(FieldsArt, RefusedForms) {
  // The thirteen fields with one of them replaced.
  const auto art = [](int index, const std::string& value) {
    std::string fields[] = {R"("s")", "[]", "{}", "[]", "1", "2", "{}", "[0,1,0]", R"("p")", "{}", "{}", "[]", "{}"};
    fields[index] = value;
    std::string out = "[";
    for (int i = 0; i < 13; ++i) out += (i ? "," : "") + fields[i];
    return out + "]";
  };
  const art_test::Refused cases[] = {
      {R"({"schema":"s","clips":[],"ticks":{},"pick":1,"stow":2,"drawn":{},"crop_socket_mm":[0,1,0],)"
       R"("plot_asset":"p","models":{},"crops":{},"plots":[],"fits":{}})",
       "missing field `pours`"},
      {art(7, "[0,1]"), "invalid length 2, expected an array of length 3"},
      {art(7, "[0,1,0,0]"), "trailing characters"},
      {art(10, R"({"c":[["a","b"],"h"]})"), "invalid length 2, expected an array of length 3"},
      {art(10, R"({"c":[["a","b","c","d"],"h"]})"), "trailing characters"},
      {art(11, R"([[256,"c","p"]])"), "invalid value: integer `256`, expected u8"},
      {art(11, R"([[-1,"c","p"]])"), "invalid value: integer `-1`, expected u8"},
      {art(11, R"([[1,"c"]])"), "invalid length 2, expected struct Plot with 3 elements"},
      {art(4, "3.0"), "invalid type: floating point `3.0`, expected u32"},
      {art(6, R"({"PickCrop":[1,2,3]})"), "trailing characters"},
      {art(3, "[[1]]"), "invalid length 1, expected an array of length 2"},
      {art(12, R"({"m":[)" + pin("b") + "]})"), "invalid length 1, expected struct Fit with 2 elements"},
      {art(10, R"({"c":[["a","b","c"]]})"), "invalid length 1, expected struct Crop with 2 elements"},
      {art(12, R"({"m":[)" + pin("b") + R"(,{"x":{"joint":"hand.R"}}]})"), "missing field `translation_m`"},
      {R"(["s",[]])", "invalid length 2, expected struct Art with 13 elements"},
      {R"({"farm":1})",
       "unknown field `farm`, expected one of `schema`, `clips`, `ticks`, `pours`, `pick`, `stow`, `drawn`, "
       "`crop_socket_mm`, `plot_asset`, `models`, `crops`, `plots`, `fits`"},
  };
  art_test::expect_refused(cases, read_fields_art, fields_art_from_value);
  // The list of pours may be empty, and negative socket offsets read.
  EXPECT_TRUE(read_fields_art(art(7, "[-1,-120,-3]")));
}

}  // namespace
}  // namespace kq::content
