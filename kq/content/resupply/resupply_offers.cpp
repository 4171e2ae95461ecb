/*
 * Compares the era's three public offers with fixed terms and with the workday's single offer. The
 * set's schema and size are tested first, since the later steps index into it. The carried offer
 * is then recomputed from the old one, the provisioner's two offers are matched against constants,
 * and the labels of all three come last. The first rule broken decides the message.
 */
#include "kq/content/resupply/resupply_offers.h"

#include <array>
#include <limits>

#include "kq/content/chain/text_rules.h"
#include "kq/content/resupply/resupply_terms.h"

namespace kq::content::resupply {

namespace {

constexpr std::uint32_t kCopperPerCoin = 100;

// The fields of the provisioner's offers that are fixed, in the order they are compared.
struct OrlaOffer {
  std::uint16_t id;
  std::uint64_t revision;
  std::uint16_t price_definition;
  std::uint32_t price_quantity;
  std::uint16_t goods_definition;
  std::uint32_t goods_quantity;
  std::uint32_t tax_quantity;
};
// Definition 2 is the goods of the buyback and the price of the sale. The buyback gives 66 of it
// for one of definition 5, with a tax of 4; the sale asks 313 of it for one of definition 6,
// untaxed.
constexpr OrlaOffer kBuyback{2, 1, 5, 1, 2, 66, 4};
constexpr OrlaOffer kSale{3, 1, 2, 313, 6, 1, 0};

// Provider, semantic id and labels are left out because they have no fixed value here; the caller
// tests them.
bool matches(const workday::Offer& o, const OrlaOffer& e) {
  return o.id == e.id && o.revision == e.revision && o.price_definition == e.price_definition &&
         o.price_quantity == e.price_quantity && o.goods_definition == e.goods_definition &&
         o.goods_quantity == e.goods_quantity && o.tax_quantity == e.tax_quantity;
}

// The first argument is the era's offer and the second the workday's. Labels are not compared, so
// they may change.
Status check_lowen(const workday::Offer& o0, const workday::Offer& w) {
  if (o0.id != w.id || o0.semantic_id != w.semantic_id || o0.provider != w.provider ||
      o0.price_definition != w.price_definition || o0.goods_definition != w.goods_definition) {
    return fail("Lowen current price conversion");
  }
  // Dividing the limit avoids overflow in the test itself: 4294967295 / 100 is 42949672, which
  // converts to 4294967200. One more would wrap to 4.
  if (w.price_quantity > std::numeric_limits<std::uint32_t>::max() / kCopperPerCoin) {
    return fail("old price overflow");
  }
  const std::uint32_t converted = w.price_quantity * kCopperPerCoin;
  if (o0.price_quantity != converted || o0.goods_quantity != w.goods_quantity ||
      o0.tax_quantity != 0) {
    return fail("Lowen current price conversion");
  }
  // This must come before the addition, as the largest revision plus one would wrap to 0.
  if (w.revision == std::numeric_limits<std::uint64_t>::max()) return fail("old quote overflow");
  if (o0.revision != w.revision + 1) return fail("Lowen current price conversion");
  return {};
}

}  // namespace

bool has_bad_label(std::span<const std::optional<std::string>* const> labels) {
  for (const auto* label : labels) {
    if (!*label || !is_printable(**label, 128)) return true;
  }
  return false;
}

Status check_resupply_offers(const workday::Offers& resupply, const workday::Offers& workday) {
  return check_resupply_offers(resupply, workday, embedded_documents());
}

Status check_resupply_offers(const workday::Offers& resupply, const workday::Offers& workday,
                             EmbeddedDocuments& documents) {
  if (resupply.schema != kResupplyOffersSchema || resupply.offers.size() != 3 ||
      workday.offers.size() != 1) {
    return fail("resupply offer set");
  }
  const workday::Offer& o0 = resupply.offers[0];
  const workday::Offer& o1 = resupply.offers[1];
  const workday::Offer& o2 = resupply.offers[2];
  KQ_TRY(check_lowen(o0, workday.offers[0]));

  // The provider has no constant: it must differ from the carried offer's, have a staff row and be
  // shared by both offers.
  const std::uint64_t provider = o1.provider;
  if (provider == o0.provider) return fail("Orla public price terms");
  if (!KQ_TRY(find_staff_row(provider, documents))) return fail("Orla public price terms");
  if (!matches(o1, kBuyback) || o2.id != kSale.id || o2.provider != provider || !matches(o2, kSale)) {
    return fail("Orla public price terms");
  }

  for (const workday::Offer* o : {&o0, &o1, &o2}) {
    const std::array<const std::optional<std::string>*, 3> labels = {
        &o->provider_label, &o->price_label, &o->goods_label};
    if (!is_content_id(o->semantic_id) || !is_printable(o->label, 128) || has_bad_label(labels)) {
      return fail("resupply public labels");
    }
  }
  return {};
}

}  // namespace kq::content::resupply
