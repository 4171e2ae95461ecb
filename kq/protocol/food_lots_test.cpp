#include "kq/protocol/food_lots.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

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
  EXPECT_EQ(Bytes(lot_wire({})).size(), 28u);
}

TEST(FoodLots, EncoderChecksBeforeWriting) {
  Bytes out;
  FoodLot lot;
  lot.good = 256;
  EXPECT_EQ(encode_food_lot(out, lot).error().text(), "food lot shape");
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace kq::protocol
