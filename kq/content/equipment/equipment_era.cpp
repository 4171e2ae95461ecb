/*
 * Adds one equipment catalogue to a content chain. check_catalogue_changes reads the era document,
 * verifies the predecessor's pin, has check_equipment_era verify the files the era itself pins,
 * and then loads the chain below to compare the new catalogue with the newest one there. The
 * result is the predecessor's ContentSet with the catalogue appended and the current identity
 * moved to the digest of this era document's bytes.
 */
#include "kq/content/equipment/equipment_era.h"

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/workday_era/era_root.h"

namespace kq::content::equipment {

namespace {

// The new catalogue keeps the newest one's capacity, grants and items, unchanged and at the same
// positions; it may only add after them.
Status check_additive(const Definitions& newest, const Definitions& next) {
  // Besides refusing a shrunken catalogue, the count tests keep next.grants[i] and next.items[i]
  // in range in the loops below, which run to the newest catalogue's counts.
  if (newest.pack_capacity != next.pack_capacity || next.grants.size() < newest.grants.size() ||
      next.items.size() < newest.items.size()) {
    return fail("nonadditive catalogue");
  }
  for (std::size_t i = 0; i < newest.grants.size(); ++i) {
    if (newest.grants[i].grant_id != next.grants[i].grant_id ||
        newest.grants[i].definition != next.grants[i].definition) {
      return fail("changed existing grant");
    }
  }
  for (std::size_t i = 0; i < newest.items.size(); ++i) {
    // Compared as canonical JSON, so a change in any written field counts, down to the byte count
    // of a pin.
    if (item_def_json(newest.items[i]) != item_def_json(next.items[i])) {
      return fail("changed existing definition");
    }
  }
  return {};
}

}  // namespace

Result<EquipmentCatalogue> check_equipment_era(std::filesystem::path pack_root, const Era& era,
                                               ByteView bytes) {
  // The size the pin declares is held to the bound before the asset is touched, so an oversized
  // document is refused even when its file does not exist.
  if (era.schema != kEraSchema || era.equipment.bytes > kDefinitionsBound) {
    return fail("equipment era/reservation");
  }
  const Bytes document = KQ_TRY(reserve_pinned_asset(pack_root, era.equipment));
  Definitions definitions = KQ_TRY(read_equipment_definitions(as_text(document)));
  // The rules come before the loop, so payload files are looked up only for items that have passed
  // them.
  KQ_TRY(check_equipment_definitions(definitions));
  for (const ItemDef& item : definitions.items) {
    KQ_TRY(verify_pinned_asset(pack_root, item.worn));
    KQ_TRY(verify_pinned_asset(pack_root, item.world));
  }
  const Digest document_digest = sha256_digest(bytes);
  const Digest predecessor_digest = KQ_TRY(parse_identity_digest(era.predecessor.sha256));
  // pack_root is moved only here because the loop above still needs it.
  return EquipmentCatalogue{std::move(pack_root), std::move(definitions), document_digest,
                            predecessor_digest};
}

Result<ContentSet> check_catalogue_changes(const std::filesystem::path& path, Bytes bytes,
                                           std::uint8_t depth, bool full_load) {
  const Era era = KQ_TRY(json::read<Era>(as_text(bytes)));
  const std::filesystem::path pack_root = KQ_TRY(canonical_parent(path, "era parent"));
  // The predecessor's pin is verified before anything of this era is read; the chain below is
  // loaded only after this era's own files have passed.
  KQ_TRY(verify_pinned_asset(pack_root, era.predecessor));
  EquipmentCatalogue catalogue = KQ_TRY(check_equipment_era(pack_root, era, bytes));
  // Each era hands its predecessor a depth one greater than its own, which is what lets the depth
  // bound end a long chain.
  ContentSet set = KQ_TRY(check_pinned_predecessor(pack_root, era.predecessor,
                                                   static_cast<std::uint8_t>(depth + 1),
                                                   full_load));
  if (set.workday) return fail("equipment successor after workday unsupported");
  // Ties the two together: the digest this era pins must be the identity the loaded chain arrived
  // at.
  if (catalogue.predecessor_digest != set.current_identity) return fail("predecessor identity");
  // The first equipment era in a chain has nothing to be compared with, so its own checks suffice.
  if (!set.equipment_catalogues.empty()) {
    KQ_TRY(check_additive(set.equipment_catalogues.back().definitions, catalogue.definitions));
  }
  // The digest has to be taken before the next line moves the catalogue away.
  set.current_identity = catalogue.document_digest;
  set.equipment_catalogues.push_back(std::move(catalogue));
  return set;
}

}  // namespace kq::content::equipment
