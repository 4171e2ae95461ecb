#include "kq/content/resupply/resupply_terms.h"

#include <gtest/gtest.h>

#include <functional>

#include "kq/content/goods/goods_registry.h"
#include "tools/content-pack/resupply_pack.h"

namespace kq::content::resupply {
namespace {

namespace pack = kq::content_pack;

Terms reference_terms() { return json::read<Terms>(pack::resupply_terms_text()).value(); }

template <class T>
std::string outcome(const Result<T>& result) {
  return result ? "accepted" : result.error().text();
}

TEST(ResupplyTerms, ReferenceTermsAreAccepted) {
  const auto terms = reserve_resupply_terms(pack::resupply_terms_text());
  ASSERT_TRUE(terms) << terms.error().text();
  EXPECT_EQ(terms->contract_sha256, compiled_source_contract_pin());
  EXPECT_EQ(compiled_source_contract_pin().size(), 64u);
}

TEST(ResupplyTerms, Rules) {
  struct Case {
    std::string name;
    std::function<void(Terms&)> change;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"schema", [](Terms& t) { t.schema = "velquor.v4.resupply-terms/2"; }, "resupply authored contract"},
      {"contract pin in upper case",
       [](Terms& t) {
         for (char& c : t.contract_sha256) c = static_cast<char>(std::toupper(c));
       },
       "resupply authored contract"},
      {"copper per coin", [](Terms& t) { t.copper_per_existing_coin = 99; }, "resupply authored contract"},
      {"opening id", [](Terms& t) { t.opening.id += "x"; }, "resupply authored contract"},
      {"opening copper", [](Terms& t) { t.opening.copper = 6001; }, "resupply authored contract"},
      {"opening servings", [](Terms& t) { t.opening.servings = 7; }, "resupply authored contract"},
      {"meat capacity", [](Terms& t) { t.opening.purchased_meat_capacity = 21; }, "resupply authored contract"},
      {"eat ticks", [](Terms& t) { t.eat_ticks = 181; }, "resupply authored contract"},
      {"reserve lifetime", [](Terms& t) { t.reserve_lifetime_ticks = 107999; }, "resupply authored contract"},
      {"movement numerator", [](Terms& t) { t.movement_numerator = 2; }, "resupply authored contract"},
      {"movement denominator", [](Terms& t) { t.movement_denominator = 0; }, "resupply authored contract"},
      {"foods swapped", [](Terms& t) { std::swap(t.foods[0], t.foods[1]); }, "resupply food terms"},
      {"grade off by one", [](Terms& t) { t.foods[1].grade += 1; }, "resupply food terms"},
      {"stack limit", [](Terms& t) { t.foods[0].stack_limit = 19; }, "resupply food terms"},
      {"semantic id", [](Terms& t) { t.foods[0].semantic_id = "ingredient.rabbit"; }, "resupply food terms"},
      {"buyback id", [](Terms& t) { t.offers[0].id = 4; }, "resupply offer terms"},
      {"buyback semantic id", [](Terms& t) { t.offers[0].semantic_id = "orla.buyback"; }, "resupply offer terms"},
      {"buyback provider without a staff row", [](Terms& t) { t.offers[0].provider = 9999; },
       "resupply offer terms"},
      {"buyback tax", [](Terms& t) { t.offers[0].tax_quantity = 0; }, "resupply offer terms"},
      {"empty label", [](Terms& t) { t.offers[0].label.clear(); }, "resupply offer terms"},
      {"label of 129 bytes", [](Terms& t) { t.offers[1].label = std::string(129, 'a'); },
       "resupply offer terms"},
      {"label of 128 bytes", [](Terms& t) { t.offers[1].label = std::string(128, 'a'); }, "accepted"},
      {"provider label absent", [](Terms& t) { t.offers[0].provider_label.reset(); }, "resupply offer terms"},
      {"sale provider differs", [](Terms& t) { t.offers[1].provider = 3; }, "resupply offer terms"},
      {"sale price", [](Terms& t) { t.offers[1].price_quantity = 312; }, "resupply offer terms"},
      {"sale revision", [](Terms& t) { t.offers[1].revision = 2; }, "resupply offer terms"},
      {"price and goods labels are not tested here",
       [](Terms& t) {
         t.offers[0].price_label.reset();
         t.offers[1].goods_label.reset();
       },
       "accepted"},
  };
  for (const auto& c : cases) {
    Terms terms = reference_terms();
    c.change(terms);
    EXPECT_EQ(outcome(check_resupply_terms(terms)), c.text) << c.name;
  }
}

// The compiled-in registry with its sourdough row changed (the loader would refuse a changed
// retained row, so the changed registry is built directly).
GoodsRegistry registry_with(const std::function<void(goods::Food&)>& change) {
  std::vector<Good> rows;
  const GoodsRegistry* compiled = embedded_goods_registry().value();
  rows.assign(compiled->rows().begin(), compiled->rows().end());
  change(*rows[6].food);
  return GoodsRegistry(std::move(rows));
}

TEST(ResupplyTerms, AgainstTheGoodsRegistry) {
  struct Case {
    std::string name;
    std::function<void(goods::Food&)> goods;
    std::function<void(Terms&)> change;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"sourdough without eat ticks", [](goods::Food& f) { f.eat_ticks.reset(); }, [](Terms&) {},
       "resupply authored contract"},
      {"largest shelf life that converts to milliseconds",
       [](goods::Food& f) { f.shelf_seconds = 307445734561825860u; },
       [](Terms& t) { t.foods[1].shelf_seconds = 307445734561825860u; }, "accepted"},
      {"one second more overflows", [](goods::Food& f) { f.shelf_seconds = 307445734561825861u; },
       [](Terms& t) { t.foods[1].shelf_seconds = 307445734561825861u; }, "food shelf clock overflow"},
  };
  for (const auto& c : cases) {
    const GoodsRegistry registry = registry_with(c.goods);
    Terms terms = reference_terms();
    c.change(terms);
    EXPECT_EQ(outcome(check_resupply_terms(terms, registry, embedded_documents())), c.text) << c.name;
  }

  EmbeddedTexts broken = EmbeddedDocuments::compiled_texts();
  broken.goods = "{}";
  EmbeddedDocuments documents(broken);
  const Status status = check_resupply_terms(reference_terms(), documents);
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().text().find("schema"), std::string::npos) << status.error().text();
}

// The terms as the array of their first `count` values in declaration order.
std::string array_form(const std::string& text, std::size_t count) {
  const json::Value value = json::parse_value(text).value();
  const char* keys[] = {"schema", "contract_sha256", "copper_per_existing_coin", "offers", "opening",
                        "foods", "eat_ticks", "reserve_lifetime_ticks", "movement_numerator",
                        "movement_denominator"};
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + json::write_value(*value.find(keys[i]));
  return out + "]";
}

TEST(ResupplyTerms, Reading) {
  const std::string text = pack::resupply_terms_text();
  std::string padded = text;
  padded.insert(padded.size() - 1, std::string(kTermsBound - text.size(), ' '));
  ASSERT_EQ(padded.size(), kTermsBound);
  EXPECT_TRUE(reserve_resupply_terms(padded));
  EXPECT_EQ(outcome(reserve_resupply_terms(padded + " ")),
            "resupply terms reservation");

  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    const auto at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return t.replace(at, from.size(), to);
  };
  struct Case {
    std::string name;
    std::string text;
    std::string contains;
  };
  const std::vector<Case> cases = {
      {"empty object", "{}", "missing field `schema`"},
      {"three offers",
       replaced("],\"opening\"", ",{}],\"opening\""), "trailing characters"},
      {"one food", replaced(",{\"definition\":6", "]," "\"ignored\":[{\"definition\":6"),
       "an array of length 2"},
      {"no offers", replaced(text.substr(text.find("[{\"id\":2"), text.find("],\"opening\"") - text.find("[{\"id\":2") + 1), "[]"),
       "an array of length 2"},
      {"grade 256", replaced("\"grade\":1", "\"grade\":256"), "invalid value"},
      {"copper beyond 32 bits", replaced("\"copper\":6000", "\"copper\":4294967296"), "invalid value"},
      {"undeclared key", replaced("\"opening\"", "\"Opening\""), "unknown field `Opening`"},
      {"repeated key", replaced("\"eat_ticks\":180", "\"eat_ticks\":180,\"eat_ticks\":180"),
       "duplicate field `eat_ticks`"},
      {"nine values", array_form(text, 9), "struct Terms with 10 elements"},
      {"text after the document", text + "x", "trailing characters"},
  };
  for (const auto& c : cases) {
    const auto read = json::read<Terms>(c.text);
    ASSERT_FALSE(read) << c.name;
    EXPECT_NE(read.error().text().find(c.contains), std::string::npos)
        << c.name << ": " << read.error().text();
  }
  EXPECT_TRUE(json::read<Terms>(replaced("\"movement_denominator\":4", "\"movement_denominator\":0")));
  const auto array = json::read<Terms>(array_form(text, 10));
  ASSERT_TRUE(array) << array.error().text();
  EXPECT_EQ(serialize_provisioning_terms(*array), serialize_provisioning_terms(reference_terms()));
  EXPECT_TRUE(json::read<Terms>(replaced("\"grade\":1", "\"grade\":255")));
}

TEST(ResupplyTerms, CompactFormWritesEveryKeyAndNullForAnAbsentLabel) {
  Terms terms = reference_terms();
  terms.offers[0].price_label.reset();
  const std::string text = serialize_provisioning_terms(terms);
  EXPECT_EQ(text.find(", "), std::string::npos);
  EXPECT_NE(text.find("\"price_label\":null"), std::string::npos) << text;
  EXPECT_NE(text.find("\"tax_quantity\":0}"), std::string::npos) << text;
  // The compact form reads back to the same record.
  const auto again = json::read<Terms>(text);
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(serialize_provisioning_terms(*again), text);
  EXPECT_EQ(encode_provisioning_foods(terms.foods[0]),
            "{\"definition\":5,\"semantic_id\":\"ingredient.hare\",\"grade\":1,\"stack_limit\":20,"
            "\"shelf_seconds\":172800,\"reserve_milliunits\":180000,\"rate_milliunits_per_second\":500}");
}

TEST(ResupplyTerms, StaffRowsOfTheRoster) {
  EXPECT_TRUE(find_staff_row(7).value().has_value());   // Orla
  EXPECT_TRUE(find_staff_row(3).value().has_value());   // Lowen
  EXPECT_FALSE(find_staff_row(9999).value().has_value());
}

}  // namespace
}  // namespace kq::content::resupply
