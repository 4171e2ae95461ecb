#include "kq/protocol/combat_private.h"

#include <gtest/gtest.h>

#include "kq/protocol/household_frame.h"
#include "kq/protocol/test_frames.h"
#include "kq/protocol/units.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

constexpr std::uint64_t kClock = 500;
constexpr std::uint64_t kUnit = 16;

constexpr std::uint32_t kOffGround = 1u << 30;

// A pose of the facing word and an all-zero off-ground tail.
Wire pose(Wire w, std::uint32_t facing) {
  return w.u64(1).u64(2).u32(3).u32(4).u32(5).u32(facing).u16(0).u16(0).u8(1).repeat(0, 20);
}

// A combat inventory of rows (item, good, custody); item bound 5 or 255 decides nothing here.
Wire inventory(std::vector<std::array<std::uint64_t, 3>> rows) {
  Wire w = Wire().u64(1).u64(2).u64(3).u16(4).u8(rows.size());
  for (const auto& r : rows) w.u64(r[0]).u16(r[1]).u64(70 + r[0]).u8(r[2]).u32(1);
  return w;
}

// A saved context of role 0: full life, state `state`, weapon 4 drawn in states 13 to 16.
Wire saved(std::uint64_t state = 0, std::uint64_t clock = kClock, std::uint64_t role = 0) {
  const bool hands = state >= 13 && state <= 16;
  Wire w = Wire().u16(18).u64(1).u64(clock).u64(0).u8(role).u16(5).u16(5).u8(state).u64(10)
               .u16(hands ? 4 : 0xFFFF).u8(hands ? 1 : 0).u64(3);
  if (state == 15 || state == 16) w.u8(0);
  return w.u8(0);
}

Wire strike(std::uint64_t sequence, std::uint64_t target = 3, std::uint64_t verdict = 0,
            std::uint64_t amount = 0, std::uint64_t flag = 0, std::uint64_t striker = kUnit) {
  return Wire().u64(striker).u64(sequence).u64(target).u8(verdict).u16(amount).u8(flag);
}

Wire loadout(std::uint64_t first_word) {
  return Wire().u8(1).u64(0).u8(1).u64(first_word).repeat(0, 56).repeat(0, 12);
}

Wire forge(std::uint64_t start, std::uint64_t end, std::uint64_t reserved = 0) {
  return Wire().u8(1).u16(1).u64(2).u64(start).u64(end).u32(1).u16(0).u16(reserved);
}

struct Set {
  std::uint64_t version = 16, unit = kUnit, echo_0 = 1, pose_word = 7, order_word = 9;
  std::uint64_t first_value = 3, first_limit = 3, facing = 1000, grants = 0;
  Wire food = Wire().u8(0).raw(inventory({}).bytes);
  Wire context = saved();
  Wire claim = Wire().u8(0);
  Wire consumption = Wire().u8(0);
  Wire strikes = Wire().u8(0);
  Wire loadout = Wire().u8(0);
  Wire forge = Wire().u8(0);
};

Wire private_body(const Set& s) {
  Wire w = pose(Wire().u16(s.version).scope(2, s.unit), s.facing).u64(s.pose_word).u64(kClock)
               .repeat(0x11, 32).raw(s.food.bytes);
  w.u64(0).u64(s.echo_0).u64(2).u8(s.grants).u64(0).u64(0).u64(0).u8(3).u8(6).u64(s.order_word);
  w.raw(s.context.bytes).u16(s.first_value).u16(s.first_limit).u16(0).u16(0);
  return w.raw(s.claim.bytes).raw(s.consumption.bytes).raw(s.strikes.bytes).raw(s.loadout.bytes)
      .raw(s.forge.bytes);
}

Wire frame(const Set& s) { return v8(41).raw(private_body(s).bytes); }

Wire owned(std::vector<std::array<std::uint64_t, 3>> rows, int lot_key = -1) {
  Wire w = Wire().u8(1).raw(inventory(rows).bytes);
  if (lot_key < 0) return w.u8(0);
  return w.u8(1).u64(lot_key).u16(2).u8(1).u8(0).u64(0).u64(1).u32(1).u32(1);
}

// Present, clock `clock`, with an eating of the pair (item, owner) and no goal.
Wire consumption(std::uint64_t clock, std::uint64_t item = 0) {
  Wire w = Wire().u8(1).u64(1).u64(clock);
  if (item == 0) return w.u8(0).u8(0).u8(0).u8(0).u8(0);
  return w.u8(1).u64(1).u64(1).u64(item).u64(70 + item).u16(0).u16(0).u8(0).u8(0).u8(0).u8(0)
      .u8(0);
}

TEST(CombatPrivate, Sets) {
  Wire eight = Wire().u8(8);
  for (int i = 1; i <= 8; ++i) eight.raw(strike(i).bytes);
  const char* rt = "round trip";
  const char* resources = "combat private scope/resources";
  const FrameCase cases[] = {
      {"plain", frame({}), rt},
      {"version 15", frame({.version = 15}), "combat baseline version"},
      {"version 17", frame({.version = 17}), "combat baseline version"},
      {"off the ground without the second grant flag", frame({.facing = kOffGround | 1000}),
       "baseline kernel"},
      {"off the ground with it", frame({.facing = kOffGround | 1000, .grants = 2}), rt},
      {"grant byte 4", frame({.grants = 4}), "grant boolean"},
      {"food facts presence 2", frame({.food = Wire().u8(2)}), "food facts presence"},
      {"a combat inventory with the hands",
       frame({.food = Wire().u8(0).raw(inventory({{1, 2, 0}, {2, 4, 2}}).bytes)}), rt},
      {"a combat inventory of good 6", frame({.food = Wire().u8(0).raw(inventory({{1, 6, 0}}).bytes)}),
       "combat inventory shape"},
      {"owned food facts of good 6 and a lot", frame({.food = owned({{1, 6, 0}, {2, 2, 0}}, 2)}), rt},
      {"owned food facts, a lot held by no row", frame({.food = owned({{1, 6, 0}}, 2)}),
       "food lot custody mismatch"},
      {"unit 3", frame({.unit = 3}), resources},
      {"unit 2^32", frame({.unit = kUnit32}), resources},
      {"scope echo differs", frame({.echo_0 = 5}), resources},
      {"pose word 0", frame({.pose_word = 0}), resources},
      {"order word 0", frame({.order_word = 0}), resources},
      {"first value above its limit", frame({.first_value = 4}), resources},
      {"saved context of role 2", frame({.context = saved(0, kClock, 2)}), resources},
      {"saved context version 17", frame({.context = [] {
                                           Wire w = saved();
                                           w.bytes[0] = 17;
                                           return w;
                                         }()}),
       "combat facts version"},
      {"state 14, the hands hold good 4",
       frame({.food = Wire().u8(0).raw(inventory({{2, 4, 2}}).bytes), .context = saved(14)}), rt},
      {"state 14, clocks differ",
       frame({.food = Wire().u8(0).raw(inventory({{2, 4, 2}}).bytes), .context = saved(14, 499)}),
       resources},
      {"state 14, nothing in the hands", frame({.context = saved(14)}), resources},
      {"a claim", frame({.claim = Wire().u8(1).u64(3).u64(1).u64(1).u8(1).u32(0)}), rt},
      {"claim presence 2", frame({.claim = Wire().u8(2)}), "claim presence"},
      {"consumption with owned food facts",
       frame({.food = owned({{1, 6, 0}}), .consumption = consumption(kClock)}), rt},
      {"consumption eating an uncovered pack row",
       frame({.food = owned({{1, 6, 0}}), .consumption = consumption(kClock, 1)}), rt},
      {"consumption eating a row a lot covers",
       frame({.food = owned({{1, 6, 0}, {2, 2, 0}}, 2), .consumption = consumption(kClock, 2)}),
       "eating progress"},
      {"consumption with a plain inventory", frame({.consumption = consumption(kClock)}), resources},
      {"consumption at another clock",
       frame({.food = owned({{1, 6, 0}}), .consumption = consumption(kClock - 1)}), resources},
      {"eight strikes", frame({.strikes = eight}), rt},
      {"nine strikes, none read", frame({.strikes = Wire().u8(9)}), "strike count"},
      {"verdict 2 with amount 500 and flag 1", frame({.strikes = Wire().u8(1).raw(strike(1, 3, 2, 500, 1).bytes)}),
       rt},
      {"verdict 2 with flag 2", frame({.strikes = Wire().u8(1).raw(strike(1, 3, 2, 0, 2).bytes)}),
       "strike verdict"},
      {"verdict 1 with amount 5", frame({.strikes = Wire().u8(1).raw(strike(1, 3, 1, 5).bytes)}),
       "strike verdict"},
      {"verdict 4", frame({.strikes = Wire().u8(1).raw(strike(1, 3, 4).bytes)}), "strike verdict"},
      {"equal sequences", frame({.strikes = Wire().u8(2).raw(strike(1).bytes).raw(strike(1).bytes)}),
       "strike of another unit"},
      {"a strike on the set's own unit", frame({.strikes = Wire().u8(1).raw(strike(1, kUnit).bytes)}),
       "strike of another unit"},
      {"a strike by another unit",
       frame({.strikes = Wire().u8(1).raw(strike(1, 3, 0, 0, 0, 17).bytes)}), "strike of another unit"},
      {"sequence 0", frame({.strikes = Wire().u8(1).raw(strike(0).bytes)}), "strike of another unit"},
      {"initial loadout with nothing in the hands", frame({.loadout = loadout(0)}), rt},
      {"initial loadout naming an item with nothing in the hands", frame({.loadout = loadout(2)}),
       resources},
      {"initial loadout naming the hands row",
       frame({.food = Wire().u8(0).raw(inventory({{2, 4, 2}}).bytes), .loadout = loadout(2)}), rt},
      {"initial loadout naming another row",
       frame({.food = Wire().u8(0).raw(inventory({{2, 4, 2}}).bytes), .loadout = loadout(3)}),
       resources},
      {"loadout presence 2", frame({.loadout = Wire().u8(2)}), "loadout view presence"},
      {"forge order starting at the clock", frame({.forge = forge(kClock, kClock + 1)}), rt},
      {"forge order starting after the clock", frame({.forge = forge(kClock + 1, kClock + 2)}),
       "forge order view"},
      {"forge order ending at its start", frame({.forge = forge(5, 5)}), "forge order view"},
      {"forge order with a reserved word", frame({.forge = forge(5, 6, 1)}), "forge order view"},
      {"forge presence 2", frame({.forge = Wire().u8(2)}), "forge order view presence"},
      {"one more byte", frame({}).u8(0), "trailing frame bytes"},
      {"cut short", frame({}).cut(1), "truncated frame"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

TEST(CombatPrivate, EncoderRefusesWhatItsDecoderWould) {
  const Bytes bytes = private_body({});
  WireCursor cursor{bytes, 0};
  const CombatPrivateSet set = decode_combat_private(cursor).value();
  const auto refusal = [](const CombatPrivateSet& s) {
    Bytes out;
    return encode_combat_private(out, s).error().text();
  };
  CombatPrivateSet bad = set;
  bad.inventory.capacity = 0;
  EXPECT_EQ(refusal(bad), "validated combat inventory");
  bad.food_lots.emplace(1, OwnedFoodLot{9, FoodLot()});
  EXPECT_EQ(refusal(bad), "validated owned food facts");
  bad = set;
  bad.saved_context.motion = ReadinessFinisher{0, 0};
  EXPECT_EQ(refusal(bad), "validated combat public context");
  bad = set;
  bad.strikes.resize(9);
  EXPECT_EQ(refusal(bad), "strike count");
}

}  // namespace
}  // namespace kq::protocol
