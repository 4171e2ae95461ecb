/*
 * Checks the operand rules of both combat command forms by decoding hand-built frames and encoding
 * them again. The two builders differ in kind, in the instance word and in the optional life, and
 * rows vary one operand at a time around an accepted frame. An expected text of "combat operands"
 * covers every operand rule, so the row names say which one is meant.
 */
#include "kq/protocol/combat_command.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

constexpr std::uint64_t kUnit32 = std::uint64_t{1} << 32;

// The defaulted word is non-zero, as both forms require, so the rows can leave it out.
Wire short_form(std::uint8_t action, std::uint64_t unit, std::uint64_t word = 9) {
  return Wire().u16(5).principal().u8(action).u64(unit).u64(word);
}
Wire long_form(std::uint8_t action, std::uint64_t unit, std::uint64_t instance, bool life = false,
               std::uint64_t word = 9) {
  // The life prefix is a u16 of 12 and one word. Without it the frame begins with the kind.
  Wire w = life ? Wire().u16(12).u64(3) : Wire();
  return w.u16(8).principal().u8(action).u64(unit).u64(instance).u64(word);
}

TEST(CombatCommand, Originals) {
  // Accepted neighbours show where each rule ends. Unit 8 needs a life and instance 1, unit 2^32
  // needs a life but takes instance 77, and unit 15 takes instance 9 with no life. The "kind 6"
  // frame stops after its kind, so the codec refusal must come before the principal is read.
  const FrameCase cases[] = {
      {"short, action 0 on unit 4", short_form(0, 4), "round trip"},
      {"short, action 0 on unit 3", short_form(0, 3), "combat operands"},
      {"short, action 4", short_form(4, 0), "combat operands"},
      {"short, action 2", short_form(2, 0), "round trip"},
      {"short, action 2 on unit 4", short_form(2, 4), "combat operands"},
      {"short, word 0", short_form(2, 0, 0), "combat operands"},
      {"long, action 6", long_form(6, 0, 0), "round trip"},
      {"long, action 7", long_form(7, 0, 0), "combat operands"},
      {"long, action 2 with instance 1", long_form(2, 0, 1), "combat operands"},
      {"long, action 5 on unit 8 without life", long_form(5, 8, 1), "combat operands"},
      {"long, action 5 on unit 8 with life", long_form(5, 8, 1, true), "round trip"},
      {"long, action 5 on unit 8, instance 2", long_form(5, 8, 2, true), "combat operands"},
      {"long, action 0 on 2^32 with life", long_form(0, kUnit32, 77, true), "round trip"},
      {"long, action 0 on 2^32 without life", long_form(0, kUnit32, 77), "combat operands"},
      {"long, action 0 on unit 5", long_form(0, 5, 1), "combat operands"},
      {"long, action 0 on unit 16", long_form(0, 16, 1), "combat operands"},
      {"long, action 0 on unit 15, instance 9", long_form(0, 15, 9), "round trip"},
      {"long, action 0 on unit 9, instance 0", long_form(0, 9, 0), "combat operands"},
      {"long, action 0 on unit 4, instance 2", long_form(0, 4, 2), "combat operands"},
      {"long, word 0", long_form(6, 0, 0, false, 0), "combat operands"},
      {"kind 6", Wire().u16(6), "combat codec"},
      {"short form cut short", short_form(0, 4).cut(1), "truncated frame"},
  };
  for (const FrameCase& c : cases)
    EXPECT_EQ(codec_round_trip(c.frame, decode_combat_original, encode_combat_original), c.phrase) << c.name;
  // 67 bytes are 2 for the kind, 48 for the principal, 1 for the action and 8 each for unit and
  // word. The long form adds 8 for the instance.
  EXPECT_EQ(Bytes(short_form(0, 4)).size(), 67u);
  EXPECT_EQ(Bytes(long_form(0, 9, 1)).size(), 75u);
}

}  // namespace
}  // namespace kq::protocol
