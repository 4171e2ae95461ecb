/*
 * Runs letter commands and terminals through decode and encode and compares the outcome with a
 * phrase, either "round trip" or the refusal text. Both tests start from the same helper, which
 * writes a valid command unless the caller passes a bad mode, unit or word_b.
 */
#include "kq/protocol/letter_messages.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// Principal words 1, 2, 5, 4, 5, 6: its third word is 5.
Wire original(std::uint8_t mode, std::uint64_t unit, std::uint64_t word_b = 10) {
  // The words after the mode are 1, word_b, 3 and the unit. The default word_b of 10 is the value
  // the terminal cases are measured against.
  return Wire().u16(19).u64(1).u64(2).u64(5).u64(4).u64(5).u64(6).u8(mode).u64(1).u64(word_b).u64(3).u64(unit);
}

TEST(LetterMessages, Originals) {
  // The unit rows surround the accepted values: 1 and 28 pass, while 0, 3, 15 and 29 fail. The
  // last row holds just a kind, so the refusal must come before the principal is read.
  const FrameCase cases[] = {
      {"mode 0", original(0, 0), "round trip"},
      {"mode 1 with a life", Wire().u16(12).u64(4).raw(original(1, 0)), "round trip"},
      {"mode 2 to unit 28", original(2, 28), "round trip"},
      {"mode 2 to unit 1", original(2, 1), "round trip"},
      {"mode 2 to the sender's unit 5", original(2, 5), "letter operands"},
      {"mode 2 to unit 3", original(2, 3), "letter operands"},
      {"mode 2 to unit 15", original(2, 15), "letter operands"},
      {"mode 2 to unit 0", original(2, 0), "letter operands"},
      {"mode 2 to unit 29", original(2, 29), "letter operands"},
      {"mode 1 to a unit", original(1, 2), "letter operands"},
      {"mode 3", original(3, 0), "letter operands"},
      {"word b zero", original(0, 0, 0), "letter operands"},
      {"kind 18", Wire().u16(18), "letter original codec"},
  };
  for (const FrameCase& c : cases)
    EXPECT_EQ(codec_round_trip(c.frame, decode_letter_original, encode_letter_original), c.phrase) << c.name;
}

TEST(LetterMessages, Terminals) {
  const auto terminal = [](std::uint8_t outcome, std::uint8_t reason, std::uint64_t third,
                           std::uint64_t fourth) {
    // The second word is 0xFFFF throughout, which shows that no outcome restricts it.
    const Bytes bytes = original(0, 0).u8(outcome).u8(reason).u64(1).u64(0xFFFF).u64(third).u64(fourth);
    return codec_round_trip(bytes, decode_letter_terminal, encode_letter_terminal);
  };
  EXPECT_EQ(terminal(0, 0, 11, 1), "round trip");
  // The third word must be greater than word_b, so 10 against 10 fails where 11 passed.
  EXPECT_EQ(terminal(0, 0, 10, 1), "letter terminal");
  EXPECT_EQ(terminal(0, 0, 11, 0), "letter terminal");
  EXPECT_EQ(terminal(1, 7, 0, 0), "round trip");
  EXPECT_EQ(terminal(2, 7, 0, 0), "letter terminal");
  // 33 is the highest reason accepted with outcome 3, so 34 is the first value past it.
  EXPECT_EQ(terminal(3, 33, 0, 0), "round trip");
  EXPECT_EQ(terminal(3, 34, 0, 0), "letter terminal");
  EXPECT_EQ(terminal(2, 0, 0, 1), "letter terminal");
  EXPECT_EQ(terminal(4, 0, 0, 0), "letter terminal");
  // The terminal part would pass by itself, with outcome 0, third word 11 and fourth word 1. The
  // mode of 3 must therefore be reported by the nested original before the terminal check runs.
  const Bytes bad_original = original(3, 0).u8(0).u8(0).u64(1).u64(0).u64(11).u64(1);
  WireCursor cursor{bad_original, 0};
  EXPECT_EQ(decode_letter_terminal(cursor).error().text(), "letter operands");
}

}  // namespace
}  // namespace kq::protocol
