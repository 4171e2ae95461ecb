/*
 * Reads the workday offers and holds them to one fixed trade. The check runs from the document's
 * shape, through the offer's own texts, to the provider and the traded goods, so the roster is
 * fetched only for an offer that is well formed so far.
 */
#include "kq/content/workday_era/workday_offers.h"

#include <algorithm>

#include "kq/content/chain/embedded_documents.h"
#include "kq/content/chain/text_rules.h"
#include "kq/content/roster/roster.h"

namespace kq::content::workday {

namespace {

bool is_printable(std::string_view text, std::size_t max) {
  return !text.empty() && text.size() <= max &&
         std::ranges::all_of(text, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// An absent label passes, but one that is present and empty fails.
bool optional_label_is_valid(const std::optional<std::string>& label) {
  return !label || is_printable(*label, 32);
}

}  // namespace

Result<Offers> read_workday_offers(std::string_view bytes) { return json::read<Offers>(bytes); }

Status check_workday_offers(const Offers& offers, std::uint64_t equipment_items) {
  // The count is settled here, before front() is called, which is undefined on an empty list.
  if (offers.schema != kOffersSchema || equipment_items > 6 || offers.offers.size() != 1) {
    return fail("workday offer schema/count");
  }
  const Offer& offer = offers.offers.front();
  if (offer.id != 1 || !is_content_id(offer.semantic_id) || !is_printable(offer.label, 48) ||
      !optional_label_is_valid(offer.provider_label) ||
      !optional_label_is_valid(offer.price_label) ||
      !optional_label_is_valid(offer.goods_label) || offer.revision == 0) {
    return fail("unsupported workday offer");
  }
  const Roster* roster = KQ_TRY(embedded_roster());
  // With 2 equipment items the price must be definition 2 and the goods definition 3.
  if (!find_staff_routine(*roster, offer.provider) || offer.tax_quantity != 0 ||
      offer.price_definition != equipment_items || offer.goods_definition != equipment_items + 1 ||
      offer.price_quantity != 1 || offer.goods_quantity != 10) {
    return fail("unsupported workday offer");
  }
  return {};
}

}  // namespace kq::content::workday
