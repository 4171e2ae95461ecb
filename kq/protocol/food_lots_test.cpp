/*
 * Checks which food lots and owned food facts the codec takes, and the phrase it gives for the
 * rest. Wire builders write frames field by field, without the encoder under test, and
 * codec_round_trip feeds them through a decoder and its encoder. Separate tests call the encoders
 * on bad values to see that nothing is appended, and run the pack row filter on a fixed inventory.
 */
#include "kq/protocol/food_lots.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// The defaults make a valid lot, so a case that overrides one field breaks one rule. All fields
// are 64-bit because owned() brace-initialises them from 64-bit values, which narrower fields
// would reject as narrowing.
struct Lot {
  std::uint64_t good = 7, form = 1, tally = 3, low = 10, high = 20, a = 1, b = 2;
};

Wire lot_wire(const Lot& l) {
  return Wire().u16(l.good).u8(l.form).u8(l.tally).u64(l.low).u64(l.high).u32(l.a).u32(l.b);
}

TEST(FoodLots, FoodLot) {
  const FrameCase cases[] = {
      {"plain", lot_wire({}), "round trip"},
      {"form 2, good 255", lot_wire({.good = 255, .form = 2}), "round trip"},
      {"low 0 with tally 0", lot_wire({.tally = 0, .low = 0}), "round trip"},
      {"low 1 with tally 0", lot_wire({.tally = 0, .low = 1}), "food lot shape"},
      {"low equal to high", lot_wire({.low = 20}), "food lot shape"},
      {"low above high", lot_wire({.low = 21}), "food lot shape"},
      {"good 256", lot_wire({.good = 256}), "food lot shape"},
      {"form 0", lot_wire({.form = 0}), "food lot shape"},
      {"form 3", lot_wire({.form = 3}), "food lot shape"},
      {"value a 0", lot_wire({.a = 0}), "food lot shape"},
      {"value b 0", lot_wire({.b = 0}), "food lot shape"},
      {"cut short", lot_wire({}).cut(1), "truncated frame"},
  };
  for (const FrameCase& c : cases)
    EXPECT_EQ(codec_round_trip(c.frame, decode_food_lot, encode_food_lot), c.phrase) << c.name;
  // 2 + 1 + 1 + 8 + 8 + 4 + 4 bytes.
  EXPECT_EQ(Bytes(lot_wire({})).size(), 28u);
}

TEST(FoodLots, EncoderChecksBeforeWriting) {
  Bytes out;
  FoodLot lot;
  // 256 fits the 16-bit field but is one past the limit. The other defaults are valid, so this is
  // the one rule broken.
  lot.good = 256;
  EXPECT_EQ(encode_food_lot(out, lot).error().text(), "food lot shape");
  EXPECT_TRUE(out.empty());
}

// An inventory of item bound 255 whose rows are (item, good, custody), then the lots as
// (key, good, form).
Wire owned(std::vector<std::array<std::uint64_t, 3>> rows,
           std::vector<std::array<std::uint64_t, 3>> lots) {
  Wire w = Wire().u64(0).u64(0).u64(0).u16(8).u8(rows.size());
  for (const auto& r : rows) w.u64(r[0]).u16(r[1]).u64(1).u8(r[2]).u32(1);
  // The count is the last byte when there are no lots. The seventeen-lot case cuts it off and
  // writes 17 with nothing behind it, so a decoder that read a lot first would report a truncated
  // frame instead.
  w.u8(lots.size());
  for (const auto& l : lots) w.u64(l[0]).raw(lot_wire({.good = l[1], .form = l[2]}));
  return w;
}

TEST(FoodLots, OwnedFoodFacts) {
  std::vector<std::array<std::uint64_t, 3>> sixteen_rows, sixteen_lots;
  // Items start at 1 because a row with item 0 fails the inventory's own shape check.
  for (std::uint64_t i = 1; i <= 16; ++i) {
    sixteen_rows.push_back({i, 7, 0});
    sixteen_lots.push_back({i, 7, 1});
  }
  // Some cases also fix the order of the checks: the lot of form 3 has no row to hold it either,
  // yet its shape is reported, not its custody. In the wrists case key and good both match, so
  // custody 1 alone causes the refusal.
  const FrameCase cases[] = {
      {"no rows, no lots", owned({}, {}), "round trip"},
      {"rows without lots", owned({{1, 3, 0}, {2, 4, 2}}, {}), "round trip"},
      {"one lot held in the pack", owned({{1, 3, 0}, {5, 7, 0}}, {{5, 7, 2}}), "round trip"},
      {"seventeen lots, none read", owned({}, {}).cut(1).u8(17), "food lot count"},
      {"the same key twice", owned({{5, 7, 0}}, {{5, 7, 1}, {5, 7, 1}}), "food lot count/order"},
      {"keys descending", owned({{4, 7, 0}, {5, 7, 0}}, {{5, 7, 1}, {4, 7, 1}}),
       "food lot count/order"},
      {"held in the wrists", owned({{5, 1, 1}}, {{5, 1, 1}}), "food lot custody mismatch"},
      {"held row of another good", owned({{5, 8, 0}}, {{5, 7, 1}}), "food lot custody mismatch"},
      {"no rows at all", owned({}, {{5, 7, 1}}), "food lot custody mismatch"},
      {"a badly shaped lot", owned({}, {{5, 7, 3}}), "food lot shape"},
      {"the inventory's own shape", owned({{0, 7, 0}}, {}), "combat inventory shape"},
  };
  for (const FrameCase& c : cases)
    EXPECT_EQ(codec_round_trip(c.frame, decode_owned_food_facts, encode_owned_food_facts), c.phrase)
        << c.name;
  // Sixteen lots, each held by its row.
  Wire sixteen = Wire().u64(0).u64(0).u64(0).u16(16).u8(16);
  // Written out by hand because owned() puts 8 in the u16 before the row count, and this frame has
  // 16 there.
  for (const auto& r : sixteen_rows) sixteen.u64(r[0]).u16(r[1]).u64(1).u8(r[2]).u32(1);
  sixteen.u8(16);
  for (const auto& l : sixteen_lots) sixteen.u64(l[0]).raw(lot_wire({.good = l[1]}));
  EXPECT_EQ(codec_round_trip(sixteen, decode_owned_food_facts, encode_owned_food_facts),
            "round trip");
}

TEST(FoodLots, OwnedFoodFactsEncoderChecks) {
  OwnedFoodFacts facts;
  facts.lots.resize(17);
  Bytes out;
  // The 17 default lots all have key 0, so count and order are both broken; the encoder has one
  // phrase for the two, unlike the decoder.
  EXPECT_EQ(encode_owned_food_facts(out, facts).error().text(), "food lot count/order");
  EXPECT_TRUE(out.empty());
}

TEST(FoodLots, UncoveredItems) {
  const std::vector<CombatInventoryRow> rows = {
      {1, 2, 11, 0, 1}, {2, 2, 12, 0, 1}, {3, 1, 13, 1, 1}, {4, 4, 14, 2, 1}};
  EXPECT_TRUE(filter_uncovered_items(rows, std::nullopt).empty());
  EXPECT_EQ(filter_uncovered_items(rows, std::vector<OwnedFoodLot>{}),
            (std::vector<ItemOwner>{{1, 11}, {2, 12}}));
  // Coverage goes by key alone: the default lot's good is 0, which is not row 1's, and row 1 still
  // drops out.
  EXPECT_EQ(filter_uncovered_items(rows, std::vector<OwnedFoodLot>{{1, FoodLot()}}),
            (std::vector<ItemOwner>{{2, 12}}));
}

}  // namespace
}  // namespace kq::protocol
