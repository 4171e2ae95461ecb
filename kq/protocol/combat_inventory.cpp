/*
 * Turns a combat inventory into wire bytes and back, with one shape check shared by both
 * directions. The decoder reads the head words, capacity and row count, refuses a count over the
 * bound, then reads the rows and checks the whole. The encoder runs the same check before it
 * writes. The item bound is not on the wire, so an inventory accepted under one bound can fail
 * under another.
 */
#include "kq/protocol/combat_inventory.h"

#include <algorithm>

#include "kq/base/decode.h"
#include "kq/protocol/list_elements.h"

namespace kq::protocol {
namespace {

constexpr std::size_t kRowBound = 16;

bool row_shaped(const CombatInventoryRow& row, std::uint16_t item_bound) {
  if (row.item == 0 || row.owner == 0 || row.count == 0 || row.good > item_bound ||
      row.custody > 2)
    return false;
  // The range test above has refused custody 3 and up, so the cast lands on a named value.
  const auto custody = static_cast<Custody>(row.custody);
  if (custody == Custody::wrists && (row.count != 1 || row.good > 1)) return false;
  if (custody == Custody::hands && row.count != 1) return false;
  if (item_bound < kFoodItemBound) {
    if (custody == Custody::hands && row.good != 4) return false;
    // Under bound 5 this leaves goods 2, 3 and 5 free to stack: good 2 with count 7 passes, good 4
    // with count 2 fails.
    if (custody == Custody::pack && row.count != 1 && (row.good < 2 || row.good == 4))
      return false;
  }
  return true;
}

Result<CombatInventoryRow> decode_row(WireCursor& cursor) {
  CombatInventoryRow row;
  row.item = KQ_TRY(read_wire_u64(cursor));
  row.good = KQ_TRY(read_wire_u16(cursor));
  row.owner = KQ_TRY(read_wire_u64(cursor));
  row.custody = KQ_TRY(read_wire_u8(cursor));
  row.count = KQ_TRY(read_wire_u32(cursor));
  return row;
}

std::size_t rows_in(const CombatInventory& inventory, Custody custody) {
  return std::count_if(inventory.rows.begin(), inventory.rows.end(),
                       [&](const CombatInventoryRow& row) {
                         return row.custody == static_cast<std::uint8_t>(custody);
                       });
}

}  // namespace

Status check_combat_inventory(const CombatInventory& inventory, std::uint16_t item_bound) {
  const auto& rows = inventory.rows;
  const auto failure = [] { return decode_failure("combat inventory shape"); };
  if (inventory.capacity < 1 || inventory.capacity > 32 || rows.size() > kRowBound)
    return failure();
  // Capacity limits pack rows alone: with capacity 2, two pack rows and a hands row pass, three
  // pack rows fail.
  if (rows_in(inventory, Custody::pack) > inventory.capacity) return failure();
  // Strict ascent also rules out duplicate items. Starting at 1 lets empty and single-row lists
  // through.
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (rows[i - 1].item >= rows[i].item) return failure();
  for (const CombatInventoryRow& row : rows)
    if (!row_shaped(row, item_bound)) return failure();
  if (rows_in(inventory, Custody::wrists) > 1 || rows_in(inventory, Custody::hands) > 1)
    return failure();
  return ok();
}

Result<CombatInventory> decode_combat_inventory(WireCursor& cursor, std::uint16_t item_bound) {
  CombatInventory inventory;
  inventory.first_word = KQ_TRY(read_wire_u64(cursor));
  inventory.second_word = KQ_TRY(read_wire_u64(cursor));
  inventory.third_word = KQ_TRY(read_wire_u64(cursor));
  inventory.capacity = KQ_TRY(read_wire_u16(cursor));
  const std::uint8_t count = KQ_TRY(read_wire_u8(cursor));
  if (count > kRowBound) return decode_failure("combat inventory bound");
  inventory.rows = KQ_TRY(collect_list(cursor, count, decode_row));
  KQ_TRY(check_combat_inventory(inventory, item_bound));
  return inventory;
}

Status encode_combat_inventory(Bytes& out, const CombatInventory& inventory,
                               std::uint16_t item_bound) {
  KQ_TRY(check_combat_inventory(inventory, item_bound));
  write_wire_u64(out, inventory.first_word);
  write_wire_u64(out, inventory.second_word);
  write_wire_u64(out, inventory.third_word);
  write_wire_u16(out, inventory.capacity);
  // The check has capped the rows at 16, so their number fits in one byte.
  out.push_back(static_cast<std::uint8_t>(inventory.rows.size()));
  for (const CombatInventoryRow& row : inventory.rows) {
    write_wire_u64(out, row.item);
    write_wire_u16(out, row.good);
    write_wire_u64(out, row.owner);
    out.push_back(row.custody);
    write_wire_u32(out, row.count);
  }
  return ok();
}

}  // namespace kq::protocol
