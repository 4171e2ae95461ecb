/*
 * Tests loading and lookup of the goods registry by feeding whole documents to the loader and
 * comparing the exact outcome. Documents are made in two ways: by editing the compiled-in text in
 * one place, or by generating a registry of a chosen length with one row replaced. Both kinds go
 * through a helper that reduces the result to a single string, either "ok" with the row count or
 * the error text. The big table at the end relies on this to pin down both the rules and the order
 * in which they are checked.
 */
#include "kq/content/goods/goods_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace kq::content {
namespace {

// The compiled-in text with the first occurrence of `from` replaced by `to`.
std::string edited(std::string_view from, std::string_view to) {
  std::string text(compiled_goods_text());
  // Only the first match is edited, so `from` has to be long enough to pick out the intended row.
  // `"shelf_seconds": 172800` also occurs in later rows, but the first hit is definition 5, the
  // row named in the expected errors.
  const auto at = text.find(from);
  // A missing `from` fails the test without stopping it, and the text then comes back unedited.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Supplies the definition and the row's closing brace, so `rest` carries neither. A food block
// inside `rest` must still close its own brace.
std::string row(int definition, std::string_view rest) {
  return R"({"definition":)" + std::to_string(definition) + "," + std::string(rest) + "}";
}
// Builds the smallest valid pack row: stack limit 1, no depot limit, no food. With a free
// definition and a fresh id it loads, so a test can vary the number or the id alone.
std::string plain_row(int definition, std::string_view id) {
  return row(definition, R"("semantic_id":")" + std::string(id) +
                             R"(","label":"L","short_label":"S","custody":"pack","stack_limit":1,"depot":"none")");
}

// A registry of `count` rows; row `at` (if any) replaced by `replacement`. Rows 0 to 14 and 16
// to 20 are taken from the compiled-in document, the others are plain pack goods.
std::string registry_text(int count, int at = -1, const std::string& replacement = "") {
  // Parsed on the first call and kept for later ones, since the case table generates many
  // registries.
  static const auto compiled = load_goods_registry(compiled_goods_text());
  std::string out = R"({"schema":"velquor.v4.goods/1","goods":[)";
  for (int d = 0; d < count; ++d) {
    if (d != 0) out += ",";
    // The replacement goes in as raw text. It may carry a definition other than `at`, or be
    // written as a JSON array instead of an object, and both are used below.
    if (d == at) {
      out += replacement;
    } else if (d <= 20 && d != 15) {
      // The position serves as the definition here, which the loader guarantees for any registry
      // it returns.
      const Good& g = compiled->rows()[d];
      // Turns a loaded row back into document form. The depot limit was reduced to an optional
      // number on loading, so an empty one has to be written as the text "none" again, or the row
      // would be refused as having no depot.
      goods::RawGood raw{g.definition, g.semantic_id, g.label, g.short_label, g.custody, g.stack_limit,
                         g.depot ? json::Value(std::uint64_t{*g.depot}) : json::Value("none"), g.food};
      out += json::write_canonical(raw);
    } else {
      // The number in the id keeps filler rows distinct, as a repeated semantic id would be
      // refused: row 15 becomes "good.15", row 21 "good.21".
      out += plain_row(d, "good." + std::to_string(d));
    }
  }
  return out + "]}";
}

// Success gives "ok " and the row count, for instance "ok 21"; failure gives the error text. A
// table entry can therefore state either result as one string.
std::string outcome(const std::string& text) {
  const auto registry = load_goods_registry(text);
  if (!registry) {
    // Reader errors of long generated documents are compared without their position.
    const std::string& error = registry.error().text();
    // Texts up to 1000 bytes keep the position, so the short handwritten cases check line and
    // column as well. In longer ones the column would shift with any change to the rows generated
    // before the error.
    const auto at = error.find(" at line ");
    return text.size() > 1000 && at != std::string::npos ? error.substr(0, at) : error;
  }
  return "ok " + std::to_string(registry->size());
}

TEST(GoodsRegistry, CompiledDocumentHoldsItsRows) {
  const auto registry = load_goods_registry(compiled_goods_text());
  // Stops the test here on failure, since the lines below dereference the result.
  ASSERT_TRUE(registry) << registry.error().text();
  ASSERT_EQ(registry->size(), 21U);
  const Good& coin = *find_good(*registry, "item.coin");
  EXPECT_EQ(coin.definition, 2);
  // This is 2^32 - 1, the largest value the 32-bit stack limit can hold.
  EXPECT_EQ(coin.stack_limit, 4294967295U);
  EXPECT_EQ(coin.depot, std::nullopt);
  const Good& arrow = registry->rows()[3];
  EXPECT_EQ(arrow.depot, 100U);
  EXPECT_EQ(arrow.short_label, "Arrows");
  // Raw hare is the row with two origins and no eating time, so it covers the longer list and the
  // absent optional together. The roast hare of row 7 covers the optional that is present.
  const Good& hare = registry->rows()[5];
  ASSERT_TRUE(hare.food);
  EXPECT_EQ(hare.food->origin_bases, (std::vector<std::uint8_t>{0, 1}));
  EXPECT_EQ(hare.food->eat_ticks, std::nullopt);
  EXPECT_EQ(registry->rows()[7].food->eat_ticks, 180U);
  // Labels aren't compared with the retained rows, so a successful load says nothing about them
  // and they need a check of their own.
  EXPECT_EQ(registry->rows()[16].label, "Woodsman's Axe");
  EXPECT_EQ(registry->rows()[16].custody, Custody::hands);
  // With 21 rows the last definition is 20, so 21 is the first number past the end.
  EXPECT_EQ(registry->by_definition(21), nullptr);
  // The compiled-in text contains carriage return and line feed pairs, so an edit that spans a
  // line break would have to include both characters.
  EXPECT_NE(compiled_goods_text().find("\r\n"), std::string_view::npos);
}

TEST(GoodsRegistry, FindGoodComparesBytes) {
  const auto registry = load_goods_registry(compiled_goods_text());
  ASSERT_TRUE(registry);
  // These differ from a real id by case, by a trailing space, by being empty and by a missing last
  // letter, so folding, trimming or prefix matching would each show up.
  for (std::string_view miss : {"Item.coin", "item.coin ", "", "item.coi"}) {
    EXPECT_EQ(find_good(*registry, miss), nullptr) << miss;
  }
  EXPECT_EQ(find_good(*registry, "knife_captain.purse_string_ring")->definition, 20);
}

TEST(GoodsRegistry, Bound) {
  std::string text(compiled_goods_text());
  // Pads the document with spaces, which the reader accepts after the closing brace, to exactly
  // 262144 bytes. That size still loads; the one space added below makes it 262145 and trips the
  // bound.
  text.resize(kGoodsRegistryBound, ' ');
  EXPECT_EQ(outcome(text), "ok 21");
  text += ' ';
  EXPECT_EQ(outcome(text), "goods registry bound");
}

// Most entries break a single rule. Those that break two show which check comes first: a wrong
// schema with malformed rows gives the reader's error, since the whole text is read before the
// schema is compared.
TEST(GoodsRegistry, DocumentRules) {
  struct Case {
    std::string text;
    std::string result;
  };
  // Left open on purpose: the terms passed to `food_row` finish the block with `eat_ticks`,
  // `origin_bases` and the closing brace. The values already given are the smallest allowed, so
  // only the added terms decide the outcome.
  const std::string food = R"("food":{"grade":1,"shelf_seconds":1,"reserve_milliunits":1000,"rate_milliunits_per_second":1,)";
  // Definition 15 is the one number below 21 without a retained row. Its terms can vary freely,
  // and an error can't come from the retained comparison.
  auto food_row = [&](std::string_view terms) {
    return row(15, R"("semantic_id":"x","label":"L","short_label":"S","custody":"pack","stack_limit":1,"depot":"none",)" +
                       food + std::string(terms));
  };
  // `depot` is pasted in as JSON, so the text form needs its own quotes, as in R"("none")", while
  // a number is passed as "2". `extra` must begin with a comma.
  auto custody_row = [](std::string_view custody, int stack, std::string_view depot, std::string_view extra = "") {
    return row(15, R"("semantic_id":"x","label":"L","short_label":"S","custody":")" + std::string(custody) +
                       R"(","stack_limit":)" + std::to_string(stack) + R"(,"depot":)" + std::string(depot) +
                       std::string(extra));
  };
  // Has no depot, so that cases can test its absence or append one of their own.
  const std::string with_row = R"("semantic_id":"x","label":"L","short_label":"S","custody":"pack","stack_limit":1)";
  // The array form of a food block, with values in field order: grade 1, shelf 1, reserve 1000,
  // rate 1, no eating time, origin 0. It is valid in itself, so a row holding it fails only
  // through its custody or limits.
  const std::string food_block = R"(,"food":[1,1,1000,1,null,[0]])";
  // Limits are tested from both sides. A shelf of 307445734561825861 seconds in definition 5
  // breaks the food rule, while 307445734561825860 passes it and is then refused as a changed
  // retained row. Order shows in the wrists rows: with stack limit 2 and a food block the stack
  // error wins, with stack limit 1 the food block is reported. An id of 48 letters loads and one
  // of 49 doesn't; likewise 15 and 256 rows load, 14 and 257 don't.
  const Case cases[] = {
      {edited("velquor.v4.goods/1", "velquor.v4.goods/2"), "goods registry schema"},
      {R"({"schema":"velquor.v4.goods/2","goods":[1,2,3]})", "invalid type: integer `1`, expected struct RawGood at line 1 column 41"},
      {R"({"schema":"velquor.v4.goods/2","goods":[]})", "goods registry schema"},
      {registry_text(14), "goods registry row count"},
      {registry_text(15), "ok 15"},
      {registry_text(256), "ok 256"},
      {registry_text(257), "goods registry row count"},
      {registry_text(21, 2, plain_row(3, "item.coin")), "goods registry duplicate or renumbered definition 3"},
      {registry_text(21, 1, plain_row(0, "z")), "goods registry duplicate or renumbered definition 0"},
      {registry_text(22, 21, plain_row(21, "item.arrow")), "goods registry semantic id of definition 21"},
      {registry_text(22, 21, plain_row(21, std::string(48, 'a'))), "ok 22"},
      {registry_text(22, 21, plain_row(21, std::string(49, 'a'))), "goods registry semantic id of definition 21"},
      {registry_text(22, 21, plain_row(21, "a b")), "goods registry semantic id of definition 21"},
      {registry_text(22, 21, plain_row(21, "ITEM.COIN")), "ok 22"},
      {edited(R"("short_label": "Letter")", R"("short_label": "Letters!")"), "ok 21"},
      {edited(R"("short_label": "Letter")", R"("short_label": "Letters!!")"), "goods registry label of definition 15"},
      {edited(R"("label": "Letter")", R"("label": "Let\tter")"), "goods registry label of definition 15"},
      {edited(R"("label": "Letter")", R"("label": "Lettré")"), "goods registry label of definition 15"},
      {edited(R"("label": "Letter")", R"("label": "")"), "goods registry label of definition 15"},
      {registry_text(16, 15, row(15, with_row)), "goods registry row without depot: definition 15"},
      {registry_text(16, 15, row(15, with_row + R"(,"depot":null)")), "goods registry row without depot: definition 15"},
      {registry_text(16, 15, row(15, with_row + R"(,"depot":"None")")), "goods registry depot limit of definition 15"},
      {registry_text(16, 15, row(15, with_row + R"(,"depot":"NONE")")), "goods registry depot limit of definition 15"},
      {registry_text(16, 15, row(15, with_row + R"(,"depot":0)")), "goods registry depot limit of definition 15"},
      {registry_text(16, 15, row(15, with_row + R"(,"depot":4294967295)")), "ok 16"},
      {registry_text(16, 15, row(15, with_row + R"(,"depot":4294967296)")), "goods registry depot limit of definition 15"},
      {registry_text(16, 15, row(15, with_row + R"(,"depot":1.5)")), "goods registry depot limit of definition 15"},
      {registry_text(16, 15, row(15, with_row + R"(,"depot":1.0)")), "goods registry depot limit of definition 15"},
      {registry_text(16, 15, row(15, with_row + R"(,"depot":1e2)")), "goods registry depot limit of definition 15"},
      {registry_text(16, 15, row(15, with_row + R"(,"depot":-1)")), "goods registry depot limit of definition 15"},
      {registry_text(16, 15, row(15, with_row + R"(,"depot":[1])")), "goods registry depot limit of definition 15"},
      {registry_text(16, 15, row(15, with_row + R"(,"depot":true)")), "goods registry depot limit of definition 15"},
      {registry_text(16, 15, custody_row("pack", 0, "1")), "goods registry stack or depot limit of definition 15"},
      {registry_text(16, 15, custody_row("hands", 1, R"("none")")), "ok 16"},
      {registry_text(16, 15, custody_row("hands", 1, "2")), "goods registry stack or depot limit of definition 15"},
      {registry_text(16, 15, custody_row("hands", 2, "1")), "goods registry stack or depot limit of definition 15"},
      {registry_text(16, 15, custody_row("wrists", 1, "1", food_block)),
       "goods registry food block outside pack custody: definition 15"},
      {registry_text(16, 15, custody_row("wrists", 2, "1", food_block)),
       "goods registry stack or depot limit of definition 15"},
      {registry_text(16, 15, custody_row("pack", 2, "7", food_block)), "ok 16"},
      {registry_text(16, 15, food_row(R"("eat_ticks":65535,"origin_bases":[0,15]})")), "ok 16"},
      {registry_text(16, 15, food_row(R"("eat_ticks":0,"origin_bases":[0]})")), "goods registry food values of definition 15"},
      {registry_text(16, 15, food_row(R"("eat_ticks":65536,"origin_bases":[0]})")), "goods registry food values of definition 15"},
      {registry_text(16, 15, food_row(R"("origin_bases":[0,0]})")), "goods registry food values of definition 15"},
      {registry_text(16, 15, food_row(R"("origin_bases":[1,0]})")), "goods registry food values of definition 15"},
      {registry_text(16, 15, food_row(R"("origin_bases":[]})")), "goods registry food values of definition 15"},
      {registry_text(16, 15, food_row(R"("origin_bases":[16]})")), "goods registry food values of definition 15"},
      {edited(R"("reserve_milliunits": 180000, "rate_milliunits_per_second": 500, "origin_bases": [0, 1])",
              R"("reserve_milliunits": 1500, "rate_milliunits_per_second": 500, "origin_bases": [0, 1])"),
       "goods registry food values of definition 5"},
      {edited(R"("grade": 1, "shelf_seconds": 172800, "reserve_milliunits": 180000, "rate_milliunits_per_second": 500, "origin)",
              R"("grade": 3, "shelf_seconds": 172800, "reserve_milliunits": 180000, "rate_milliunits_per_second": 500, "origin)"),
       "goods registry food values of definition 5"},
      {edited(R"("grade": 1, "shelf_seconds": 172800)", R"("grade": 0, "shelf_seconds": 172800)"),
       "goods registry food values of definition 5"},
      {edited(R"("shelf_seconds": 172800)", R"("shelf_seconds": 307445734561825861)"),
       "goods registry food values of definition 5"},
      {edited(R"("shelf_seconds": 172800)", R"("shelf_seconds": 307445734561825860)"),
       "goods registry changed a retained row: definition 5"},
      {edited(R"("Painted leather bracers", "short_label": "Bracers")", R"("Bracers of old", "short_label": "Old")"), "ok 21"},
      {edited(R"("item.arrow", "label": "Arrows", "short_label": "Arrows", "custody": "pack", "stack_limit": 20)",
              R"("item.arrow", "label": "Arrows", "short_label": "Arrows", "custody": "pack", "stack_limit": 30)"),
       "goods registry changed a retained row: definition 3"},
      {edited(R"("rate_milliunits_per_second": 500, "origin_bases": [0, 1])",
              R"("rate_milliunits_per_second": 500, "eat_ticks": 180, "origin_bases": [0, 1])"),
       "goods registry changed a retained row: definition 5"},
      {edited(R"("eat_ticks": 180, "origin_bases": [3])", R"("eat_ticks": 179, "origin_bases": [3])"),
       "goods registry changed a retained row: definition 7"},
      {edited(R"("origin_bases": [2])", R"("origin_bases": [2, 3])"), "goods registry changed a retained row: definition 6"},
      {edited(R"("short_label": "Bracers", "custody": "wrists")", R"("short_label": "Bracers", "custody": "hands")"),
       "goods registry changed a retained row: definition 0"},
      {edited(R"("crafted_bow_i", "label": "Short Bow", "short_label": "Bow", "custody": "hands")",
              R"("crafted_bow_i", "label": "Short Bow", "short_label": "Bow", "custody": "wrists")"),
       "goods registry changed a retained row: definition 8"},
      {edited(R"("item.fishing_rod", "label": "Fishing rod", "short_label": "Rod", "custody": "pack", "stack_limit": 1, "depot": 1)",
              R"("item.fishing_rod", "label": "Fishing rod", "short_label": "Rod", "custody": "pack", "stack_limit": 1, "depot": "none")"),
       "goods registry changed a retained row: definition 9"},
      {edited("\"item.letter\"", "\"item.parcel\""), "ok 21"},
      {registry_text(22, 21, plain_row(21, "item.new")), "ok 22"},
      // Array forms: a row may end before `depot` or `food`, the food terms may not.
      {registry_text(16, 15, R"([15,"x","L","S","pack",1,"none"])"), "ok 16"},
      {registry_text(16, 15, R"([15,"x","L","S","pack",1])"), "goods registry row without depot: definition 15"},
      {registry_text(16, 15, R"([15,"x","L","S","pack",1,"none",[1,1,1000,1,[0]]])"),
       "invalid type: sequence, expected u64"},
      {registry_text(16, 15, R"([15,"x","L","S","pack"])"),
       "invalid length 5, expected struct RawGood with 8 elements"},
      {registry_text(16, 15, custody_row("hands", 1, "1", R"(,"extra":0)")),
       "unknown field `extra`, expected one of `definition`, `semantic_id`, `label`, `short_label`, `custody`, `stack_limit`, `depot`, `food`"},
      {registry_text(16, 15, R"([15,"x","L","S",{"hands":null},1,1])"), "ok 16"},
      {registry_text(16, 15, custody_row("feet", 1, "1")),
       "unknown variant `feet`, expected one of `pack`, `wrists`, `hands`"},
      {R"(["velquor.v4.goods/1",[],3])", "trailing characters at line 1 column 26"},
      {std::string(compiled_goods_text()) + "x", "trailing characters"},
  };
  // A mismatch doesn't stop the loop, so one run reports every failing case. The start of the text
  // identifies it, cut to 300 characters because generated registries are long.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.result) << c.text.substr(0, 300);
}

}  // namespace
}  // namespace kq::content
