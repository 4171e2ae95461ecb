/*
 * Runs the fields document check on the compiled document and on altered copies of it, comparing
 * the outcome as one string. A test takes the compiled record, changes one or two values, writes
 * it back as canonical JSON and sends it through `check_fields`, so reading and rules are
 * exercised together. The second input, the set of embedded texts, can be replaced too, which
 * shows which other documents a fields result depends on. The point arithmetic is tested apart,
 * without any document.
 */
#include "kq/content/fields/fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kq/content/chain/embedded_documents.h"

namespace kq::content {
namespace {

// Dereferences the read without testing it, so every caller relies on the compiled text being
// readable. Each call reads anew, so a test can change its copy freely.
fields::Fields compiled() { return *read_fields(compiled_fields_text()); }

// Gives "ok" or the exact error text. The embedded documents are built per call, so replaced texts
// in one call do not reach the next.
std::string outcome(std::string_view text, EmbeddedTexts texts = EmbeddedDocuments::compiled_texts()) {
  EmbeddedDocuments documents(texts);
  const auto checked = check_fields(text, documents);
  return checked ? "ok" : checked.error().text();
}

TEST(Fields, CompiledDocumentHoldsItsValues) {
  EXPECT_EQ(outcome(compiled_fields_text()), "ok");
  const fields::Fields doc = compiled();
  // Stops the test here on a wrong count, because index 11 below needs all twelve plots.
  ASSERT_EQ(doc.plots.size(), 12U);
  EXPECT_EQ(doc.plots[11].placement_id, "furlong:crop_plot.12");
  EXPECT_EQ(doc.plots[5].point[2], 39041);
  EXPECT_EQ(doc.crops[1].produce, "ingredient.cabbage");
  // The needs document names this producer as its fields producer.
  const Needs needs = *load_needs(compiled_needs_text());
  // Comparing canonical texts covers whatever the producer writes, with no field-by-field list to
  // maintain.
  EXPECT_EQ(json::write_canonical(needs.fields_producer), json::write_canonical(doc.producer));
}

TEST(Fields, FrontPoint) {
  fields::Plot plot;
  plot.approach = {-19000, -98150, 38035};
  // The facing is in millionths, so a full unit moves the point by the whole distance: -98150 +
  // 650 = -97500. The third approach coordinate plays no part.
  EXPECT_EQ(plot_front_point(plot, {0, 1000000}, 650), (std::array<std::int64_t, 2>{-19000, -97500}));
  plot.approach = {0, 0, 0};
  // 707107 * 650 / 1000000 is 459.62, which rounds to 460 rather than being cut to 459.
  EXPECT_EQ(plot_front_point(plot, {707107, -707107}, 650), (std::array<std::int64_t, 2>{460, -460}));
  // An exact half, 0.5 or -0.5, rounds away from zero on both signs.
  EXPECT_EQ(plot_front_point(plot, {500000, -500000}, 1), (std::array<std::int64_t, 2>{1, -1}));
}

TEST(Fields, Rules) {
  struct Case {
    std::function<void(fields::Fields&)> change;
    std::string result;
  };
  // Crop and plot errors carry the row's own id, not its position: giving the second crop id 3
  // reports "fields crop 3", and the fifth plot with id 9 reports plot 9. Pairs of rows mark
  // limits: a yield of 20 passes where 0 and 21 fail, and raising `point[1]` by 1 passes where
  // lowering it by 2 fails.
  const Case cases[] = {
      {[](auto& f) { f.schema = "velquor.v4.fields/2"; }, "fields schema"},
      {[](auto& f) { f.producer.commit[0] = 'C'; }, "fields producer pin"},
      {[](auto& f) { f.producer.bytes = 0; }, "fields producer pin"},
      {[](auto& f) { f.event = 51; }, "fields event"},
      {[](auto& f) { f.contact_radius_mm = 201; }, "fields contact rule"},
      {[](auto& f) { f.crops.resize(5); }, "fields row count"},
      {[](auto& f) { f.plots.clear(); }, "fields row count"},
      {[](auto& f) { f.crops[1].id = 3; }, "fields crop 3"},
      {[](auto& f) { f.crops[1].produce = "ingredient.carrot"; f.crops[1].semantic_id = "crop.carrot2"; }, "fields crop 2"},
      {[](auto& f) { f.crops[1].semantic_id = "crop.carrot"; }, "fields crop 2"},
      {[](auto& f) { f.crops[0].label = std::string(17, 'c'); }, "fields crop 1"},
      {[](auto& f) { f.crops[0].produce = "item.arrow"; }, "fields crop 1"},
      {[](auto& f) { f.crops[0].produce = "ingredient.trout"; }, "fields crop 1"},
      {[](auto& f) { f.crops[0].yield = 0; }, "fields crop 1"},
      {[](auto& f) { f.crops[0].yield = 21; }, "fields crop 1"},
      {[](auto& f) { f.crops[0].yield = 20; }, "ok"},
      {[](auto& f) { f.crops[0].waterings = 3; }, "fields crop 1"},
      {[](auto& f) { f.crops[0].pick_ticks = 65536; }, "fields crop 1"},
      {[](auto& f) { f.plots[0].crop = "crop.turnip"; }, "fields plot 1 contact"},
      {[](auto& f) { f.plots[0].point[1] += 1; }, "ok"},
      {[](auto& f) { f.plots[0].point[1] -= 2; }, "fields plot 1 contact"},
      {[](auto& f) { f.plots[0].point[2] += 1; }, "fields plot 1 contact"},
      {[](auto& f) { f.plots[0].facing_millionths = {700000, 700000}; }, "fields plot 1 contact"},
      {[](auto& f) { f.plots[0].reach_mm = 0; }, "fields plot 1 contact"},
      {[](auto& f) { f.plots[0].reach_mm = 1051; }, "fields plot 1 contact"},
      {[](auto& f) { f.plots[0].cell = 3; }, "fields plot 1 contact"},
      {[](auto& f) { f.plots[4].placement_id = f.plots[3].placement_id; }, "fields plot 5 contact"},
      {[](auto& f) { f.plots[4].source_id = f.plots[3].source_id; }, "fields plot 5 contact"},
      {[](auto& f) { f.plots[4].id = 9; }, "fields plot 9 contact"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    fields::Fields doc = compiled();
    cases[i].change(doc);
    // The index is printed on failure, since the cases have no names.
    EXPECT_EQ(outcome(json::write_canonical(doc)), cases[i].result) << i;
  }
}

TEST(Fields, DocumentsItReads) {
  std::string large(compiled_fields_text());
  // Pads with spaces, which JSON permits after the value, so that only the length decides: exactly
  // the bound passes and one more character fails.
  large.resize(kFieldsBound, ' ');
  EXPECT_EQ(outcome(large), "ok");
  EXPECT_EQ(outcome(large + " "), "fields bound");
  EmbeddedTexts texts = EmbeddedDocuments::compiled_texts();
  texts.goods = "[]";
  // The reader's error for the goods text comes through unchanged, without a "fields" prefix.
  EXPECT_EQ(outcome(compiled_fields_text(), texts), "invalid length 0, expected struct RawRegistry with 2 elements at line 1 column 2");
  // Cabbages are no food as they are: without the hearth recipe that cooks them they fail.
  texts = EmbeddedDocuments::compiled_texts();
  Hearths hearths = *json::read<Hearths>(texts.hearths);
  // Keeps the first two recipes. The first crop still passes with them, so the error names crop 2.
  hearths.recipes.resize(2);
  const std::string two_recipes = json::write_canonical(hearths);
  texts.hearths = two_recipes;
  EXPECT_EQ(outcome(compiled_fields_text(), texts), "fields crop 2");
}

}  // namespace
}  // namespace kq::content
