/*
 * Reads, checks and writes the equipment definitions of a pack. The check runs from the cheap
 * bounds to the items and then the grants, and stops at the first failure, so the error text names
 * the earliest broken rule. Items are tied to the goods registry by position, which makes their
 * order part of the data.
 */
#include "kq/content/equipment/equipment_definitions.h"

#include <algorithm>

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/embedded_documents.h"
#include "kq/content/goods/goods_registry.h"

namespace kq::content::equipment {

namespace {

// Digits, capitals and hyphens are refused: "iron_cuff" passes, "iron_2" does not.
bool is_item_id(std::string_view id) {
  if (id.empty() || id.size() > 48) return false;
  return std::ranges::all_of(id, [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// Takes the printable ASCII range from space to tilde, so a byte of a multi-byte UTF-8 character
// is refused.
bool is_item_label(std::string_view label) {
  if (label.empty() || label.size() > 48) return false;
  return std::ranges::all_of(label, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

bool has_supported_semantics(const ItemDef& item, std::span<const ItemDef> earlier) {
  if (!is_item_id(item.id)) return false;
  for (const ItemDef& other : earlier) {
    if (other.id == item.id) return false;
  }
  return is_item_label(item.label) && item.slot == "wrists" && item.fit == "male_adult_thin" &&
         item.hand_usage == "none" && item.animation_family == "body" &&
         item.hides_body_regions.empty() && item.stats.empty();
}

// A gear payload pin: its length within the bound, its digest in lower-case hexadecimal.
Status check_gear_pin(const FilePin& pin) {
  if (pin.bytes > kGearPayloadBound) return fail("gear payload identity/bound");
  const Digest digest = KQ_TRY(parse_identity_digest(pin.sha256));
  // Encoding the decoded digest again and comparing catches upper-case letters, so one digest has
  // one accepted spelling.
  if (hex_text(digest) != pin.sha256) return fail("gear payload identity/bound");
  return {};
}

}  // namespace

Result<Definitions> read_equipment_definitions(std::string_view bytes) {
  return json::read<Definitions>(bytes);
}

Status check_equipment_definitions(const Definitions& definitions) {
  if (definitions.schema != kDefinitionsSchema || definitions.pack_capacity < 1 ||
      definitions.pack_capacity > 32 || definitions.items.empty()) {
    return fail("equipment definition reservation");
  }
  const GoodsRegistry* goods = KQ_TRY(embedded_goods_registry());
  const std::span<const ItemDef> items = definitions.items;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const ItemDef& item = items[k];
    // The index serves as the definition number: item 0 must be good 0. An index above 0xFFFF
    // counts as having no good and is refused without a lookup.
    const Good* good = k <= 0xFFFF ? goods->by_definition(k) : nullptr;
    if (good == nullptr || good->semantic_id != item.id || good->custody != Custody::wrists) {
      return fail("equipment row differs from the goods registry");
    }
    // Passes only the items before this one, so an id is compared with its predecessors and not
    // with itself.
    if (!has_supported_semantics(item, items.first(k))) return fail("unsupported item semantics");
    KQ_TRY(check_gear_pin(item.worn));
    KQ_TRY(check_gear_pin(item.world));
  }
  if (definitions.grants.empty() || definitions.grants.size() > 16) return fail("grant bound");
  for (std::size_t i = 0; i < definitions.grants.size(); ++i) {
    const Grant& grant = definitions.grants[i];
    // Looks at the earlier grants only; for the first the range is empty. Two grants may name the
    // same item as long as their ids differ.
    const bool repeated = std::any_of(
        definitions.grants.begin(), definitions.grants.begin() + static_cast<std::ptrdiff_t>(i),
        [&](const Grant& other) { return other.grant_id == grant.grant_id; });
    const bool names_item = std::ranges::any_of(
        items, [&](const ItemDef& item) { return item.id == grant.definition; });
    if (grant.grant_id == 0 || repeated || !names_item) return fail("grant identity/definition");
  }
  return {};
}

std::string serialize_grant(const Grant& grant) { return json::write_canonical(grant); }
std::string serialize_item_def(const ItemDef& item) { return json::write_canonical(item); }
std::string serialize_definitions(const Definitions& definitions) {
  return json::write_canonical(definitions);
}

}  // namespace kq::content::equipment
