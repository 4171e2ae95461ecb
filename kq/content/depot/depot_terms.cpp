/*
 * Compares a pack's terms with the record parsed from the embedded document, then holds that
 * record's item rows to the goods registry.
 */
#include "kq/content/depot/depot_terms.h"

#include "kq/content/chain/embedded_documents.h"
#include "kq/content/depot/depot_terms_document.h"

namespace kq::content::depot {

namespace {

constexpr std::size_t kItemRows = 7;

}  // namespace

std::string_view compiled_depot_terms_text() {
  return {reinterpret_cast<const char*>(kDepotTermsDocument), sizeof kDepotTermsDocument};
}

Status check_depot_item_rows(const Terms& terms, const GoodsRegistry& registry) {
  constexpr const char* kDiffer = "depot item rows differ from the goods registry";
  if (terms.items.size() != kItemRows) return fail(kDiffer);
  for (const ItemPolicy& item : terms.items) {
    const Good* good = registry.by_definition(item.definition);
    // A good without a depot limit must be listed as not eligible with limit 0; one with limit 100
    // must be eligible with 100.
    if (good == nullptr || item.source_id != good->semantic_id || item.eligible != good->depot.has_value() ||
        item.depot_limit != good->depot.value_or(0) || item.pack_limit != good->stack_limit) {
      return fail(kDiffer);
    }
  }
  return {};
}

Status load_depot_terms(const Terms& terms) {
  const Terms compiled = KQ_TRY(json::read<Terms>(compiled_depot_terms_text()));
  if (!(terms == compiled)) return fail("depot receiving selection differs");
  const GoodsRegistry* registry = KQ_TRY(embedded_goods_registry());
  // The two records are equal by now, so checking the compiled one covers the pack's as well.
  return check_depot_item_rows(compiled, *registry);
}

}  // namespace kq::content::depot
