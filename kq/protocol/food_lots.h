// Food lots: the 28-byte description of a lot of food that a body item or an inventory row
// holds, and its shape rules.
#pragma once

#include <cstdint>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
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

}  // namespace kq::protocol
