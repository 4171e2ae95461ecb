/*
 * Tests the offer check and the offer reader apart from the era chain. The check is run on a valid
 * offer with one thing changed per case, so the error points to that change; the reader is given
 * the object form and the array form of the same offer.
 */
#include "kq/content/workday_era/workday_offers.h"

#include <gtest/gtest.h>

#include <functional>

namespace kq::content::workday {
namespace {

// Valid only when the chain retains 2 equipment items: the price is then definition 2 and the
// goods definition 3. The tax and the three optional labels keep their defaults.
Offer arrows_for_coin() {
  Offer offer;
  offer.id = 1;
  offer.semantic_id = "offer.arrows";
  offer.label = "Arrows";
  offer.revision = 1;
  offer.provider = 3;  // the roster's outfitter
  offer.price_definition = 2;
  offer.price_quantity = 1;
  offer.goods_definition = 3;
  offer.goods_quantity = 10;
  return offer;
}

// An edit may change the offers, the number of equipment items or both. Lengths are tested at the
// limit and one byte past it: 48 and 49 for the label, 32 and 33 for the provider label.
TEST(WorkdayOffers, Rules) {
  struct Case {
    std::string name;
    std::function<void(Offers&, std::uint64_t&)> edit;
    std::string error;
  };
  constexpr auto kCount = "workday offer schema/count";
  constexpr auto kOffer = "unsupported workday offer";
  const std::vector<Case> cases = {
      {"ten arrows for a coin", [](Offers&, std::uint64_t&) {}, ""},
      {"no offer", [](Offers& o, std::uint64_t&) { o.offers.clear(); }, kCount},
      {"two offers", [](Offers& o, std::uint64_t&) { o.offers.push_back(o.offers[0]); }, kCount},
      {"version 2", [](Offers& o, std::uint64_t&) { o.schema = "velquor.v4.workday-offers/2"; },
       kCount},
      {"seven items", [](Offers& o, std::uint64_t& e) {
         // Price and goods move along with the item count, so they still fit it and only the limit
         // of 6 items is broken.
         e = 7;
         o.offers[0].price_definition = 7;
         o.offers[0].goods_definition = 8;
       }, kCount},
      {"six items", [](Offers& o, std::uint64_t& e) {
         // The highest count allowed. Without moving the definitions to 6 and 7 the offer would be
         // refused for its goods.
         e = 6;
         o.offers[0].price_definition = 6;
         o.offers[0].goods_definition = 7;
       }, ""},
      {"id 2", [](Offers& o, std::uint64_t&) { o.offers[0].id = 2; }, kOffer},
      {"label of 48 bytes", [](Offers& o, std::uint64_t&) { o.offers[0].label = std::string(48, 'x'); }, ""},
      {"label of 49 bytes", [](Offers& o, std::uint64_t&) { o.offers[0].label = std::string(49, 'x'); }, kOffer},
      {"provider label of 32 bytes",
       [](Offers& o, std::uint64_t&) { o.offers[0].provider_label = std::string(32, 'x'); }, ""},
      {"provider label of 33 bytes",
       [](Offers& o, std::uint64_t&) { o.offers[0].provider_label = std::string(33, 'x'); }, kOffer},
      {"empty goods label", [](Offers& o, std::uint64_t&) { o.offers[0].goods_label = ""; }, kOffer},
      {"price label with a tab", [](Offers& o, std::uint64_t&) { o.offers[0].price_label = "a\tb"; }, kOffer},
      {"semantic id with a space", [](Offers& o, std::uint64_t&) { o.offers[0].semantic_id = "a b"; }, kOffer},
      {"semantic id of 49 bytes",
       [](Offers& o, std::uint64_t&) { o.offers[0].semantic_id = std::string(49, 'a'); }, kOffer},
      {"revision 0", [](Offers& o, std::uint64_t&) { o.offers[0].revision = 0; }, kOffer},
      {"tax 1", [](Offers& o, std::uint64_t&) { o.offers[0].tax_quantity = 1; }, kOffer},
      {"provider no unit", [](Offers& o, std::uint64_t&) { o.offers[0].provider = 999; }, kOffer},
      {"provider a wolf", [](Offers& o, std::uint64_t&) { o.offers[0].provider = 4; }, kOffer},
      {"provider a hare", [](Offers& o, std::uint64_t&) { o.offers[0].provider = 6; }, kOffer},
      {"price in arrows", [](Offers& o, std::uint64_t&) { o.offers[0].price_definition = 3; }, kOffer},
      {"goods of coin", [](Offers& o, std::uint64_t&) { o.offers[0].goods_definition = 2; }, kOffer},
      {"price of two", [](Offers& o, std::uint64_t&) { o.offers[0].price_quantity = 2; }, kOffer},
      {"eleven arrows", [](Offers& o, std::uint64_t&) { o.offers[0].goods_quantity = 11; }, kOffer},
  };
  for (const auto& c : cases) {
    // Offers and item count are built anew for each case, so no edit reaches the next one.
    Offers offers{std::string(kOffersSchema), {arrows_for_coin()}};
    std::uint64_t items = 2;
    c.edit(offers, items);
    const Status status = check_workday_offers(offers, items);
    // An empty text stands for an accepted offer.
    EXPECT_EQ(status ? "" : status.error().text(), c.error) << c.name;
  }
}

// The array form lists values by position, with null for each absent label. Its twelve values end
// at the goods quantity, so the tax is left out, as it is in the object.
TEST(WorkdayOffers, ReaderForms) {
  const auto object = read_workday_offers(
      R"({"schema":"velquor.v4.workday-offers/1","offers":[{"id":1,"semantic_id":"o","label":"L",)"
      R"("revision":1,"provider":3,"price_definition":2,"price_quantity":1,"goods_definition":3,)"
      R"("goods_quantity":10}]})");
  ASSERT_TRUE(object) << object.error().text();
  const auto array = read_workday_offers(
      R"(["velquor.v4.workday-offers/1",[[1,"o","L",null,null,null,1,3,2,1,3,10]]])");
  ASSERT_TRUE(array) << array.error().text();
  EXPECT_EQ(object->offers, array->offers);
  // The omitted tax must read as 0, the only value check_workday_offers accepts.
  EXPECT_EQ(array->offers[0].tax_quantity, 0u);
  const auto extra = read_workday_offers(
      R"({"schema":"s","offers":[{"id":1,"semantic_id":"o","label":"L","revision":1,"provider":3,)"
      R"("price_definition":2,"price_quantity":1,"goods_definition":3,"goods_quantity":10,"x":0}]})");
  // The unknown key "x" makes the read fail. The odd schema "s" is not the point, since
  // check_workday_offers is what compares it.
  EXPECT_FALSE(extra);
}

}  // namespace
}  // namespace kq::content::workday
