/*
 * Runs check_hearths on the compiled document, on copies with one rule broken, and on edited raw
 * text. The table cases go through a parsed copy that is changed and written back, while the last
 * test cuts a field out of the text and swaps the goods registry for a bad one. Expected errors
 * are exact strings, so the cases also fix the order in which the checks run.
 */
#include "kq/content/stations/hearths.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kq/content/chain/embedded_documents.h"

namespace kq::content {
namespace {

// Parses without checking, so a test can start from valid values and break them one at a time.
Hearths compiled() { return *json::read<Hearths>(compiled_hearths_text()); }

// Builds new EmbeddedDocuments on each call, so a registry loaded for one case is not reused by
// the next. The second parameter lets a test replace an embedded text while other callers keep the
// compiled ones.
std::string outcome(std::string_view text, EmbeddedTexts texts = EmbeddedDocuments::compiled_texts()) {
  EmbeddedDocuments documents(texts);
  const auto checked = check_hearths(text, documents);
  return checked ? "ok" : checked.error().text();
}

TEST(Hearths, CompiledDocumentHoldsItsValues) {
  EmbeddedDocuments documents(EmbeddedDocuments::compiled_texts());
  const auto checked = check_hearths(compiled_hearths_text(), documents);
  ASSERT_TRUE(checked) << checked.error().text();
  EXPECT_EQ(checked->era, "ts1b");
  ASSERT_EQ(checked->recipes.size(), 3U);
  EXPECT_EQ(checked->recipes[2].output.definition, 14);
  // 65 characters is within the limit of 96 that the check puts on a placement id.
  EXPECT_EQ(checked->hearths[0].placement_id.size(), 65U);
}

TEST(Hearths, Rules) {
  struct Case {
    std::function<void(Hearths&)> change;
    std::string result;
  };
  // Appends a recipe that is valid apart from the goods chosen. It copies the first recipe for its
  // time and flag, then takes the next id, a fresh semantic id such as "recipe.extra.4" and
  // quantities of 1, so a failure comes from `in` and `out`.
  const auto extra_recipe = [](Hearths& h, std::uint16_t in, std::uint16_t out) {
    hearths::Recipe r = h.recipes[0];
    r.id = static_cast<std::uint16_t>(h.recipes.size() + 1);
    r.semantic_id = "recipe.extra." + std::to_string(r.id);
    r.input = {in, 1};
    r.output = {out, 1};
    h.recipes.push_back(r);
  };
  // Many rows pair an accepted edge with a refused one, such as placement ids of 96 and 97
  // characters. The row with a reach of -1 and no hearths breaks two rules to show that the
  // contact rule is tested before the row count. The row that swaps the goods of recipes 2 and 3
  // leaves both valid in themselves, so only the comparison with the released recipes can refuse
  // it.
  const Case cases[] = {
      {[](Hearths& h) { h.schema = "velquor.v4.hearths/2"; }, "hearths schema"},
      {[](Hearths& h) { h.era = ""; }, "ok"},
      {[](Hearths& h) { h.producer.sha256[0] = 'F'; }, "hearths producer pin"},
      {[](Hearths& h) { h.producer.repository = std::string(65, 'r'); }, "hearths producer pin"},
      {[](Hearths& h) { h.contact_radius_mm = 4000; }, "hearths changed the released contact rule"},
      {[](Hearths& h) { h.contact_radius_mm = 4001; }, "hearths contact rule"},
      {[](Hearths& h) { h.floor_tolerance_mm = 0; }, "hearths contact rule"},
      {[](Hearths& h) { h.minimum_facing_milli = 1001; }, "hearths contact rule"},
      {[](Hearths& h) { h.reach_mm = -1; h.hearths.clear(); }, "hearths contact rule"},
      {[](Hearths& h) { h.hearths.clear(); }, "hearths row count"},
      {[](Hearths& h) { h.hearths.assign(9, h.hearths[0]); }, "hearths row count"},
      {[](Hearths& h) { h.recipes.clear(); }, "hearths row count"},
      {[](Hearths& h) { h.hearths[0].id = 2; }, "hearth 2 contact"},
      {[](Hearths& h) { h.hearths[0].facing_millionths = {1000000, 0}; }, "hearths changed the released hearth 1"},
      {[](Hearths& h) { h.hearths[0].facing_millionths = {999499, 0}; }, "hearth 1 contact"},
      {[](Hearths& h) { h.hearths[0].facing_millionths = {1000500, 0}; }, "hearth 1 contact"},
      {[](Hearths& h) { h.hearths[0].approach[0] = 1000001; }, "hearth 1 contact"},
      {[](Hearths& h) { h.hearths[0].point[2] = -2147483647 - 1; }, "hearth 1 contact"},
      {[](Hearths& h) { h.hearths[0].label = std::string(33, 'l'); }, "hearth 1 contact"},
      {[](Hearths& h) { h.hearths[0].placement_id = std::string(96, 'p'); }, "ok"},
      {[](Hearths& h) { h.hearths[0].placement_id = std::string(97, 'p'); }, "hearth 1 contact"},
      {[](Hearths& h) { h.hearths[0].label = "Bread oven"; h.hearths[0].source_id = "oven"; }, "ok"},
      {[](Hearths& h) { h.hearths[0].point[0] += 1; }, "hearths changed the released hearth 1"},
      {[&](Hearths& h) { extra_recipe(h, 7, 11); }, "recipe 4 rows"},
      {[&](Hearths& h) { extra_recipe(h, 12, 5); }, "recipe 4 rows"},
      {[&](Hearths& h) { extra_recipe(h, 14, 14); }, "recipe 4 rows"},
      {[&](Hearths& h) { extra_recipe(h, 2, 7); }, "recipe 4 rows"},
      {[&](Hearths& h) { extra_recipe(h, 10, 21); }, "recipe 4 rows"},
      {[&](Hearths& h) { extra_recipe(h, 5, 11); }, "recipes share an input"},
      // Carrots can be eaten as they are, so they are no recipe's input.
      {[&](Hearths& h) { extra_recipe(h, 12, 14); }, "recipe 4 rows"},
      {[](Hearths& h) { h.recipes[1].semantic_id = h.recipes[0].semantic_id; }, "recipe 2 rows"},
      {[](Hearths& h) { h.recipes[0].seconds = 601; }, "recipe 1 rows"},
      {[](Hearths& h) { h.recipes[0].known_by_default = false; }, "recipe 1 rows"},
      {[](Hearths& h) { h.recipes[0].output.quantity = 2; }, "recipe 1 rows"},
      {[](Hearths& h) { h.recipes[0].seconds = 6; }, "hearths changed the released recipe 1"},
      {[](Hearths& h) { h.recipes[0].label = "Spit-roast hare"; }, "ok"},
      {[](Hearths& h) { h.recipes.resize(1); }, "ok"},
      {[](Hearths& h) { std::swap(h.recipes[1].input, h.recipes[2].input); std::swap(h.recipes[1].output, h.recipes[2].output); },
       "hearths changed the released recipe 2"},
      {[](Hearths& h) { h.reach_mm = 1051; }, "hearths changed the released contact rule"},
  };
  // Each case gets its own parsed copy, and the printed index tells which row failed.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Hearths doc = compiled();
    cases[i].change(doc);
    EXPECT_EQ(outcome(json::write_canonical(doc)), cases[i].result) << i;
  }
}

TEST(Hearths, ReadingAndTheGoodsRegistry) {
  std::string large(compiled_hearths_text());
  // Spaces after the document are valid JSON, so padding reaches the bound without changing the
  // content.
  large.resize(kHearthsBound, ' ');
  EXPECT_EQ(outcome(large), "ok");
  EXPECT_EQ(outcome(large + " "), "hearths bound");
  std::string without_era(compiled_hearths_text());
  // The search text includes the two-space indent of the compiled document. If that layout
  // changed, nothing would be found and erase would throw out_of_range, failing the test.
  const auto at = without_era.find(R"(  "era": "ts1b",)");
  // The added 1 takes the newline too, so the whole line goes and the JSON around it stays valid.
  without_era.erase(at, without_era.find('\n', at) + 1 - at);
  // Only the start of the message is compared; the full text is printed if it differs.
  EXPECT_TRUE(outcome(without_era).starts_with("missing field `era`")) << outcome(without_era);
  EmbeddedTexts texts = EmbeddedDocuments::compiled_texts();
  // The hearths text is the valid compiled one, so the error can only come from loading the
  // registry, and it must reach the caller unchanged.
  texts.goods = R"({"schema":"velquor.v4.goods/2","goods":[]})";
  EXPECT_EQ(outcome(compiled_hearths_text(), texts), "goods registry schema");
}

}  // namespace
}  // namespace kq::content
