/*
 * Tests the offer rules without writing a pack to disk. Each case starts from a fresh pair of
 * documents that agree, changes one or both and compares the whole message. A case that should
 * reach a late rule must therefore keep the earlier ones satisfied, which is why some cases change
 * both documents.
 */
#include "kq/content/resupply/resupply_offers.h"

#include <gtest/gtest.h>

#include <functional>

#include "kq/content/workday_era/workday_offers.h"
#include "tools/content-pack/resupply_pack.h"

namespace kq::content::resupply {
namespace {

namespace pack = kq::content_pack;
using workday::Offer;
using workday::Offers;

// The reference pack's offers: Lowen's converted offer and Orla's two.
Offers reference_offers() {
  // The eras are added in chain order, each on top of the pack the one before has left.
  pack::Pack built = pack::smallest_pack();
  pack::add_reference_equipment_eras(built);
  pack::add_workday_era(built);
  pack::add_resupply_era(built);
  return workday::read_workday_offers(pack::find_file(built, "resupply/offers.json")->bytes).value();
}

// Works backwards from the era's document: the carried offer is copied and given the price,
// revision and tax it had before conversion. Price 1 and revision 1 match an era offer of 100
// copper at revision 2. Id, provider and definitions agree because they are copied.
Offers workday_offers() {
  Offers w{"velquor.v4.workday-offers/1", {reference_offers().offers[0]}};
  Offer& lowen = w.offers[0];
  lowen.price_quantity = 1;
  lowen.revision = 1;
  lowen.tax_quantity = 0;
  return w;
}

std::string outcome(const Status& status) { return status ? "accepted" : status.error().text(); }

TEST(ResupplyOffers, Rules) {
  struct Case {
    std::string name;
    std::function<void(Offers& resupply, Offers& workday)> change;
    std::string text;
  };
  // The provider cases set both of Orla's offers alike, so the provider itself is refused and not
  // a difference between the two. The case that changes one offer alone covers that difference.
  const std::vector<Case> cases = {
      {"reference", [](Offers&, Offers&) {}, "accepted"},
      {"first schema", [](Offers& o, Offers&) { o.schema = "velquor.v4.workday-offers/1"; }, "resupply offer set"},
      {"two offers", [](Offers& o, Offers&) { o.offers.pop_back(); }, "resupply offer set"},
      {"two workday offers", [](Offers&, Offers& w) { w.offers.push_back(w.offers[0]); }, "resupply offer set"},
      {"Lowen's id", [](Offers& o, Offers&) { o.offers[0].id = 9; }, "Lowen current price conversion"},
      {"Lowen's provider", [](Offers& o, Offers&) { o.offers[0].provider = 7; }, "Lowen current price conversion"},
      {"largest price that converts",
       [](Offers& o, Offers& w) {
         // The largest price that still converts: 42949672 * 100 = 4294967200, which is below the
         // 32 bit limit of 4294967295.
         w.offers[0].price_quantity = 42949672;
         o.offers[0].price_quantity = 4294967200u;
       },
       "accepted"},
      {"price that overflows", [](Offers&, Offers& w) { w.offers[0].price_quantity = 42949673; }, "old price overflow"},
      {"price not converted", [](Offers& o, Offers&) { o.offers[0].price_quantity = 1; }, "Lowen current price conversion"},
      {"tax kept",
       [](Offers& o, Offers& w) {
         // Equal taxes are still refused, because the carried offer must have a tax of 0 whatever
         // the workday's was.
         w.offers[0].tax_quantity = 3;
         o.offers[0].tax_quantity = 3;
       },
       "Lowen current price conversion"},
      {"largest revision",
       [](Offers& o, Offers& w) {
         // Revision 0 is what a wrapped addition would give, so without the overflow test this
         // pair would be accepted.
         w.offers[0].revision = UINT64_MAX;
         o.offers[0].revision = 0;
       },
       "old quote overflow"},
      {"revision not raised", [](Offers& o, Offers&) { o.offers[0].revision = 1; }, "Lowen current price conversion"},
      {"Orla with Lowen's provider",
       [](Offers& o, Offers&) { o.offers[1].provider = o.offers[2].provider = 3; }, "Orla public price terms"},
      {"Orla as a wolf", [](Offers& o, Offers&) { o.offers[1].provider = o.offers[2].provider = 4; },
       "Orla public price terms"},
      {"second offer's provider differs", [](Offers& o, Offers&) { o.offers[2].provider = 9; }, "Orla public price terms"},
      {"buyback price", [](Offers& o, Offers&) { o.offers[1].price_quantity = 2; }, "Orla public price terms"},
      {"sale goods", [](Offers& o, Offers&) { o.offers[2].goods_definition = 5; }, "Orla public price terms"},
      {"sale tax", [](Offers& o, Offers&) { o.offers[2].tax_quantity = 1; }, "Orla public price terms"},
      {"goods label absent", [](Offers& o, Offers&) { o.offers[2].goods_label.reset(); }, "resupply public labels"},
      {"tab in a label", [](Offers& o, Offers&) { o.offers[1].label = "Sell\thare"; }, "resupply public labels"},
      {"Lowen's labels need not be kept", [](Offers& o, Offers&) { o.offers[0].label = "Arrows, ten"; }, "accepted"},
      {"semantic id not a content id", [](Offers& o, Offers&) { o.offers[2].semantic_id = "orla sells"; },
       "resupply public labels"},
      {"label of 129 bytes", [](Offers& o, Offers&) { o.offers[0].price_label = std::string(129, 'c'); },
       "resupply public labels"},
  };
  for (const auto& c : cases) {
    // Both documents are rebuilt for each case, so no change carries over into the next.
    Offers resupply = reference_offers();
    Offers workday = workday_offers();
    c.change(resupply, workday);
    // The whole text is compared, so a case also fails when another rule stops it first.
    EXPECT_EQ(outcome(check_resupply_offers(resupply, workday)), c.text) << c.name;
  }
}

}  // namespace
}  // namespace kq::content::resupply
