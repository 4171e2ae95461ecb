/*
 * Checks the private set codec from both ends. The first test builds whole frames from a default
 * set that decodes, changes a field or two, and expects either a round trip or the phrase of the
 * step that refuses it. The second decodes the default body into a set, damages one part in memory
 * and expects the encoder to refuse, which covers states that no decoded frame could produce.
 */
#include "kq/protocol/combat_private.h"

#include <gtest/gtest.h>

#include "kq/protocol/household_frame.h"
#include "kq/protocol/combat_private_frames.h"
#include "kq/protocol/test_frames.h"
#include "kq/protocol/units.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;
using namespace kq::protocol::testing::combat_frames;

TEST(CombatPrivate, Sets) {
  // Fills the strike list to its bound of eight. The sequences run from 1 to 8 because they must
  // be non-zero and strictly ascending.
  Wire eight = Wire().u8(8);
  for (int i = 1; i <= 8; ++i) eight.raw(strike(i).bytes);
  const char* rt = "round trip";
  // The final set check gives this one phrase for all its rules, so a case pins down its rule only
  // if it leaves the others intact.
  const char* resources = "combat private scope/resources";
  // The expected results rest on the builder's defaults: unit 16, clock 500, scope words 0 and 1
  // equal to 1 and 2, and a first limit of 3. So an echo of 5 differs from word 0, a first value
  // of 4 is over its limit, a strike by 17 belongs to another unit, and a forge order starting at
  // 501 is too late. Inventory rows are owned by 70 plus their item, and the eating cases name the
  // same pair. Nine strikes are announced without being supplied, so the count itself must be what
  // is refused.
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
                                           // A saved context begins with its version, and the
                                           // builder has no parameter for it, so the case
                                           // overwrites the first byte and leaves the remaining
                                           // fields valid.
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
  // The case name is attached because many cases share a phrase, and a mismatch alone would not
  // say which one failed.
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

TEST(CombatPrivate, EncoderRefusesWhatItsDecoderWould) {
  // This is the body alone, without the frame prefix, because decode_combat_private starts at the
  // set's version.
  const Bytes bytes = private_body({});
  WireCursor cursor{bytes, 0};
  const CombatPrivateSet set = decode_combat_private(cursor).value();
  // Starts from an empty output each time and asks for the error at once, so it is meant only for
  // sets the encoder refuses.
  const auto refusal = [](const CombatPrivateSet& s) {
    Bytes out;
    return encode_combat_private(out, s).error().text();
  };
  CombatPrivateSet bad = set;
  // Capacity 0 is below the minimum of 1. There are no food lots yet, so the plain inventory
  // encoder is the one that meets it.
  bad.inventory.capacity = 0;
  EXPECT_EQ(refusal(bad), "validated combat inventory");
  // Capacity is still 0, but having a lot list now sends the same inventory through the owned food
  // facts encoder, hence the other phrase.
  bad.food_lots.emplace(1, OwnedFoodLot{9, FoodLot()});
  EXPECT_EQ(refusal(bad), "validated owned food facts");
  // Going back to the decoded set restores a valid inventory; otherwise encoding would stop there
  // and never reach the saved context.
  bad = set;
  bad.saved_context.motion = ReadinessFinisher{0, 0};
  EXPECT_EQ(refusal(bad), "validated combat public context");
  bad = set;
  // The nine added strikes are all defaults, with striker and sequence 0. Their contents do not
  // matter, because the count is refused before the first one is written.
  bad.strikes.resize(9);
  EXPECT_EQ(refusal(bad), "strike count");
}

}  // namespace
}  // namespace kq::protocol
