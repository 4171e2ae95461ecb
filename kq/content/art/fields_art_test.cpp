/*
 * Tests the fields art section from two sides: its JSON forms and the rules of check_fields_art.
 * The reading tests work on small texts built by the helpers at the top, which need only be
 * readable and need not obey the section's rules. The checking tests start from the content pack's
 * reference section, change one thing and compare the outcome as text. Since a section must also
 * agree with a fields document, the last test supplies a document that does not load, to tell that
 * agreement apart from the section's own rules.
 */
#include "kq/content/art/fields_art.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "kq/content/art/art_test_support.h"
#include "kq/content/chain/embedded_documents.h"
#include "tools/content-pack/art_pack.h"

namespace kq::content {
namespace {

using art_test::pin;

// The rotation has unit length, as four times 0.5 squared is 1. Zeros are spelled 0.0 because the
// text is compared with serialized doubles.
std::string hand() {
  return R"({"joint":"hand.R","translation_m":[0.0,0.02,-0.01],"rotation_xyzw":[0.5,0.5,0.5,0.5]})";
}

// The held names stand in sorted order, the order in which the std::map behind in_right_hand is
// written out. Another order would still read but would not match the serialized text.
std::string fit(const std::string& tag) {
  return R"({"bank":)" + pin(tag + ".bank") + R"(,"in_right_hand":{"held_cabbage":)" + hand() +
         R"(,"held_carrot":)" + hand() + R"(,"watering_can":)" + hand() + "}}";
}

// Fields stand in the order of the section's field list and map keys are sorted, so PickCrop
// precedes WaterCrop in the ticks although the clips list has them the other way round. Pours and
// plots are vectors and keep the order given here. Plot id 255 is the largest value a u8 holds.
// The section is for reading only: with no watering_can model it would not pass check_fields_art.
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
  // Ticks, drawn windows, models and held items were given with their keys out of order, and the
  // maps bring them back to sorted order. WaterCrop was given as 0 and then 240, so a reader that
  // kept the first value would fail here.
  EXPECT_EQ(text, reference());
  // Any change of a pose's float changes the text.
  auto changed = *art;
  // The smallest possible step up from 0.5, about 1.1e-16, in the first pose of the only fit. A
  // writer that rounded to fewer digits than a double needs would give the same text for both
  // sections.
  changed.fits.begin()->second.in_right_hand.begin()->second.rotation_xyzw[0] = std::nextafter(0.5, 1.0);
  std::string changed_text;
  serialize_fields_art(changed_text, changed);
  EXPECT_NE(changed_text, text);
}

TEST(FieldsArt, RefusedForms) {
  // The thirteen fields with one of them replaced.
  const auto art = [](int index, const std::string& value) {
    // One entry per field, in field list order, so an index picks a field: 3 is the pours, 7 the
    // socket, 10 the crops, 11 the plots, 12 the fits. Each default is a valid value of its type,
    // which leaves the replaced entry as the sole cause of a refusal.
    std::string fields[] = {R"("s")", "[]", "{}", "[]", "1", "2", "{}", "[0,1,0]", R"("p")", "{}", "{}", "[]", "{}"};
    fields[index] = value;
    std::string out = "[";
    for (int i = 0; i < 13; ++i) out += (i ? "," : "") + fields[i];
    return out + "]";
  };
  // Fixed-length arrays fail in two ways. One that is too short reports the length found, while
  // one that is too long reports trailing characters, because a further element stands where the
  // closing bracket is due. The nested cases show that the same holds inside crops, drawn windows
  // and fits.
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
  // Both ways in, from text and from a parsed value, are held to the same table.
  art_test::expect_refused(cases, read_fields_art, fields_art_from_value);
  // The list of pours may be empty, and negative socket offsets read.
  EXPECT_TRUE(read_fields_art(art(7, "[-1,-120,-3]")));
}

// Gives a fresh section on each call, so a test may change it freely. The cases below lean on its
// numbers: pick 60, stow 180, a PickCrop of 216 ticks, a WaterCrop of 240, and one fit each for
// male_adult_thin and female_adult_thin.
fields_art::Art reference_section() {
  content_pack::Pack pack;
  return *read_fields_art(content_pack::reference_fields_art(pack));
}

// Turns success and failure into one string, so that a case can state either outcome in a single
// column. It uses the overload without documents and so compares with the program's own fields
// document.
std::string checked(const fields_art::Art& art, std::string_view fit = "male_adult_thin") {
  const auto status = check_fields_art(art, fit);
  return status ? "ok" : status.error().text();
}

TEST(FieldsArt, Check) {
  using fields_art::Art;
  // The change is a std::function and not a plain function pointer because the pose helper returns
  // lambdas with captures.
  struct Case {
    const char* name;
    std::function<void(Art&)> change;
    const char* result;
  };
  // Wraps an edit of one pose as a change of the whole section. The edit is captured by value,
  // since the returned lambda is called long after this helper has returned.
  const auto pose = [](std::function<void(art::Hand&)> edit) {
    return [edit](Art& a) { edit(a.fits.at("male_adult_thin").in_right_hand.at("watering_can")); };
  };
  const char* const kBroken = "fields art contract";
  // Where rules are linked, a case changes the linked values together, so that the rule it names
  // is the one at stake: moving stow to 216 also moves the drawn window's end to 216. The cases
  // that expect ok mark the last accepted value beside a refused one, such as stow 216 and 217 or
  // socket height 200 and 201.
  const Case cases[] = {
      {"reference", [](Art&) {}, "ok"},
      {"schema", [](Art& a) { a.schema = "velquor.v4.fields-art/2"; }, kBroken},
      {"clips swapped", [](Art& a) { std::swap(a.clips[0], a.clips[1]); }, kBroken},
      {"a third clip", [](Art& a) { a.clips.push_back("WaterCrop"); }, kBroken},
      {"a third tick", [](Art& a) { a.ticks["Other"] = 10; }, kBroken},
      {"a third drawn window", [](Art& a) { a.drawn["Other"] = {0, 1}; }, kBroken},
      // The clip lengths are also those of the fields document, so 1 and 600 show only the
      // bounds' order: 601 fails there first.
      {"tick 601", [](Art& a) { a.ticks["PickCrop"] = 601; }, kBroken},
      {"tick 0", [](Art& a) { a.ticks["PickCrop"] = 0; }, kBroken},
      {"water drawn from 1", [](Art& a) { a.drawn["WaterCrop"] = {1, 240}; }, kBroken},
      {"water drawn to one before the end", [](Art& a) { a.drawn["WaterCrop"] = {0, 239}; }, kBroken},
      {"pick drawn apart from pick and stow", [](Art& a) { a.drawn["PickCrop"] = {60, 181}; }, kBroken},
      {"pick 0", [](Art& a) { a.pick = 0; a.drawn["PickCrop"] = {0, 180}; }, kBroken},
      {"pick equal to stow", [](Art& a) { a.pick = 180; a.drawn["PickCrop"] = {180, 180}; }, kBroken},
      {"stow at the clip's end", [](Art& a) { a.stow = 216; a.drawn["PickCrop"] = {60, 216}; }, "ok"},
      {"stow past the clip's end", [](Art& a) { a.stow = 217; a.drawn["PickCrop"] = {60, 217}; }, kBroken},
      {"no pours", [](Art& a) { a.pours.clear(); }, kBroken},
      {"pour to the end, overlapping, out of order", [](Art& a) { a.pours = {{100, 240}, {0, 120}}; }, "ok"},
      {"empty pour", [](Art& a) { a.pours = {{5, 5}}; }, kBroken},
      {"pour past the end", [](Art& a) { a.pours = {{0, 241}}; }, kBroken},
      {"socket 200 high", [](Art& a) { a.crop_socket_mm = {0, 200, 0}; }, "ok"},
      {"socket 1 high", [](Art& a) { a.crop_socket_mm = {0, 1, 0}; }, "ok"},
      {"socket 201 high", [](Art& a) { a.crop_socket_mm = {0, 201, 0}; }, kBroken},
      {"socket 0 high", [](Art& a) { a.crop_socket_mm = {0, 0, 0}; }, kBroken},
      {"socket below", [](Art& a) { a.crop_socket_mm = {0, -5, 0}; }, kBroken},
      {"socket aside", [](Art& a) { a.crop_socket_mm = {1, 100, 0}; }, kBroken},
      {"plot asset", [](Art& a) { a.plot_asset = "furlong:crop_plot2"; }, kBroken},
      {"further models", [](Art& a) { a.models["spare"] = a.models.at("plot_soaked"); }, "ok"},
      {"no soaked plot", [](Art& a) { a.models.erase("plot_soaked"); }, kBroken},
      {"no watering can", [](Art& a) { a.models.erase("watering_can"); }, kBroken},
      {"held crop not a model", [](Art& a) { a.crops["crop.carrot"].held = "nothing"; }, kBroken},
      {"stage not a model", [](Art& a) { a.crops["crop.cabbage"].stages[2] = "nothing"; }, kBroken},
      {"plot ids out of order", [](Art& a) { std::swap(a.plots[0].id, a.plots[1].id); }, kBroken},
      {"plot crop not a crop", [](Art& a) { a.plots[3].crop = "crop.turnip"; }, kBroken},
      {"seventeen plots", [](Art& a) {
         // The added plots are copies of the last one and would repeat its id, so all ids are
         // rewritten as 1 to 17. The ids are then in order and cannot be the reason for the
         // refusal.
         a.plots.resize(17, a.plots.back());
         for (std::size_t i = 0; i < a.plots.size(); ++i) a.plots[i].id = static_cast<std::uint8_t>(i + 1);
       }, kBroken},
      // Agreement with the compiled fields document.
      {"a plot fewer than the document", [](Art& a) { a.plots.pop_back(); }, kBroken},
      {"a plot's placement", [](Art& a) { a.plots[11].placement = "furlong:crop_plot.13"; }, kBroken},
      {"a plot's crop", [](Art& a) { a.plots[0].crop = "crop.cabbage"; }, kBroken},
      {"a crop the document lacks",
       [](Art& a) { a.crops["crop.turnip"] = a.crops.at("crop.carrot"); }, kBroken},
      {"watering clip apart from the document's",
       [](Art& a) {
         // The drawn window must span the whole clip, so it grows along with the tick. That leaves
         // the length itself, 241 against the document's 240, as the broken rule.
         a.ticks["WaterCrop"] = 241;
         a.drawn["WaterCrop"] = {0, 241};
       },
       kBroken},
      {"picking clip apart from the document's", [](Art& a) { a.ticks["PickCrop"] = 215; a.stow = 200; a.drawn["PickCrop"] = {60, 200}; }, kBroken},
      {"five fits",
       [](Art& a) {
         // Three copies on top of the two fits of the reference make five, one above the limit
         // that the next case reaches with two copies.
         for (const char* body : {"a", "b", "c"}) a.fits[body] = a.fits.at("male_adult_thin");
       },
       kBroken},
      {"four fits", [](Art& a) { for (const char* body : {"a", "b"}) a.fits[body] = a.fits.at("male_adult_thin"); }, "ok"},
      {"no fit of the scene's body", [](Art& a) { a.fits.erase("male_adult_thin"); }, kBroken},
      {"a fourth held item",
       [](Art& a) {
         // The copy is taken from the same map that gains the entry. This works because inserting
         // into a std::map leaves references to its other elements valid.
         auto& held = a.fits.at("female_adult_thin").in_right_hand;
         held["quill"] = held.at("watering_can");
       },
       kBroken},
      {"left hand", pose([](art::Hand& h) { h.joint = "hand.L"; }), kBroken},
      {"rotation 1.0004", pose([](art::Hand& h) { h.rotation_xyzw = {0, 0, 0, 1.0004}; }), "ok"},
      {"rotation 1.0005", pose([](art::Hand& h) { h.rotation_xyzw = {0, 0, 0, 1.0005}; }), kBroken},
      {"NaN translation", pose([](art::Hand& h) { h.translation_m[2] = NAN; }), kBroken},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own section, so no change carries over into the next one.
    Art art = reference_section();
    c.change(art);
    EXPECT_EQ(checked(art), c.result);
  }
}

TEST(FieldsArt, CheckCountsAFieldsDocumentThatFailsToLoadAsAgreement) {
  // Kept on purpose: the compiled-in fields document is proved to load by its own tests.
  EmbeddedDocuments documents({.calendar = {}, .fields = "{}"});
  // The premise of the test: if this document did load, the acceptance below would say nothing
  // about a failed load.
  ASSERT_FALSE(documents.fields());
  fields_art::Art art = reference_section();
  // One plot and a watering clip of 600 ticks both disagree with the program's document, yet keep
  // the section's own rules: 600 is the longest clip allowed, and the drawn window is stretched to
  // match it.
  art.plots.resize(1);
  art.ticks["WaterCrop"] = 600;
  art.drawn["WaterCrop"] = {0, 600};
  EXPECT_TRUE(check_fields_art(art, "male_adult_thin", documents));
  // The same section is refused against the program's document, which shows that it was the
  // agreement, and nothing else, that the failed load waived.
  EXPECT_EQ(checked(art), "fields art contract");
  // The rules of the section itself still hold.
  art.pours.clear();
  const auto broken = check_fields_art(art, "male_adult_thin", documents);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().text(), "fields art contract");
}

}  // namespace
}  // namespace kq::content
