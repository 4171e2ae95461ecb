// The goods a unit carries into combat: three head words, a pack capacity and up to 16 rows,
// each an item with its good, owner, custody and count. The item bound is the highest good a
// row may name; below 255 it also ties goods to custody (the hands hold good 4, and goods 0, 1
// and 4 are never counted above 1 in the pack).
#pragma once

#include <cstdint>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

enum class Custody : std::uint8_t { pack = 0, wrists = 1, hands = 2 };

struct CombatInventoryRow {
  std::uint64_t item = 0;  // non-zero, strictly ascending over the rows
  std::uint16_t good = 0;
  std::uint64_t owner = 0;  // non-zero
  std::uint8_t custody = 0;  // a Custody
  std::uint32_t count = 0;   // non-zero
  friend bool operator==(const CombatInventoryRow&, const CombatInventoryRow&) = default;
};

struct CombatInventory {
  std::uint64_t first_word = 0, second_word = 0, third_word = 0;
  std::uint16_t capacity = 1;  // 1 to 32
  std::vector<CombatInventoryRow> rows;  // at most 16
  friend bool operator==(const CombatInventory&, const CombatInventory&) = default;
};

inline constexpr std::uint16_t kCombatItemBound = 5;
inline constexpr std::uint16_t kFoodItemBound = 255;

// The shape rules; "combat inventory shape".
Status check_combat_inventory(const CombatInventory& inventory, std::uint16_t item_bound);
// "combat inventory bound" for more than 16 rows, before any row is read.
Result<CombatInventory> decode_combat_inventory(WireCursor& cursor, std::uint16_t item_bound);
// Checks before anything is appended.
Status encode_combat_inventory(Bytes& out, const CombatInventory& inventory,
                               std::uint16_t item_bound);

}  // namespace kq::protocol
