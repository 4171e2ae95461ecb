/*
 * Passes linked combat commands and terminals through decode and encode and compares the result
 * with "round trip" or the refusal text. A shared helper writes a valid command up to the
 * operation byte, and the cases append the operation and what follows it. Frame sizes are checked
 * too, which pins the optional fields.
 */
#include "kq/protocol/linked_combat.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// This value needs more than 32 bits, so its case fails if the unit is cut to a u32 on the way.
constexpr std::uint64_t kUnit32 = std::uint64_t{1} << 32;

// Principal word 6 is `word_6`.
Wire head(std::uint64_t word_6 = 10) {
  // 12 and 7 form the life envelope, 20 is the kind, and 99 is a nonzero readiness. The sixth
  // principal word is the exclusive upper limit for the prepare request, hence the parameter.
  return Wire().u16(12).u64(7).u16(20).u64(1).u64(2).u64(3).u64(4).u64(5).u64(word_6).u64(99);
}

TEST(LinkedCombat, Originals) {
  // The limit is tested from both sides: 9 passes under the default 10, while 10 and 0 fail. With
  // a sixth word of 1 even request 1 fails. Frames refused early stop at the bad field.
  const FrameCase cases[] = {
      {"no operation", head().u8(0), "round trip"},
      {"operation 3", head().u8(3).u64(9), "round trip"},
      {"operation 1 at 2^32", head().u8(1).u64(1).u64(kUnit32).u64(7), "round trip"},
      {"operation 2 at unit 8", head().u8(2).u64(1).u64(8).u64(1), "round trip"},
      {"unit 4, instance 2", head().u8(1).u64(1).u64(4).u64(2), "linked combat target"},
      {"unit 5", head().u8(1).u64(1).u64(5).u64(1), "linked combat target"},
      {"unit 2", head().u8(1).u64(1).u64(2).u64(1), "linked combat target"},
      {"unit 16", head().u8(1).u64(1).u64(16).u64(1), "linked combat target"},
      {"unit 9, instance 0", head().u8(1).u64(1).u64(9).u64(0), "linked combat target"},
      {"prepare request 10 of 10", head().u8(3).u64(10), "linked combat prepare request"},
      {"prepare request 0", head().u8(3).u64(0), "linked combat prepare request"},
      {"principal word 6 of 1", head(1).u8(4).u64(1), "linked combat prepare request"},
      {"operation 5", head().u8(5), "linked combat operation"},
      {"readiness 0", Wire().u16(12).u64(7).u16(20).principal().u64(0), "linked combat readiness"},
      {"no envelope", Wire().u16(20).principal().u64(1).u8(0), "linked combat life or codec"},
      {"kind 19", Wire().u16(12).u64(7).u16(19), "linked combat life or codec"},
  };
  for (const FrameCase& c : cases)
    EXPECT_EQ(codec_round_trip(c.frame, decode_linked_combat_original, encode_linked_combat_original),
              c.phrase)
        << c.name;
  // The helper writes 2 + 8 + 2 + 48 + 8 = 68 bytes. The operation byte makes 69, a request adds 8
  // and a target 16 more.
  EXPECT_EQ(Bytes(head().u8(0)).size(), 69u);
  EXPECT_EQ(Bytes(head().u8(3).u64(9)).size(), 77u);
  EXPECT_EQ(Bytes(head().u8(1).u64(1).u64(8).u64(1)).size(), 93u);
}

TEST(LinkedCombat, Terminals) {
  const auto terminal = [](Wire original, std::uint8_t outcome, std::uint64_t fourth) {
    // value and result2 are nonzero as the decoder demands, while result1 is 0 to show that it may
    // be.
    const Bytes bytes = original.u8(outcome).u64(1).u64(0).u64(2).u64(fourth);
    return codec_round_trip(bytes, decode_linked_combat_terminal, encode_linked_combat_terminal);
  };
  // The same last word of 55 is kept without an operation and refused with one.
  EXPECT_EQ(terminal(head().u8(0), 0, 55), "round trip");
  EXPECT_EQ(terminal(head().u8(3).u64(9), 0, 55), "linked combat outcome");
  EXPECT_EQ(terminal(head().u8(3).u64(9), 9, 0), "round trip");
  EXPECT_EQ(terminal(head().u8(0), 12, 0), "linked combat outcome");
  EXPECT_EQ(terminal(head().u8(3).u64(9), 12, 0), "round trip");
  // Outcome 13 depends on the operation number: the same target fails under operation 1 and passes
  // under 2.
  EXPECT_EQ(terminal(head().u8(1).u64(1).u64(8).u64(1), 13, 0), "linked combat outcome");
  EXPECT_EQ(terminal(head().u8(2).u64(1).u64(8).u64(1), 13, 0), "round trip");
  EXPECT_EQ(terminal(head().u8(2).u64(1).u64(8).u64(1), 10, 0), "linked combat outcome");
  // An outcome byte and four u64 words add 33 bytes, with the last word written even when it is 0.
  EXPECT_EQ(Bytes(head().u8(0).u8(0).u64(1).u64(0).u64(2).u64(0)).size(), 69u + 33u);
}

}  // namespace
}  // namespace kq::protocol
