#include "kq/protocol/food_lots.h"

#include "kq/base/decode.h"

namespace kq::protocol {

Status check_food_lot(const FoodLot& lot) {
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

}  // namespace kq::protocol
