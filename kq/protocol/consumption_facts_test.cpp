/*
 * Runs hand-built consumption records through the decoder and back through the encoder, expecting
 * either "round trip" or a given refusal text. The builders assemble raw wire bytes rather than
 * encoding a ConsumptionFacts, so the layout is checked independently of the encoder. Their
 * defaults form an acceptable record, and each case changes just what it needs to. Several cases
 * hold two defects, or sit exactly on a limit, to fix the order and the bounds of the checks.
 */
#include "kq/protocol/consumption_facts.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// The defaults decode: a present original, no word pair and progress 3 of 5. The flag is a number
// rather than a bool so that a case can put 2 on the wire.
struct Eating {
  std::uint64_t original_a = 1, original_b = 2, word_a = 0, word_b = 0, progress = 3, goal = 5;
  std::uint64_t flag = 1;
};

// Sections other than eating are held as prebuilt bytes, and one left empty is written as a lone
// zero presence byte. The clock of 100 is the limit that the tick cases probe with 100 and 101.
struct Sections {
  std::uint64_t revision = 4, clock = 100;
  std::optional<Eating> eating = std::nullopt;
  std::optional<Wire> reserve = std::nullopt, fishing = std::nullopt, needs = std::nullopt,
                      plot = std::nullopt;
};

Wire facts(const Sections& s) {
  Wire w = Wire().u8(1).u64(s.revision).u64(s.clock);
  w.u8(s.eating ? 1 : 0);
  if (const auto& e = s.eating)
    w.u64(e->original_a).u64(e->original_b).u64(e->word_a).u64(e->word_b).u16(e->progress)
        .u16(e->goal).u8(e->flag);
  // The array order is the wire order, and swapping two entries would feed one section's bytes to
  // another's decoder.
  for (const auto* section : {&s.reserve, &s.fishing, &s.needs, &s.plot}) {
    w.u8(*section ? 1 : 0);
    if (*section) w.raw(section->value().bytes);
  }
  return w;
}

// The second amount is fixed at 1, so a refusal of "reserve facts" comes from the first amount or
// the word.
Wire reserve(std::uint64_t a, std::uint64_t b, std::uint64_t amount_a, std::uint64_t word) {
  return Wire().u64(a).u64(b).u32(amount_a).u32(1).u64(word);
}
Wire fishing(std::uint64_t kind, std::uint64_t count, std::uint64_t limit, std::uint64_t open) {
  return Wire().u8(kind).u8(count).u8(limit).u64(open);
}
// The second tick is fixed at 0, which satisfies the clock bound and is not part of the ordering
// rule between the third and fourth.
Wire needs(std::uint64_t a, std::uint64_t c, std::uint64_t d) {
  return Wire().u64(a).u64(0).u64(c).u64(d);
}
Wire plot(std::uint64_t plot, std::uint64_t state, std::uint64_t tick) {
  return Wire().u8(plot).u8(state).u64(tick);
}

// The pairs are captured for the decoder alone; the encoder takes no pairs and performs no checks.
std::string round_trip_with(const Bytes& bytes, std::span<const ItemOwner> pairs) {
  return codec_round_trip(
      bytes, [&](WireCursor& c) { return decode_consumption_facts(c, pairs); },
      encode_consumption_facts);
}

TEST(ConsumptionFacts, Sections) {
  // The unlisted pair (7, 8) used below takes its item from one entry and its owner from the
  // other, so matching the two words separately would wrongly accept it.
  const std::vector<ItemOwner> pairs = {{6, 8}, {7, 9}};
  // In "section presence 2", cut(1).u8(2) swaps the final byte, which is the plot's presence flag,
  // for a 2. The needs cases set one tick past the clock at a time, so the first and fourth ticks
  // are each shown to be bounded.
  const FrameCase cases[] = {
      {"absent", Wire().u8(0), "round trip"},
      {"presence 2", Wire().u8(2), "consumption presence"},
      {"every section absent", facts({}), "round trip"},
      {"revision 0", facts({.revision = 0}), "consumption revision"},
      {"every section present",
       facts({.eating = Eating{}, .reserve = reserve(1, 2, 3, 4), .fishing = fishing(1, 3, 3, 0),
              .needs = needs(100, 10, 0), .plot = plot(16, 2, 0)}),
       "round trip"},
      {"revision 0 after valid sections", facts({.revision = 0, .plot = plot(1, 0, 100)}),
       "consumption revision"},
      {"a bad section before revision 0", facts({.revision = 0, .plot = plot(0, 0, 0)}),
       "plot facts"},
      {"eating 6 of 5", facts({.eating = Eating{.progress = 6}}), "eating progress"},
      {"eating a listed pair with no goal",
       facts({.eating = Eating{.word_a = 7, .word_b = 9, .progress = 0, .goal = 0}}), "round trip"},
      {"eating an unlisted pair with no goal",
       facts({.eating = Eating{.word_a = 7, .word_b = 8, .progress = 0, .goal = 0}}),
       "eating progress"},
      {"eating an unlisted pair with goal 1",
       facts({.eating = Eating{.word_a = 7, .word_b = 8, .progress = 1, .goal = 1}}), "round trip"},
      {"eating word a without word b", facts({.eating = Eating{.word_a = 7}}), "eating progress"},
      {"eating word b without word a", facts({.eating = Eating{.word_b = 7}}), "eating progress"},
      {"eating original all zero", facts({.eating = Eating{.original_a = 0, .original_b = 0}}),
       "eating original"},
      {"eating original half zero", facts({.eating = Eating{.original_a = 0}}),
       "reserve original identity"},
      {"eating flag 2", facts({.eating = Eating{.flag = 2}}), "consumption presence"},
      {"reserve original all zero", facts({.reserve = reserve(0, 0, 3, 4)}), "reserve original"},
      {"reserve amount 0", facts({.reserve = reserve(1, 2, 0, 4)}), "reserve facts"},
      {"reserve word 0", facts({.reserve = reserve(1, 2, 3, 0)}), "reserve facts"},
      {"fishing full and open", facts({.fishing = fishing(1, 3, 3, 5)}), "fishing facts"},
      {"fishing not full and closed", facts({.fishing = fishing(1, 2, 3, 0)}), "fishing facts"},
      {"fishing not full and open", facts({.fishing = fishing(1, 2, 3, 5)}), "round trip"},
      {"fishing over its limit", facts({.fishing = fishing(1, 4, 3, 5)}), "fishing facts"},
      {"fishing kind 0", facts({.fishing = fishing(0, 3, 3, 0)}), "fishing facts"},
      {"needs tick d below tick c", facts({.needs = needs(0, 10, 9)}), "needs facts"},
      {"needs tick past the clock", facts({.needs = needs(101, 10, 0)}), "needs facts"},
      {"needs tick d past the clock", facts({.needs = needs(0, 10, 101)}), "needs facts"},
      {"plot 17", facts({.plot = plot(17, 0, 0)}), "plot facts"},
      {"plot state 3", facts({.plot = plot(1, 3, 0)}), "plot facts"},
      {"plot state 2 with a tick", facts({.plot = plot(1, 2, 1)}), "plot facts"},
      {"plot tick past the clock", facts({.plot = plot(1, 1, 101)}), "plot facts"},
      {"section presence 2", facts({}).cut(1).u8(2), "consumption presence"},
      {"cut short", facts({.plot = plot(1, 1, 1)}).cut(1), "truncated frame"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip_with(c.frame, pairs), c.phrase) << c.name;
  // One presence byte, 16 for revision and clock, one for the eating flag, 37 for the eating and 4
  // for the absent sections make 59. The 37 are four 8-byte words, two 2-byte counters and one
  // flag.
  EXPECT_EQ(Bytes(facts({.eating = Eating{}})).size(), 1u + 16 + 1 + 37 + 4);
}

}  // namespace
}  // namespace kq::protocol
