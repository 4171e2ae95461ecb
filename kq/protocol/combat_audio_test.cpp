/*
 * Tests the combat audio message as a whole frame, through round_trip and encode_frame, and its
 * encoder directly. Observation holds a valid set of fields, and a case overrides just those it is
 * about, so its expected text points at one rule. Frames whose count disagrees with their content
 * are written out by hand, because audio() derives the count from its list.
 */
#include "kq/protocol/combat_audio.h"

#include <gtest/gtest.h>

#include "kq/protocol/household_frame.h"
#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

constexpr std::uint64_t kUnit32 = std::uint64_t{1} << 32;

// The valid default observation. It uses outcome 2, the highest allowed, and units 1 and 5, which
// must differ.
struct Observation {
  std::uint64_t first_unit = 1, first_word = 2, key = 3, second_unit = 5, last_word = 4;
  std::uint8_t form = 0, outcome = 2;
};

Wire audio(std::initializer_list<Observation> observations, std::uint64_t third_word = 3,
           std::uint64_t fourth_word = 0) {
  // Writes the count from the list's length, with no check, so refused sets can be built too.
  Wire w = v8(74).u64(1).u64(2).u64(third_word).u64(fourth_word).u8(observations.size());
  // The measures 7, 0 and 0xFFFFFFFF cover both ends of the u32 range, as no rule limits them.
  for (const Observation& o : observations)
    w.u64(o.first_unit).u64(o.first_word).u64(o.key).u64(o.second_unit).u64(o.last_word)
        .u32(7).u32(0).u32(0xFFFFFFFF).u8(o.form).u8(o.outcome);
  return w;
}

TEST(CombatAudio, Frames) {
  const Observation plain;
  Wire thirty_two = v8(74).u64(1).u64(2).u64(3).u64(4).u8(32);
  // The key runs from 1 to 32 because all observations share first unit 1, and a repeated key
  // would be refused as a duplicate.
  for (int i = 1; i <= 32; ++i)
    thirty_two.u64(1).u64(2).u64(i).u64(28).u64(4).u32(0).u32(0).u32(0).u8(1).u8(1);
  // Some rows pin the order of checks. "form 3" also carries outcome 9, yet the form is reported
  // because it is tested before the outcome is read. The count rows have no observations behind
  // the count, so a late count check would report truncation instead.
  const FrameCase cases[] = {
      {"one observation", audio({plain}), "round trip"},
      {"thirty-two observations", thirty_two, "round trip"},
      {"unit 2^32 and 28", audio({{.first_unit = kUnit32, .second_unit = 28}}), "round trip"},
      {"one key under two units", audio({plain, {.first_unit = 2, .second_unit = 1}}), "round trip"},
      {"count 0", v8(74).u64(1).u64(2).u64(3).u64(4).u8(0), "combat audio observation count"},
      {"count 33", v8(74).u64(1).u64(2).u64(3).u64(4).u8(33), "combat audio observation count"},
      {"third scope word 0", audio({plain}, 0), "combat audio observation scope/count"},
      {"third scope word 0, an observation cut short", audio({plain}, 0).cut(1), "truncated frame"},
      {"unit 0", audio({{.first_unit = 0}}), "combat audio observation identity"},
      {"unit 29", audio({{.second_unit = 29}}), "combat audio observation identity"},
      {"unit 2^32 + 1", audio({{.second_unit = kUnit32 + 1}}), "combat audio observation identity"},
      {"units equal", audio({{.second_unit = 1}}), "combat audio observation identity"},
      {"key 0", audio({{.key = 0}}), "combat audio observation identity"},
      {"first word 0", audio({{.first_word = 0}}), "combat audio observation identity"},
      {"last word 0", audio({{.last_word = 0}}), "combat audio observation identity"},
      {"unit and key twice", audio({plain, {.first_word = 9, .second_unit = 6, .last_word = 8}}),
       "combat audio observation identity"},
      {"form 3", audio({{.form = 3, .outcome = 9}}), "combat audio observation form"},
      {"outcome 3", audio({{.outcome = 3}}), "combat audio observation outcome"},
      {"one more byte", audio({plain}).u8(0), "trailing frame bytes"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
  // 7 bytes come from v8(74), 33 from four scope words and the count, and 54 from each
  // observation, 148 in all. The repeated observation does not matter, since the frame is only
  // measured.
  EXPECT_EQ(Bytes(audio({plain, plain})).size(), 7u + 33u + 54u * 2);
}

TEST(CombatAudio, EncoderChecksBeforeWriting) {
  CombatAudioObservationSet set;
  set.scope_words = {1, 2, 3, 0};
  // encode_frame puts the tag in front of the text, while the direct call below returns it bare.
  const auto empty = encode_frame(RealmMessage{set});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text(), "tag 74: combat audio observation scope/count");
  // The 33 copies are also duplicates of one another, but the count is tested before the loop over
  // observations, so the scope/count text is expected.
  set.observations.resize(33, CombatAudioObservation{1, 2, 3, 5, 4});
  Bytes out;
  EXPECT_EQ(encode_combat_audio_observation(out, set).error().text(),
            "combat audio observation scope/count");
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace kq::protocol
