/*
 * Checks the compiled-in depot terms from three sides: the values they hold, the texts that read
 * as the same record, and the changes that are refused. Most tests start from compiled(), alter a
 * copy and compare the error text, which also shows which check spoke. The row check is called
 * directly with made-up registries, because load_depot_terms uses only the embedded one.
 */
#include "kq/content/depot/depot_terms.h"

#include <gtest/gtest.h>

#include <functional>

#include "kq/content/chain/embedded_documents.h"
#include "kq/json/value.h"
#include "tools/content-pack/depot_pack.h"

namespace kq::content::depot {
namespace {

std::string outcome(const Status& status) { return status ? "accepted" : status.error().text(); }

Terms compiled() { return json::read<Terms>(compiled_depot_terms_text()).value(); }

// The pinned text read as the era step reads it, then checked.
std::string load(std::string_view text) {
  // A text that cannot be read gives the reader's own error, so "accepted" means that both the
  // reading and the check passed.
  const auto terms = json::read<Terms>(text);
  if (!terms) return terms.error().text();
  return outcome(load_depot_terms(*terms));
}

TEST(DepotTerms, CompiledInDocumentHoldsItsValues) {
  const Terms t = compiled();
  EXPECT_EQ(t.schema, "velquor.v4.depot-terms/1");
  EXPECT_EQ(t.producer_sha256.size(), 64u);
  // Finding no character outside the set means the digest is all lower-case hexadecimal; its value
  // is not fixed here.
  EXPECT_EQ(t.producer_sha256.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(std::tuple(t.depot, t.home_cell, t.capacity), std::tuple(std::uint16_t{1}, std::uint64_t{2}, std::uint8_t{24}));
  EXPECT_EQ((std::array{t.contact_radius_mm, t.floor_tolerance_mm, t.reference_height_mm, t.reach_mm,
                        t.vertical_tolerance_mm, t.minimum_facing_milli, t.body_half_width_mm, t.body_height_mm,
                        t.wall_foot_allowance_mm}),
            (std::array{200, 25, 1050, 1050, 250, 500, 280, 2000, 120}));
  ASSERT_EQ(t.items.size(), 7u);
  // Coins are not kept by the depot, so their limit is 0, while their pack limit is the largest
  // 32-bit unsigned value.
  EXPECT_EQ(t.items[2], (ItemPolicy{2, "item.coin", false, 0, 4294967295u}));
  EXPECT_EQ(t.items[3], (ItemPolicy{3, "item.arrow", true, 100, 20}));
  EXPECT_EQ(t.items[6], (ItemPolicy{6, "dish.sourdough_round", false, 0, 20}));
  ASSERT_EQ(t.contacts.size(), 2u);
  EXPECT_EQ(t.contacts[1].placement_id, "cloverhollow.object.cloverhollow.depot.locker_wall.002.0.cfab75a92043");
  EXPECT_EQ(t.contacts[1].point, (std::array<std::int32_t, 3>{-27683, -2194, 43360}));
  EXPECT_EQ(t.contacts[0].approach, (std::array<std::int32_t, 3>{-27434, 998, 42310}));
  for (const Contact& c : t.contacts) {
    // Read as millionths this is (-0.984808, -0.173648), a direction of length 1 within rounding.
    EXPECT_EQ(c.facing_millionths, (std::array<std::int32_t, 2>{-984808, -173648}));
    // The contact point lies the reference height above the approach point: 42310 + 1050 = 43360.
    EXPECT_EQ(c.point[2], c.approach[2] + t.reference_height_mm) << c.source_id;
  }
  // The text is indented with CR LF line ends, and it is the file the pack builder pins.
  EXPECT_NE(compiled_depot_terms_text().find("{\r\n  \"schema\""), std::string_view::npos);
  EXPECT_EQ(compiled_depot_terms_text(), content_pack::depot_terms_text());
  EXPECT_EQ(outcome(load_depot_terms(t)), "accepted");
}

TEST(DepotTerms, OtherFormsOfTheSameRecordAreAccepted) {
  const std::string text(compiled_depot_terms_text());
  const json::Value value = json::parse_value(text).value();
  // Every record as an array of its values in declaration order.
  const std::string arrays = json::write_canonical(compiled());
  // Drops the keys and keeps the values in the order asked for, so the lists below must follow the
  // declaration order. Each key has to be present, since the result of find is dereferenced
  // unchecked.
  auto values_of = [](const json::Value& object, std::initializer_list<const char*> keys) {
    json::Array values;
    for (const char* key : keys) values.push_back(*object.find(key));
    return values;
  };
  json::Value as_array = values_of(
      value, {"schema", "producer_sha256", "depot", "home_cell", "capacity", "items", "contact_radius_mm",
              "floor_tolerance_mm", "reference_height_mm", "reach_mm", "vertical_tolerance_mm", "minimum_facing_milli",
              "body_half_width_mm", "body_height_mm", "wall_foot_allowance_mm", "contacts"});
  json::Array& record = *as_array.as_array();
  // Index 5 is the place of "items" in the list above, and 15 that of "contacts". Their rows are
  // objects still and need the same treatment; values_of builds a new array before the row is
  // overwritten.
  for (json::Value& row : *record[5].as_array()) {
    row = values_of(row, {"definition", "source_id", "eligible", "depot_limit", "pack_limit"});
  }
  for (json::Value& row : *record[15].as_array()) {
    row = values_of(row, {"id", "source_id", "placement_id", "point", "approach", "facing_millionths"});
  }
  // Keys in reverse order.
  json::Value reversed = json::Object{};
  // Only the outermost keys are reversed; the item and contact rows keep their order.
  for (auto it = value.as_object()->rbegin(); it != value.as_object()->rend(); ++it) {
    reversed.as_object()->push_back(*it);
  }
  // The last form shows that white space around the document is allowed, whereas Reading below
  // refuses a trailing letter.
  for (const std::string& form : {json::write_value(value), arrays, json::write_value(as_array),
                                  json::write_value(reversed), "\n\t" + text + " \r\n"}) {
    EXPECT_EQ(load(form), "accepted") << form.substr(0, 80);
  }
}

TEST(DepotTerms, AnyOtherValueIsAnotherSelection) {
  struct Case {
    std::string name;
    std::function<void(Terms&)> change;
  };
  // The rows expect the selection text even where the row check would also refuse, as with eight
  // items, so equality is tested first. The producer row shows that the digest is compared as
  // text, not by the bytes it encodes.
  const std::vector<Case> cases = {
      {"capacity 25", [](Terms& t) { t.capacity = 25; }},
      {"contacts swapped", [](Terms& t) { std::swap(t.contacts[0], t.contacts[1]); }},
      {"a pack limit", [](Terms& t) { t.items[3].pack_limit = 21; }},
      {"a facing member", [](Terms& t) { t.contacts[0].facing_millionths[1] += 1; }},
      {"producer in upper case",
       [](Terms& t) { for (char& c : t.producer_sha256) c = static_cast<char>(std::toupper(c)); }},
      {"an eighth item row, equal to the registry's",
       [](Terms& t) { t.items.push_back({7, "dish.roast_hare", false, 0, 20}); }},
      {"schema", [](Terms& t) { t.schema = "velquor.v4.depot-terms/2"; }},
      {"reach", [](Terms& t) { t.reach_mm = 1051; }},
  };
  for (const auto& c : cases) {
    Terms terms = compiled();
    c.change(terms);
    EXPECT_EQ(outcome(load_depot_terms(terms)), "depot receiving selection differs") << c.name;
  }
}

// The registry's loader keeps the retained rows fixed, so other registries are built from rows.
TEST(DepotTerms, ItemRowsAreHeldToTheGoodsRegistry) {
  const GoodsRegistry& goods = *embedded_goods_registry().value();
  const Terms terms = compiled();
  EXPECT_EQ(outcome(check_depot_item_rows(terms, goods)), "accepted");
  struct Case {
    std::string name;
    std::function<void(std::vector<Good>&)> change;
  };
  // A good's index here is its definition number, so g[3] is held against items[3]. Cutting the
  // registry to six rows removes definition 6, and the lookup for the last item finds nothing.
  const std::vector<Case> cases = {
      {"arrows kept 50 to a depot", [](std::vector<Good>& g) { g[3].depot = 50; }},
      {"definition 5 under another id", [](std::vector<Good>& g) { g[5].semantic_id = "ingredient.hare_meat"; }},
      {"coins kept by the depot", [](std::vector<Good>& g) { g[2].depot = 5; }},
      {"bracers without a depot limit", [](std::vector<Good>& g) { g[0].depot.reset(); }},
      {"arrows stacked by 30", [](std::vector<Good>& g) { g[3].stack_limit = 30; }},
      {"a registry of six rows", [](std::vector<Good>& g) { g.resize(6); }},
  };
  for (const auto& c : cases) {
    // Works on a copy, since the embedded registry is const and is used again by the next case.
    std::vector<Good> rows(goods.rows().begin(), goods.rows().end());
    c.change(rows);
    EXPECT_EQ(outcome(check_depot_item_rows(terms, GoodsRegistry(std::move(rows)))),
              "depot item rows differ from the goods registry")
        << c.name;
  }
  // The six rows left all agree with the registry, so only the count can refuse them.
  Terms six = terms;
  six.items.pop_back();
  EXPECT_EQ(outcome(check_depot_item_rows(six, goods)), "depot item rows differ from the goods registry");
}

TEST(DepotTerms, Reading) {
  const std::string text = json::write_canonical(compiled());
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  // Replaces the first occurrence in a copy of the text. The searched part must occur, or replace
  // throws std::out_of_range on the npos position.
  auto with = [&](std::string_view from, std::string_view to) {
    std::string t = text;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  // The capacity is an 8-bit field, so 255 is the largest value it can hold and 256 fails while
  // reading, before any comparison of terms.
  const std::vector<Case> cases = {
      {"undeclared key", with("\"depot\":1,", "\"depot\":1,\"slots\":3,"), "unknown field"},
      {"capacity beyond 8 bits", with("\"capacity\":24", "\"capacity\":256"), "invalid value"},
      {"a point of two values", with("[-28221,859,43360]", "[-28221,859]"), "invalid length"},
      {"a trailing character", text + "x", "trailing characters"},
  };
  for (const auto& c : cases) {
    const auto read = json::read<Terms>(c.text);
    ASSERT_FALSE(read) << c.name;
    // Looks for the phrase inside the error, so the reader may say more around it.
    EXPECT_NE(read.error().text().find(c.error), std::string::npos) << c.name << ": " << read.error().text();
  }
}

}  // namespace
}  // namespace kq::content::depot
