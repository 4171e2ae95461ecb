// Food lots: the 28-byte description of a lot of food that a body item or an inventory row
// holds, and its shape rules; the owned food facts of a combat private set (a combat inventory
// and up to 16 lots, each held by a pack row of the same good); and the service quote of a
// combat public set, whose rules need the set's actors (see combat_public.h).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/combat_inventory.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct FoodLot {
  std::uint16_t good = 0;  // at most 255
  std::uint8_t form = 1;   // 1 or 2
  std::uint8_t tally = 0;  // non-zero unless low_word is 0
  std::uint64_t low_word = 0;
  std::uint64_t high_word = 1;  // above low_word
  std::uint32_t value_a = 1, value_b = 1;  // non-zero
  friend bool operator==(const FoodLot&, const FoodLot&) = default;
};

Status check_food_lot(const FoodLot& lot);  // "food lot shape"
// The seven fields in wire order, then check_food_lot.
Result<FoodLot> decode_food_lot(WireCursor& cursor);
// Checks before anything is appended.
Status encode_food_lot(Bytes& out, const FoodLot& lot);

struct OwnedFoodLot {
  std::uint64_t key = 0;  // the item of the inventory row that holds the lot
  FoodLot lot;
  friend bool operator==(const OwnedFoodLot&, const OwnedFoodLot&) = default;
};

struct OwnedFoodFacts {
  CombatInventory inventory;       // item bound 255
  std::vector<OwnedFoodLot> lots;  // at most 16, strictly ascending by key
  friend bool operator==(const OwnedFoodFacts&, const OwnedFoodFacts&) = default;
};

// The inventory's shape, "food lot count/order", then per lot "food lot shape" and "food lot
// custody mismatch" (no pack row of the lot's key and good).
Status check_owned_food_facts(const CombatInventory& inventory,
                              const std::vector<OwnedFoodLot>& lots);
// "food lot count" for 17 lots or more, before any lot is read.
Result<OwnedFoodFacts> decode_owned_food_facts(WireCursor& cursor);
Status encode_owned_food_facts(Bytes& out, const OwnedFoodFacts& facts);

struct ItemOwner {
  std::uint64_t item = 0, owner = 0;
  friend bool operator==(const ItemOwner&, const ItemOwner&) = default;
};

// The pack rows that no lot covers, in row order; nothing at all without a lot list.
std::vector<ItemOwner> filter_uncovered_items(const std::vector<CombatInventoryRow>& rows,
                                              const std::optional<std::vector<OwnedFoodLot>>& lots);

struct ServiceQuote {  // 19 bytes
  std::uint64_t unit = 0;
  std::uint16_t offer = 0;  // non-zero
  std::uint64_t value = 0;  // non-zero
  std::uint8_t grade = 0;   // at most 3
  friend bool operator==(const ServiceQuote&, const ServiceQuote&) = default;
};

}  // namespace kq::protocol
