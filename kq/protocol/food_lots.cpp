/*
 * Encodes, decodes and checks food lots, alone or as a keyed list beside a combat inventory. The
 * same check functions serve both directions: decoding runs them after reading and encoding before
 * writing. A list is valid only together with its inventory, because a lot must match an item held
 * in the pack. The last function goes the other way and finds pack items that no lot covers.
 */
#include "kq/protocol/food_lots.h"

#include <algorithm>

#include "kq/base/decode.h"
#include "kq/protocol/list_elements.h"

namespace kq::protocol {

Status check_food_lot(const FoodLot& lot) {
  // The good travels in 16 bits but must fit in 8. A tally of 0 requires low_word 0, so tally 0
  // with words 0 and 5 passes, and with 1 and 5 does not. Equal words are refused, which also
  // means high_word is never 0.
  const bool shaped = lot.good <= 255 && (lot.form == 1 || lot.form == 2) &&
                      lot.low_word < lot.high_word && (lot.tally != 0 || lot.low_word == 0) &&
                      lot.value_a != 0 && lot.value_b != 0;
  if (!shaped) return decode_failure("food lot shape");
  return ok();
}

Result<FoodLot> decode_food_lot(WireCursor& cursor) {
  FoodLot lot;
  lot.good = KQ_TRY(read_wire_u16(cursor));
  lot.form = KQ_TRY(read_wire_u8(cursor));
  lot.tally = KQ_TRY(read_wire_u8(cursor));
  lot.low_word = KQ_TRY(read_wire_u64(cursor));
  lot.high_word = KQ_TRY(read_wire_u64(cursor));
  lot.value_a = KQ_TRY(read_wire_u32(cursor));
  lot.value_b = KQ_TRY(read_wire_u32(cursor));
  KQ_TRY(check_food_lot(lot));
  return lot;
}

Status encode_food_lot(Bytes& out, const FoodLot& lot) {
  // Comes before the first write, so a refused lot adds no bytes.
  KQ_TRY(check_food_lot(lot));
  write_wire_u16(out, lot.good);
  out.push_back(lot.form);
  out.push_back(lot.tally);
  write_wire_u64(out, lot.low_word);
  write_wire_u64(out, lot.high_word);
  write_wire_u32(out, lot.value_a);
  write_wire_u32(out, lot.value_b);
  return ok();
}

namespace {

constexpr std::size_t kLotBound = 16;

Result<OwnedFoodLot> decode_owned_food_lot(WireCursor& cursor) {
  OwnedFoodLot owned;
  owned.key = KQ_TRY(read_wire_u64(cursor));
  owned.lot = KQ_TRY(decode_food_lot(cursor));
  return owned;
}

}  // namespace

Status check_owned_food_facts(const CombatInventory& inventory,
                              const std::vector<OwnedFoodLot>& lots) {
  KQ_TRY(check_combat_inventory(inventory, kFoodItemBound));
  if (lots.size() > kLotBound) return decode_failure("food lot count/order");
  // Keys must strictly rise: 3, 5 passes, while 3, 3 and 5, 3 are refused. With no lots or one lot
  // there is no pair to compare.
  for (std::size_t i = 1; i < lots.size(); ++i)
    if (lots[i - 1].key >= lots[i].key) return decode_failure("food lot count/order");
  for (const OwnedFoodLot& owned : lots) {
    KQ_TRY(check_food_lot(owned.lot));
    // One row must match in item, good and pack custody at once; the same item held elsewhere does
    // not count.
    const bool held = std::any_of(
        inventory.rows.begin(), inventory.rows.end(), [&](const CombatInventoryRow& row) {
          return row.item == owned.key && row.good == owned.lot.good &&
                 row.custody == static_cast<std::uint8_t>(Custody::pack);
        });
    if (!held) return decode_failure("food lot custody mismatch");
  }
  return ok();
}

Result<OwnedFoodFacts> decode_owned_food_facts(WireCursor& cursor) {
  OwnedFoodFacts facts;
  facts.inventory = KQ_TRY(decode_combat_inventory(cursor, kFoodItemBound));
  const std::uint8_t count = KQ_TRY(read_wire_u8(cursor));
  // Stops a large count before any lot is read, so it gets this phrase and not the "count/order"
  // one.
  if (count > kLotBound) return decode_failure("food lot count");
  facts.lots = KQ_TRY(collect_list(cursor, count, decode_owned_food_lot));
  KQ_TRY(check_owned_food_facts(facts.inventory, facts.lots));
  return facts;
}

Status encode_owned_food_facts(Bytes& out, const OwnedFoodFacts& facts) {
  // Checks the lots against the inventory before writing either. The lot count is then at most 16,
  // so the cast below loses nothing.
  KQ_TRY(check_owned_food_facts(facts.inventory, facts.lots));
  KQ_TRY(encode_combat_inventory(out, facts.inventory, kFoodItemBound));
  out.push_back(static_cast<std::uint8_t>(facts.lots.size()));
  for (const OwnedFoodLot& owned : facts.lots) {
    write_wire_u64(out, owned.key);
    KQ_TRY(encode_food_lot(out, owned.lot));
  }
  return ok();
}

std::vector<ItemOwner> filter_uncovered_items(
    const std::vector<CombatInventoryRow>& rows,
    const std::optional<std::vector<OwnedFoodLot>>& lots) {
  std::vector<ItemOwner> uncovered;
  // Absent lots and an empty list differ: absent gives an empty result, while an empty list leaves
  // all pack rows uncovered.
  if (!lots) return uncovered;
  for (const CombatInventoryRow& row : rows) {
    if (row.custody != static_cast<std::uint8_t>(Custody::pack)) continue;
    // Only the key is compared here, not the good. Results keep the order of the rows.
    const bool covered = std::any_of(lots->begin(), lots->end(),
                                     [&](const OwnedFoodLot& owned) { return owned.key == row.item; });
    if (!covered) uncovered.push_back({row.item, row.owner});
  }
  return uncovered;
}

}  // namespace kq::protocol
