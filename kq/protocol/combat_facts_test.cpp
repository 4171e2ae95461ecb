/*
 * Tests the rules of combat facts through both wire forms. Facts describes a valid compact record,
 * compact() turns it into bytes, and table rows override a few fields to reach one rule. The
 * motion builders supply contexts that are appended after the body, so rows can pair a well-formed
 * context with facts that contradict it. The saved form is derived from the compact bytes, and a
 * last test encodes facts built in memory.
 */
#include "kq/protocol/combat_facts.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// Handed to each compact decode as the set's clock, so `since` and trace words can be placed at it
// or just past it.
constexpr std::uint64_t kClock = 1000;

// A compact record, valid by default: role 0, full life, state 0, no weapon, empty context.
struct Facts {
  // Most fields are wider here than on the wire, and compact() narrows them. Serial 7 suits role
  // 0, but rows for roles 1 and 2 must set it to 1.
  std::uint64_t version = 18, serial = 7, role = 0, life = 5, life_max = 5, state = 0;
  std::uint64_t since = 10, weapon = 0xFFFF, drawn = 0, reference = 3;
  // compact() writes these words whatever the state is, so a state 12 row has to supply both, with
  // {0, 0} for no window. Otherwise the decoder would take the motion bytes for window words.
  std::vector<std::uint64_t> window = {};  // two words in state 12
  int step = -1;                           // a byte in states 15 and 16
  Wire motion = Wire().u8(0);
};

Wire compact(const Facts& f) {
  // 0xAB fills `aux`, which no facts rule looks at.
  Wire w = Wire().u16(f.version).u64(f.serial).u64(0xAB).u8(f.role).u16(f.life).u16(f.life_max)
               .u8(f.state).u64(f.since).u16(f.weapon).u8(f.drawn).u64(f.reference);
  for (std::uint64_t word : f.window) w.u64(word);
  if (f.step >= 0) w.u8(f.step);
  return w.raw(f.motion.bytes);
}

// The decoder needs the clock as well as the cursor, so a lambda supplies it. The encoder needs
// nothing extra, since the compact form leaves the clock out.
std::string compact_round_trip(const Bytes& bytes) {
  return codec_round_trip(
      bytes, [](WireCursor& c) { return decode_compact_combat(c, kClock); }, encode_compact_combat);
}

// The first byte of each motion builder is the selector: 1 for a trace, 2 for a plan, 3 for a
// defeat and 4 for a finisher.
Wire trace(std::uint64_t kind, std::uint64_t word) { return Wire().u8(1).u8(kind).u64(word).u16(0); }
// Posture 0 goes with zeros in the next two fields, which is the "nothing prepared" plan that may
// be held with the weapon drawn.
Wire plan(std::uint64_t posture) {
  return Wire().u8(2).u8(posture).u16(posture ? 1 : 0).u16(posture ? 5 : 0).u16(1).u32(0);
}
// A defeat of source 9 (any delay), not attached, with the given delay word.
Wire defeat(std::uint32_t delay) {
  return Wire().u8(3).u8(9).u16(0).u8(0).u32(delay).u8(0).u16(0xFFFF);
}
const Wire kFinisher = Wire().u8(4).u8(1).u64(0);

TEST(CombatFacts, CompactRecords) {
  const char* rt = "round trip";
  const char* facts = "combat public facts";
  // Rows rely on the order of checks. Facts rules run before the motion is read, so motion rows
  // need valid facts first: "a defeat alive" passes them, since state 6 with life 5 is allowed for
  // role 0, and fails on the context. The role 2 trace uses word 0 so that the future test passes
  // and the role test is reached. "A plan drawn" names the stow rule because the action check
  // comes before the plan's own context test. Step 255 is what the encoder writes for a missing
  // step.
  const FrameCase cases[] = {
      {"plain", compact({}), rt},
      {"version 17", compact({.version = 17}), "compact combat version"},
      {"weapon 255", compact({.weapon = 255}), rt},
      {"weapon 256", compact({.weapon = 256}), "combat weapon"},
      {"drawn 2", compact({.drawn = 2}), "combat drawn"},
      {"role 5", compact({.role = 5}), facts},
      {"serial 0", compact({.serial = 0}), facts},
      {"life above its maximum", compact({.life = 6}), facts},
      {"life 0 outside state 6", compact({.life = 0}), facts},
      {"life 0 in state 6", compact({.life = 0, .state = 6}), rt},
      {"reference 0", compact({.reference = 0}), facts},
      {"state 12, no window", compact({.state = 12, .weapon = 4, .drawn = 1, .window = {0, 0}}), rt},
      {"state 12, a window", compact({.state = 12, .weapon = 4, .drawn = 1, .window = {1, 11}}), rt},
      {"state 12, window (0, 9)",
       compact({.state = 12, .weapon = 4, .drawn = 1, .window = {0, 9}}), facts},
      {"state 12, window ending at since",
       compact({.state = 12, .weapon = 4, .drawn = 1, .window = {1, 10}}), facts},
      {"state 10 without a weapon", compact({.state = 10, .drawn = 1}), facts},
      {"state 10 not drawn", compact({.state = 10, .weapon = 1}), facts},
      {"state 7 for role 0", compact({.state = 7}), facts},
      {"state 7 for role 3", compact({.role = 3, .state = 7}), rt},
      {"role 3 drawn", compact({.role = 3, .drawn = 1}), facts},
      {"role 3 in state 10", compact({.role = 3, .state = 10}), facts},
      {"state 17 for role 0", compact({.state = 17}), facts},
      {"state 17 for role 3", compact({.role = 3, .state = 17}), facts},
      {"role 1", compact({.serial = 1, .role = 1, .life = 0, .life_max = 0, .reference = 0}), rt},
      {"role 1, serial 2", compact({.serial = 2, .role = 1, .life = 0, .life_max = 0}), facts},
      {"role 1, life maximum 1", compact({.serial = 1, .role = 1, .life = 0, .life_max = 1}), facts},
      {"role 1 with a weapon",
       compact({.serial = 1, .role = 1, .life = 0, .life_max = 0, .weapon = 2}), facts},
      {"role 2, serial 1", compact({.serial = 1, .role = 2}), rt},
      {"role 2, serial 2", compact({.serial = 2, .role = 2}), facts},
      {"role 4", compact({.role = 4, .drawn = 1}), rt},
      {"role 4, life 0 outside state 6", compact({.role = 4, .life = 0, .drawn = 1}), facts},
      {"role 4 in state 6 alive", compact({.role = 4, .state = 6, .drawn = 1}), facts},
      {"role 4 in state 4", compact({.role = 4, .state = 4, .drawn = 1}), facts},
      {"role 4 with a weapon", compact({.role = 4, .weapon = 1, .drawn = 1}), facts},
      {"role 4 not drawn", compact({.role = 4}), facts},
      {"role 4 since after the clock", compact({.role = 4, .since = kClock + 1, .drawn = 1}), facts},
      {"state 13, since at the clock",
       compact({.state = 13, .since = kClock, .weapon = 4, .drawn = 1}), rt},
      {"state 13, since after the clock",
       compact({.state = 13, .since = kClock + 1, .weapon = 4, .drawn = 1}), facts},
      {"state 13, weapon 3", compact({.state = 13, .weapon = 3, .drawn = 1}), facts},
      {"state 14 for role 2", compact({.serial = 1, .role = 2, .state = 14, .weapon = 4, .drawn = 1}),
       facts},
      {"state 15, step 18", compact({.state = 15, .weapon = 4, .drawn = 1, .step = 18}), rt},
      {"state 16, step 19", compact({.state = 16, .weapon = 4, .drawn = 1, .step = 19}), facts},
      {"state 16, step 255", compact({.state = 16, .weapon = 4, .drawn = 1, .step = 255}), facts},
      {"a trace", compact({.motion = trace(1, kClock)}), rt},
      {"a trace from the future", compact({.motion = trace(1, kClock + 1)}), "readiness future trace"},
      {"a role 1 trace is tested at clock 0",
       compact({.serial = 1, .role = 1, .life = 0, .life_max = 0, .reference = 0,
                .motion = trace(1, 1)}),
       "readiness future trace"},
      {"a trace on role 2", compact({.serial = 1, .role = 2, .motion = trace(1, 0)}),
       "readiness public trace life"},
      {"a sword trace outside state 0 or without the weapon", compact({.motion = trace(10, 0)}),
       "readiness sword movement context"},
      {"a sword trace", compact({.weapon = 4, .motion = trace(10, 0)}), rt},
      {"a weapon loop drawn for kind 9", compact({.weapon = 4, .drawn = 1, .motion = trace(9, 0)}),
       rt},
      {"a weapon loop drawn for kind 8", compact({.weapon = 4, .drawn = 1, .motion = trace(8, 0)}),
       "readiness weapon loop context"},
      {"a plan in state 5", compact({.state = 5, .weapon = 4, .motion = plan(1)}), rt},
      {"a plan with nothing prepared, drawn",
       compact({.state = 5, .weapon = 4, .drawn = 1, .motion = plan(0)}), rt},
      {"a plan drawn", compact({.state = 5, .weapon = 4, .drawn = 1, .motion = plan(1)}),
       "readiness stow preparation"},
      {"a plan in state 4", compact({.state = 4, .weapon = 4, .motion = plan(1)}),
       "readiness public plan context"},
      {"a plan begun after the clock",
       compact({.state = 5, .since = kClock + 1, .weapon = 4, .motion = plan(1)}),
       "readiness future action"},
      {"a defeat", compact({.life = 0, .state = 6, .motion = defeat(990)}), rt},
      {"a defeat alive", compact({.state = 6, .motion = defeat(0)}), "combat defeat context life"},
      {"a defeat since 0", compact({.life = 0, .state = 6, .since = 0, .motion = defeat(0)}),
       "defeat support clock"},
      {"a defeat whose delay has not passed",
       compact({.life = 0, .state = 6, .motion = defeat(991)}), "defeat support clock"},
      {"a finisher on role 4",
       compact({.role = 4, .life = 0, .state = 6, .drawn = 1, .motion = kFinisher}), rt},
      {"a finisher on role 0", compact({.life = 0, .state = 6, .motion = kFinisher}),
       "combat finisher context life"},
      {"a bad motion selector", compact({.motion = Wire().u8(5)}), "readiness motion context"},
      {"cut short", compact({}).cut(1), "truncated frame"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(compact_round_trip(c.frame), c.phrase) << c.name;
  // 43 bytes are version 2, serial 8, aux 8, role 1, life and maximum 4, state 1, since 8, weapon
  // 2, drawn 1 and reference 8. The last one is the empty motion's selector.
  EXPECT_EQ(Bytes(compact({})).size(), 43u + 1);
}

TEST(CombatFacts, RoleOneTakesClockZero) {
  // The default reference of 3 is left in place, since role 1 is exempt from the reference rule.
  const Bytes bytes = compact({.serial = 1, .role = 1, .life = 0, .life_max = 0});
  WireCursor cursor{bytes, 0};
  // kClock is passed in, so a result of 0 shows that the role replaced it.
  EXPECT_EQ(decode_compact_combat(cursor, kClock).value().clock, 0u);
}

TEST(CombatFacts, SavedContexts) {
  // The saved form puts its own clock after the serial.
  const auto saved = [](std::uint64_t version, std::uint64_t clock, Facts f) {
    Bytes body = compact(f);
    Wire w = Wire().u16(version).u64(f.serial).u64(clock);
    // Skips the compact version and serial, 10 bytes, because the line above has written them
    // again with the clock behind them. From `aux` on the two forms are identical.
    w.bytes.insert(w.bytes.end(), body.begin() + 10, body.end());
    return w;
  };
  // Version 18 is the caller's expectation here, not a constant of the saved decoder, so the frame
  // with 19 is refused by comparison with it.
  const auto trip = [](const Bytes& bytes) {
    return codec_round_trip(
        bytes, [](WireCursor& c) { return decode_saved_combat_context(c, 18); },
        [](Bytes& out, const CombatFacts& f) { return encode_saved_combat_context(out, f, 18); });
  };
  EXPECT_EQ(trip(saved(18, 50, {})), "round trip");
  EXPECT_EQ(trip(saved(19, 50, {})), "combat facts version");
  // State 13 accepts `since` equal to the clock. The next check lowers only the frame's clock to
  // 49 and is refused, which shows that the saved form is tested against the clock it carries.
  EXPECT_EQ(trip(saved(18, 50, {.state = 13, .since = 50, .weapon = 4, .drawn = 1})), "round trip");
  EXPECT_EQ(trip(saved(18, 49, {.state = 13, .since = 50, .weapon = 4, .drawn = 1})),
            "combat public facts");
  // Eight bytes more than the compact record, for the clock.
  EXPECT_EQ(Bytes(saved(18, 50, {})).size(), 51u + 1);
}

TEST(CombatFacts, EncoderWritesAbsentPartsAsTheirMarkers) {
  // Sets just enough for valid facts in state 12 and leaves window and motion absent.
  CombatFacts f;
  f.state = 12;
  f.weapon = 4;
  f.drawn = true;
  f.life = f.life_max = 1;
  f.reference = 1;
  Bytes out;
  ASSERT_TRUE(encode_compact_combat(out, f));
  // The absent window still takes 16 bytes, written as two zero words, and the empty motion takes
  // one.
  EXPECT_EQ(out.size(), 43u + 16 + 1);
  // Role 0 in state 12 could not hold a finisher either, but the encoder does not compare motion
  // with facts. The expected text therefore comes from encoding the finisher itself, not from the
  // "combat finisher context life" rule.
  f.motion = ReadinessFinisher{0, 0};
  // Emptied so that the second record does not follow the first.
  out.clear();
  EXPECT_EQ(encode_compact_combat(out, f).error().text(), "readiness finisher context");
}

}  // namespace
}  // namespace kq::protocol
