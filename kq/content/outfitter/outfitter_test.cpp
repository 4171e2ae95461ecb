/*
 * Checks the outfitter loader by feeding it the compiled-in document, edited copies of it and
 * small documents built around its entries, then comparing the exact error text. The helpers cut
 * and replace by literal spelling, spacing and line ends, so a change to the layout or values of
 * the compiled document can break tests here even when the rules are unchanged. outcome turns a
 * load into one string, which lets the tables pair a text with a result. The last test skips the
 * text edits and runs check_outfitter_offers against era offers made by hand.
 */
#include "kq/content/outfitter/outfitter.h"

#include <gtest/gtest.h>

#include <string>

#include "kq/content/chain/embedded_documents.h"

namespace kq::content {
namespace {

// Loaded on the first call and shared by the tests after that, as the registry is const.
const GoodsRegistry& goods() {
  static const GoodsRegistry registry = *load_goods_registry(compiled_goods_text());
  return registry;
}

// The compiled-in text with the first occurrence of `from` after `after` replaced by `to`.
std::string edited(std::string_view from, std::string_view to, std::string_view after = "") {
  std::string text(compiled_outfitter_text());
  // The search starts where `after` first occurs. If `after` is missing, the start is npos and
  // `from` is not found either, so the expectation below reports both mistakes.
  const auto at = text.find(from, after.empty() ? 0 : text.find(after));
  // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
  // returns a string. On a miss the text comes back unedited.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}
// The quotes are part of the key. Passing it as `after` moves an edit past the first list, so that
// it lands in the stock entry when both entries hold the same text.
constexpr std::string_view kStock = R"("stock_activations")";

// Gives the error text, or "ok" with the two entry counts, as in "ok 1 1". Each call builds its
// own EmbeddedDocuments, so the roster and calendar are taken from the texts given for that case.
std::string outcome(const std::string& text, EmbeddedTexts texts = EmbeddedDocuments::compiled_texts()) {
  EmbeddedDocuments documents(texts);
  const auto outfitter = load_outfitter(text, goods(), documents);
  if (!outfitter) return outfitter.error().text();
  return "ok " + std::to_string(outfitter->activations.size()) + " " + std::to_string(outfitter->stock_activations.size());
}

// The activation entry of the compiled-in text, from its opening brace to its closing one.
std::string activation_entry() {
  const std::string text(compiled_outfitter_text());
  const auto from = text.find("    {");
  // The closing brace is known by its indent of exactly four spaces; deeper braces have more and
  // do not match. The 7 is the length of the pattern, two line-end characters, four spaces and the
  // brace, so `to` lies just past the entry.
  const auto to = text.find("\r\n    }", from) + 7;
  return text.substr(from, to - from);
}
std::string stock_entry() {
  const std::string text(compiled_outfitter_text());
  // Starting from the key skips the entries of the first list, which have the same indent.
  const auto from = text.find("    {", text.find(kStock));
  const auto to = text.find("\r\n    }", from) + 7;
  return text.substr(from, to - from);
}

std::string with_entries(const std::string& activations, const std::string& stocked) {
  return R"({"schema":"velquor.v4.outfitter/1","activations":[)" + activations + R"(],"stock_activations":[)" +
         stocked + "]}";
}
// Commas go between copies only, and a count of zero gives an empty list.
std::string repeated(const std::string& entry, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + entry;
  return out;
}

TEST(Outfitter, CompiledDocumentHoldsItsValues) {
  EmbeddedDocuments documents(EmbeddedDocuments::compiled_texts());
  const auto outfitter = load_outfitter(compiled_outfitter_text(), goods(), documents);
  // ASSERT stops the test here, since the lines below dereference the result and index its lists.
  ASSERT_TRUE(outfitter) << outfitter.error().text();
  ASSERT_EQ(outfitter->activations.size(), 1U);
  ASSERT_EQ(outfitter->stock_activations.size(), 1U);
  const auto& bow = outfitter->activations[0];
  EXPECT_EQ(bow.event, 44);
  EXPECT_EQ(bow.source.path, "catalog/v4_short_bow.json");
  EXPECT_EQ(bow.source.bytes, 12432U);
  EXPECT_EQ(bow.offers[0].semantic_id, "lowen.sell.short_bow");
  EXPECT_EQ(bow.offers[0].price_label, "2700 copper");
  EXPECT_EQ(bow.offers[0].tax_quantity, 0U);
  EXPECT_EQ(bow.restock.caps[0].good, "item.arrow");
  EXPECT_EQ(bow.restock.caps[0].quantity, 40U);
  EXPECT_EQ(bow.tuning.half_angle_mdeg, 20054U);
  EXPECT_EQ(bow.tuning.cycle_ticks, 150U);
  const auto& rod = outfitter->stock_activations[0];
  EXPECT_EQ(rod.event, 45);
  EXPECT_EQ(rod.offers[0].provider, 7U);
  EXPECT_EQ(rod.offers[0].goods_definition, 9);
  EXPECT_EQ(rod.source.bytes, 16815U);
  // The entry helpers and several edits search for carriage return and line feed, so the embedded
  // text has to keep those line ends.
  EXPECT_NE(compiled_outfitter_text().find("\r\n"), std::string_view::npos);
}

// Covers what the parser accepts and how it words its errors, with a few cases that parse and then
// meet a rule.
TEST(Outfitter, Reading) {
  const std::string bow = activation_entry();
  struct Case {
    std::string text;
    std::string result;
  };
  // An object may also be written as an array of its fields in order, with the last list left out.
  // A fourth value is trailing: in the third case the 1 is the 33rd character, the column
  // reported. That case has no activations either, yet the parser's error wins because parsing
  // comes first. A list that may be absent still may not be null, and a tax of 3 parses but breaks
  // the offer rule.
  const Case cases[] = {
      {R"({"schema":"velquor.v4.outfitter/1","activations":[)" + bow + "]}", "ok 1 0"},
      {R"(["velquor.v4.outfitter/1",[)" + bow + "]]", "ok 1 0"},
      {R"(["velquor.v4.outfitter/1",[],[],1])", "trailing characters at line 1 column 33"},
      {R"({"schema":"velquor.v4.outfitter/1","activations":[],"stock_activations":null})",
       "invalid type: null, expected a sequence at line 1 column 76"},
      {edited(R"("goods_quantity": 1)", R"("goods_quantity": 1, "tax_quantity": 0)"), "ok 1 1"},
      {edited(R"("goods_quantity": 1)", R"("goods_quantity": 1, "tax_quantity": 3)"),
       "outfitter offer 4: identity, labels, provider or quantities"},
      {edited(R"("bytes": 12432)", R"("bytes": 12432, "extra": 1)"),
       "unknown field `extra`, expected one of `repository`, `commit`, `path`, `sha256`, `bytes` at line 11 column 31"},
      {edited(R"("event": 44,)", R"("event": 44, "event": 44,)"), "duplicate field `event` at line 5 column 26"},
      {edited(R"("event": 44)", R"("event": 300)"), "invalid value: integer `300`, expected u8 at line 5 column 18"},
      {edited(R"("quantity": 40)", R"("quantity": -40)"), "invalid value: integer `-40`, expected u32 at line 36 column 48"},
      {std::string(compiled_outfitter_text()) + " \t\r\nx", "trailing characters at line 101 column 1"},
  };
  // The first 200 characters of the text are printed with a mismatch, enough to tell many cases
  // apart without dumping the document.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.result) << c.text.substr(0, 200);
}

// Walks the loader's rules, mostly with one fault to a case and values on both sides of a limit.
TEST(Outfitter, Rules) {
  const std::string bow = activation_entry();
  const std::string rod = stock_entry();
  // Edits a copy of the entry alone, for use with with_entries. `from` must occur in it: a failed
  // find gives npos, and replace then throws std::out_of_range.
  auto in_bow = [&](std::string_view from, std::string_view to) {
    std::string entry = bow;
    entry.replace(entry.find(from), from.size(), to);
    return entry;
  };
  auto in_rod = [&](std::string_view from, std::string_view to) {
    std::string entry = rod;
    entry.replace(entry.find(from), from.size(), to);
    return entry;
  };
  // The document's cycle is 150 with a draw of 90, so release and recovery add up to 60. With the
  // draw at 4294967295 the true sum is 4294967355, which 32 bits would cut to 59, the cycle
  // written below.
  std::string overflowing_cycle = edited(R"("draw_ticks": 90)", R"("draw_ticks": 4294967295)");
  // 18 is the length of the text being replaced, quotes included.
  overflowing_cycle.replace(overflowing_cycle.find(R"("cycle_ticks": 150)"), 18, R"("cycle_ticks": 59)");
  // Holds two faults in the stock entry, a repeated offer id and a wrong restock tick, to show
  // which one is reported.
  std::string duplicate_late = edited(R"("id": 5)", R"("id": 4)");
  // Searching from the stock key leaves the first entry's tick alone; otherwise that entry would
  // fail first. The 24 below is the length of the replaced text.
  const auto stock_tick = duplicate_late.find(R"("at_tick_of_day": 108000)", duplicate_late.find(kStock));
  duplicate_late.replace(stock_tick, 24, R"("at_tick_of_day": 1)");
  std::string large(compiled_outfitter_text());
  // Padding with spaces reaches the bound exactly and still parses, since trailing white space is
  // allowed. One more space makes the text 16385 bytes, which is refused before parsing.
  large.resize(kOutfitterBound, ' ');
  struct Case {
    std::string text;
    std::string result;
  };
  // Expected texts follow the order of the checks. Nine copies of the first entry fail the count,
  // but two pass it and fail on the event. A changed provider in the restock meets the roster
  // rule, while one changed in the offer fails later as an identity fault. Edits of the bow's
  // stock row hit the opening list, which comes before the caps in the text, so a quantity of 2
  // there exceeds its cap of 1. Pieces with line ends are ordinary literals joined to raw ones,
  // because a raw string would keep the backslashes.
  const Case cases[] = {
      {large, "ok 1 1"},
      {large + " ", "outfitter bound"},
      {edited("velquor.v4.outfitter/1", "velquor.v4.outfitter/2"), "outfitter schema"},
      {with_entries("", ""), "outfitter activation count"},
      {with_entries(repeated(bow, 9), ""), "outfitter activation count"},
      {with_entries(bow, repeated(rod, 8)), "outfitter activation count"},
      {with_entries(repeated(bow, 2), ""), "outfitter activation 44: not a known event after 44"},
      {with_entries(in_bow(R"("event": 44)", R"("event": 43)"), ""), "outfitter activation 43: not a known event after 0"},
      {with_entries(bow, in_rod(R"("event": 45)", R"("event": 44)")), "outfitter activation 44: not a known event after 44"},
      {with_entries(bow, repeated(rod, 2)), "outfitter activation 45: not a known event after 45"},
      {with_entries(bow, ""), "ok 1 0"},
      {edited(R"("bytes": 12432)", R"("bytes": 0)"), "outfitter activation 44: source pin"},
      {edited("3f9a1c27d0b84e6a5c2f17e9b3d8a40c6e5f1b92", "3F00A5AF1F1CC1E091A4AB0AB5FA65A71B25531F"),
       "outfitter activation 44: source pin"},
      {edited(R"("path": "catalog/v4_fishing.json")", R"("path": "")"), "outfitter activation 45: source pin"},
      {edited(R"("provider": 3,)" "\r\n" R"(        "at_tick)", R"("provider": 5,)" "\r\n" R"(        "at_tick)"),
       "outfitter activation 44: unit 5 is not a roster staff row with a routine"},
      {edited(R"("provider": 3,)" "\r\n" R"(        "at_tick)", R"("provider": 6,)" "\r\n" R"(        "at_tick)"),
       "outfitter activation 44: unit 6 is not a roster staff row with a routine"},
      {with_entries(in_bow(R"("offers": [)", R"("offers": [], "x": [)"), ""),
       "unknown field `x`, expected one of `event`, `source`, `offers`, `opening`, `restock`, `tuning` at line 10 column 23"},
      {with_entries(in_bow("\r\n      ],\r\n      \"opening\"", ",{}\r\n      ],\r\n      \"opening\""), ""),
       "missing field `id` at line 24 column 12"},
      {edited(R"("id": 4)", R"("id": 0)"), "outfitter offer 0: identity, labels, provider or quantities"},
      {edited(R"("label": "Buy the Short Bow")", R"("label": ")" + std::string(64, 'b') + "\""), "ok 1 1"},
      {edited(R"("label": "Buy the Short Bow")", R"("label": ")" + std::string(65, 'b') + "\""),
       "outfitter offer 4: identity, labels, provider or quantities"},
      {edited(R"("provider_label": "Lowen Hemlock",)", ""), "outfitter offer 4: identity, labels, provider or quantities"},
      {edited(R"("provider": 3,)", R"("provider": 7,)"), "outfitter offer 4: identity, labels, provider or quantities"},
      {edited(R"("price_definition": 2)", R"("price_definition": 8)"),
       "outfitter offer 4: identity, labels, provider or quantities"},
      {edited(R"("price_definition": 2)", R"("price_definition": 3)"),
       "outfitter offer 4: a copper price for a registry good of one stack"},
      {edited(R"("goods_definition": 8)", R"("goods_definition": 21)"),
       "outfitter offer 4: a copper price for a registry good of one stack"},
      {edited(R"("goods_definition": 8)", R"("goods_definition": 5)"),
       "outfitter offer 4: a copper price for a registry good of one stack"},
      {edited(R"("goods_quantity": 1)", R"("goods_quantity": 2)"),
       "outfitter offer 4: a copper price for a registry good of one stack"},
      {edited(R"({"good": "item.arrow", "quantity": 40})", R"({"good": "item.dart", "quantity": 40})"),
       "outfitter restock: item.dart is not a registry good"},
      {edited(R"({"good": "item.arrow", "quantity": 40})", R"({"good": "ingredient.hare", "quantity": 40})"),
       "outfitter restock: ingredient.hare must be a good with no food lot, and a quantity"},
      {edited(R"({"good": "item.arrow", "quantity": 40})", R"({"good": "item.arrow", "quantity": 0})"),
       "outfitter restock: item.arrow must be a good with no food lot, and a quantity"},
      {edited(R"({"good": "crafted_bow_i", "quantity": 1})", R"({"good": "bow", "quantity": 1})"),
       "outfitter opening: bow is not a registry good"},
      {edited(R"("at_tick_of_day": 108000)", R"("at_tick_of_day": 108001)"),
       "outfitter activation 44: the restock is at the realm calendar's dawn"},
      {edited(R"("at_tick_of_day": 108000)", R"("at_tick_of_day": 0)", kStock),
       "outfitter activation 45: the restock is at the realm calendar's dawn"},
      {edited(R"({"good": "item.arrow", "quantity": 40},)",
              R"({"good": "item.arrow", "quantity": 40}, {"good": "item.coin", "quantity": 1}, {"good": "bracers", "quantity": 1}, {"good": "wrist_cuffs", "quantity": 1},)"),
       "outfitter activation 44: stock rows"},
      {edited(R"({"good": "item.arrow", "quantity": 40},)", R"({"good": "item.arrow", "quantity": 40}, {"good": "item.arrow", "quantity": 4},)"),
       "outfitter activation 44: stock rows"},
      {edited(R"("opening": [)", R"("opening": [{"good": "item.coin", "quantity": 1}, {"good": "item.coin", "quantity": 2},)"),
       "outfitter activation 44: stock rows"},
      {edited(R"("opening": [)", R"("opening": [{"good": "item.coin", "quantity": 1}, {"good": "bracers", "quantity": 1}, {"good": "wrist_cuffs", "quantity": 1}, {"good": "item.arrow", "quantity": 1},)"),
       "outfitter activation 44: stock rows"},
      {edited(R"("opening": [)", R"("opening": [{"good": "item.arrow", "quantity": 40},)"), "ok 1 1"},
      {edited(R"("opening": [)", R"("opening": [{"good": "item.arrow", "quantity": 41},)"),
       "outfitter activation 44: the provider restocks what it sells and opens within its caps"},
      {edited(R"({"good": "crafted_bow_i", "quantity": 1})", R"({"good": "crafted_bow_i", "quantity": 2})"),
       "outfitter activation 44: the provider restocks what it sells and opens within its caps"},
      {edited(R"("opening": [)", R"("opening": [{"good": "item.coin", "quantity": 1},)"),
       "outfitter activation 44: the provider restocks what it sells and opens within its caps"},
      {edited(R"(,)" "\r\n" R"(          {"good": "crafted_bow_i", "quantity": 1})", ""),
       "outfitter activation 44: the provider restocks what it sells and opens within its caps"},
      {edited(R"({"good": "item.fishing_rod", "quantity": 1})" "\r\n      ]", "\r\n      ]", kStock), "ok 1 1"},
      {edited(R"("half_angle_mdeg": 20054)", R"("half_angle_mdeg": 89999)"), "ok 1 1"},
      {edited(R"("half_angle_mdeg": 20054)", R"("half_angle_mdeg": 90000)"), "outfitter activation 44: tuning"},
      {edited(R"("critical_percent": 5)", R"("critical_percent": 100)"), "ok 1 1"},
      {edited(R"("critical_percent": 5)", R"("critical_percent": 101)"), "outfitter activation 44: tuning"},
      {edited(R"("cycle_ticks": 150)", R"("cycle_ticks": 149)"), "outfitter activation 44: tuning"},
      {edited(R"("ticks_per_second": 60)", R"("ticks_per_second": 30)"), "outfitter activation 44: tuning"},
      {edited(R"("hold_drain_per_second": 3)", R"("hold_drain_per_second": 0)"), "ok 1 1"},
      {edited(R"("base_damage": 82)", R"("base_damage": 0)"), "outfitter activation 44: tuning"},
      // The sum of the phases is taken exactly: wrapped to 32 bits it would match.
      {overflowing_cycle, "outfitter activation 44: tuning"},
      {edited(R"("id": 5)", R"("id": 4)"), "outfitter offer 4: duplicate id"},
      // The stock activation's other rules come before the duplicate id.
      {duplicate_late, "outfitter activation 45: the restock is at the realm calendar's dawn"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.result) << c.text.substr(0, 200);
}

// Errors from the roster and the calendar must reach the caller unchanged, with no outfitter
// prefix.
TEST(Outfitter, FailuresOfTheDocumentsItReads) {
  EmbeddedTexts texts = EmbeddedDocuments::compiled_texts();
  texts.roster = "{}";
  EXPECT_EQ(outcome(std::string(compiled_outfitter_text()), texts), "missing field `schema` at line 1 column 2");
  // The roster is restored first, because it is read before the calendar and its error would hide
  // the calendar's.
  texts = EmbeddedDocuments::compiled_texts();
  texts.calendar = "[]";
  EXPECT_EQ(outcome(std::string(compiled_outfitter_text()), texts),
            "invalid length 0, expected struct File with 4 elements at line 1 column 2");
  // The source pin is judged before the roster is needed.
  texts = EmbeddedDocuments::compiled_texts();
  texts.roster = "{}";
  EXPECT_EQ(outcome(edited(R"("bytes": 12432)", R"("bytes": 0)"), texts), "outfitter activation 44: source pin");
}

TEST(OutfitterOffers, AgainstTheEraOffers) {
  EmbeddedDocuments documents(EmbeddedDocuments::compiled_texts());
  // Dereferenced without a check; a compiled document that does not load is reported by the test
  // of its values.
  const Outfitter outfitter = *load_outfitter(compiled_outfitter_text(), goods(), documents);
  // Only the id and the provider are set, as check_outfitter_offers reads nothing else from an era
  // offer.
  const auto era = [](std::uint16_t id, std::uint64_t provider) {
    workday::Offer offer;
    offer.id = id;
    offer.provider = provider;
    return offer;
  };
  struct Case {
    std::vector<workday::Offer> era;
    std::string result;
  };
  // The document holds offer 4 from provider 3 and, as a stock activation, offer 5 from provider
  // 7. Provider 7 sells no era offer in any case, so each "ok" shows the exemption at work. The
  // fourth case shows its limit: offer 5 still may not take an era offer's id. With no era offers
  // at all, offer 4 fails on its provider.
  const Case cases[] = {
      {{era(1, 3)}, "ok"},
      {{era(1, 9), era(2, 3)}, "ok"},
      {{era(4, 3)}, "outfitter offer 4: takes an era offer's id"},
      {{era(1, 3), era(5, 9)}, "outfitter offer 5: takes an era offer's id"},
      {{era(1, 9)}, "outfitter offer 4: provider 3 sells no era offer"},
      {{}, "outfitter offer 4: provider 3 sells no era offer"},
  };
  for (const auto& c : cases) {
    const auto checked = check_outfitter_offers(outfitter, c.era);
    EXPECT_EQ(checked ? "ok" : checked.error().text(), c.result) << c.result;
  }
  // Without stock activations the provider rule holds for every offer.
  Outfitter moved = outfitter;
  // An otherwise empty activation is enough, since the check looks only at offers and does not
  // repeat the loader's rules.
  moved.activations.push_back({});
  moved.activations.back().offers = outfitter.stock_activations[0].offers;
  // Clearing the list empties the set of exempt ids. Offer 4 still passes through provider 3, so
  // the failure comes from offer 5, now held to the provider rule.
  moved.stock_activations.clear();
  const auto checked = check_outfitter_offers(moved, std::vector{era(1, 3)});
  EXPECT_EQ(checked ? "ok" : checked.error().text(), "outfitter offer 5: provider 7 sells no era offer");
}

}  // namespace
}  // namespace kq::content
