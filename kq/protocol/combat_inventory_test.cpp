/*
 * Runs hand-built wire bytes through the decoder and encoder under item bounds 5 and 255 and
 * compares the outcome, either a round trip or an error phrase. Builders fill rows with passing
 * defaults, so a case spells out little beyond the fields it is about. A second test calls the
 * encoder directly with too many rows, a state the decoder would not hand over.
 */
#include "kq/protocol/combat_inventory.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// The defaults make a pack row that passes under both bounds once it has a non-zero item.
struct Row {
  std::uint64_t item, good = 2, owner = 9, custody = 0, count = 1;
};

Wire inventory(std::vector<Row> rows, std::uint64_t capacity = 4) {
  // No rule covers the head words, so zero and the largest 64-bit value have to survive the trip
  // unchanged.
  Wire w = Wire().u64(1).u64(0).u64(0xFFFFFFFFFFFFFFFF).u16(capacity).u8(rows.size());
  for (const Row& r : rows) w.u64(r.item).u16(r.good).u64(r.owner).u8(r.custody).u32(r.count);
  return w;
}

// Both lambdas capture the same bound, so encoding is judged by the rules that decoding used.
std::string with_bound(const Bytes& bytes, std::uint16_t bound) {
  return codec_round_trip(
      bytes, [&](WireCursor& c) { return decode_combat_inventory(c, bound); },
      [&](Bytes& out, const CombatInventory& i) { return encode_combat_inventory(out, i, bound); });
}

TEST(CombatInventory, Shapes) {
  std::vector<Row> sixteen;
  // Item 1 goes to the hands with good 4 and the other fifteen to the pack, which fills capacity
  // 15 exactly while reaching the limit of 16 rows.
  for (std::uint64_t i = 1; i <= 16; ++i)
    sixteen.push_back({.item = i, .good = i == 1 ? 4u : 2u, .custody = i == 1 ? 2u : 0u});
  struct Case {
    const char* name;
    Bytes bytes;
    const char* bound5;
    const char* bound255;
  };
  const char* rt = "round trip";
  const char* shape = "combat inventory shape";
  // The two columns differ where a rule depends on the bound: good 6 is over 5 but under 255, and
  // good 3 in the hands is refused only below 255. The seventeen-row frame ends right after its
  // count, so getting the bound phrase and not "truncated frame" shows that no row was read.
  const Case cases[] = {
      {"empty", inventory({}), rt, rt},
      {"capacity 0", inventory({}, 0), shape, shape},
      {"capacity 33", inventory({}, 33), shape, shape},
      {"capacity 32", inventory({}, 32), rt, rt},
      {"sixteen rows", inventory(sixteen, 15), rt, rt},
      {"seventeen rows, none read", Wire().u64(0).u64(0).u64(0).u16(4).u8(17),
       "combat inventory bound", "combat inventory bound"},
      {"three pack rows over capacity 2", inventory({{.item = 1}, {.item = 2}, {.item = 3}}, 2),
       shape, shape},
      {"two pack rows and the hands, capacity 2",
       inventory({{.item = 1}, {.item = 2}, {.item = 3, .good = 4, .custody = 2}}, 2), rt, rt},
      {"equal items", inventory({{.item = 2}, {.item = 2}}), shape, shape},
      {"descending items", inventory({{.item = 3}, {.item = 2}}), shape, shape},
      {"item 0", inventory({{.item = 0}}), shape, shape},
      {"owner 0", inventory({{.item = 1, .owner = 0}}), shape, shape},
      {"count 0", inventory({{.item = 1, .count = 0}}), shape, shape},
      {"good 6", inventory({{.item = 1, .good = 6}}), shape, rt},
      {"good 256", inventory({{.item = 1, .good = 256}}), shape, shape},
      {"hands good 3", inventory({{.item = 1, .good = 3, .custody = 2}}), shape, rt},
      {"hands good 200", inventory({{.item = 1, .good = 200, .custody = 2}}), shape, rt},
      {"hands count 2", inventory({{.item = 1, .good = 4, .custody = 2, .count = 2}}), shape, shape},
      {"pack good 4 count 2", inventory({{.item = 1, .good = 4, .count = 2}}), shape, rt},
      {"pack good 0 count 2", inventory({{.item = 1, .good = 0, .count = 2}}), shape, rt},
      {"pack good 2 count 7", inventory({{.item = 1, .count = 7}}), rt, rt},
      {"wrists good 1", inventory({{.item = 1, .good = 1, .custody = 1}}), rt, rt},
      {"wrists good 2", inventory({{.item = 1, .good = 2, .custody = 1}}), shape, shape},
      {"wrists count 2", inventory({{.item = 1, .good = 0, .custody = 1, .count = 2}}), shape, shape},
      {"two wrists rows",
       inventory({{.item = 1, .good = 0, .custody = 1}, {.item = 2, .good = 1, .custody = 1}}),
       shape, shape},
      {"two hands rows",
       inventory({{.item = 1, .good = 4, .custody = 2}, {.item = 2, .good = 4, .custody = 2}}),
       shape, shape},
      {"custody 3", inventory({{.item = 1, .custody = 3}}), shape, shape},
      {"a row cut short", inventory({{.item = 1}}).cut(1), "truncated frame", "truncated frame"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(with_bound(c.bytes, kCombatItemBound), c.bound5) << c.name;
    EXPECT_EQ(with_bound(c.bytes, kFoodItemBound), c.bound255) << c.name;
  }
}

TEST(CombatInventory, EncoderChecksBeforeWriting) {
  CombatInventory inventory;
  // Each row would pass alone; it is their number, 17, that the first test in the check refuses.
  inventory.rows.resize(17, CombatInventoryRow{1, 2, 3, 0, 1});
  Bytes out;
  EXPECT_EQ(encode_combat_inventory(out, inventory, kFoodItemBound).error().text(),
            "combat inventory shape");
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace kq::protocol
