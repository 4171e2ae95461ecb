/*
 * Runs the activity codec over a table of frames and over records built by hand. The frame helpers
 * write fields in the order the decoder reads them, and each row names the phrase expected: "round
 * trip" for an accepted frame, otherwise the decoder's error text. The second test starts from the
 * other side, with records the encoder cannot lay out, and checks both the bytes written and their
 * refusal on decoding.
 */
#include "kq/protocol/activity_operands.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// The principal's last word is 106.
Wire kind4(std::uint8_t activity, std::uint64_t first, std::uint16_t code, std::uint64_t second,
           std::uint64_t third, std::uint64_t fourth) {
  return Wire().u16(4).principal().u8(activity).u64(first).u16(code).u64(second).u64(third).u64(fourth);
}
Wire kind9(std::uint8_t activity, std::uint64_t fourth, std::uint64_t sel_a, std::uint64_t sel_b) {
  // The first four operands are fixed at 1, 2, 3 and 4, which meet the general rule, so a failing
  // row must owe its result to the activity, the fourth word or the selection.
  return Wire().u16(9).principal().u8(activity).u64(1).u16(2).u64(3).u64(4).u64(fourth).u64(sel_a).u64(sel_b);
}
// The reserve defaults to two zero words, the wire form of no reserve.
Wire kind10(std::uint8_t activity, std::uint64_t third, std::uint64_t sel_a, std::uint64_t sel_b,
            std::uint64_t res_a = 0, std::uint64_t res_b = 0) {
  return Wire().u16(10).principal().u8(activity).u64(third).u64(sel_a).u64(sel_b).u64(res_a).u64(res_b);
}

std::string phrase(const Bytes& bytes) {
  return codec_round_trip(bytes, decode_activity_original, encode_activity_original);
}

TEST(ActivityOperands, Kinds) {
  // Many refused rows sit one value away from an accepted one, such as 105 and 106 around the
  // principal bound. The rows for activities 4 and 200 under kind 4 carry operands that satisfy
  // the general rule, so the activity number itself causes the refusal. The last row removes the
  // end of a valid drink frame, and the truncation is reported before any operand text.
  const FrameCase cases[] = {
      {"general rule", kind4(0, 1, 2, 3, 4, 0), "round trip"},
      {"general rule with the envelope", Wire().u16(12).u64(9).raw(kind4(13, 1, 2, 3, 4, 0)), "round trip"},
      {"general rule, fourth word set", kind4(11, 1, 2, 3, 4, 1), "activity operands"},
      {"general rule, third word 0", kind4(12, 1, 2, 3, 0, 0), "activity operands"},
      {"fourth word below principal word 5", kind4(1, 0, 0, 0, 0, 105), "round trip"},
      {"fourth word equal to principal word 5", kind4(1, 0, 0, 0, 0, 106), "activity operands"},
      {"fourth word 0", kind4(1, 0, 0, 0, 0, 0), "activity operands"},
      {"code 7", kind4(2, 0, 7, 1, 0, 0), "round trip"},
      {"code 2", kind4(2, 0, 2, 1, 0, 0), "activity operands"},
      {"code 6", kind4(3, 0, 6, 1, 0, 0), "activity operands"},
      {"code 16", kind4(3, 0, 16, 1, 0, 0), "activity operands"},
      {"code rule, second word 0", kind4(3, 0, 15, 0, 0, 0), "activity operands"},
      {"activity 4 under kind 4", kind4(4, 1, 2, 3, 4, 0), "activity operands"},
      {"activity 200 under kind 4", kind4(200, 1, 2, 3, 4, 0), "activity operands"},
      {"selected", kind9(0, 0, 5, 6), "round trip"},
      {"selected, activity 3", kind9(3, 0, 5, 6), "selected activity operands"},
      {"selected, zero selection word", kind9(0, 0, 5, 0), "selected activity operands"},
      {"selected, fourth word 1", kind9(0, 1, 5, 6), "activity operands"},
      {"drink, empty", kind10(8, 0, 0, 0), "round trip"},
      {"drink, third word set", kind10(8, 1, 0, 0), "drink operands"},
      {"rest with a selection", kind10(7, 0, 1, 0), "rest operands"},
      {"water with a reserve", kind10(9, 0, 0, 0, 1, 2), "water operands"},
      {"pick", kind10(10, 0, 0, 0), "round trip"},
      {"write", kind10(15, 1, 1, 1), "write operands"},
      {"read with operands", kind10(14, 1, 2, 3), "round trip"},
      {"read with operands and a reserve", kind10(14, 1, 2, 3, 4, 5), "read operands"},
      {"read, empty", kind10(14, 0, 0, 0), "round trip"},
      {"consumption with a reserve", kind10(4, 1, 2, 3, 4, 5), "round trip"},
      {"consumption 5 with a reserve", kind10(5, 1, 2, 3, 4, 5), "consumption operands"},
      {"consumption 6, zero selection word", kind10(6, 1, 2, 0), "consumption operands"},
      {"consumption 6", kind10(6, 1, 2, 3), "round trip"},
      {"activity 11 under kind 10", kind10(11, 0, 0, 0), "consumption operands"},
      {"activity 16 under kind 10", kind10(16, 0, 0, 0), "consumption operands"},
      {"half a reserve", kind10(4, 1, 2, 3, 5, 0), "reserve original identity"},
      {"kind 7", Wire().u16(7).principal(), "activity codec"},
      {"zero principal word", Wire().u16(4).words(1, 5).u64(0), "command principal"},
      {"cut short", kind10(8, 0, 0, 0).cut(1), "truncated frame"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(phrase(c.frame), c.phrase) << c.name;
}

TEST(ActivityOperands, RecordsThatFitNoLayoutWriteKindZero) {
  // Activity 7 takes the consumption layout, which has no field for the first word, so the 1 set
  // here rules it out.
  ActivityOriginal rest;
  rest.principal.words = {1, 2, 3, 4, 5, 6};
  rest.activity = 7;
  rest.first_word = 1;
  // Activity 2 takes the other branch of the encoder. The first word is cleared so that the
  // reserve is what stops the record.
  ActivityOriginal coded = rest;
  coded.activity = 2;
  coded.first_word = 0;
  coded.reserve = WordPair{1, 2};
  // Keeps the unencodable first word and adds a life, so the expected bytes are marker 12, the
  // life 9 and kind 0.
  ActivityOriginal with_life = rest;
  with_life.life = 9;
  const struct {
    const char* name;
    ActivityOriginal original;
    Bytes expected;
  } cases[] = {
      {"rest with a first word", rest, Wire().u16(0)},
      {"code rule with a reserve", coded, Wire().u16(0)},
      {"behind the envelope", with_life, Wire().u16(12).u64(9).u16(0)},
  };
  for (const auto& c : cases) {
    Bytes out;
    encode_activity_original(out, c.original);
    EXPECT_EQ(out, c.expected) << c.name;
    // Decoding the same bytes shows that kind 0 is refused, with or without an envelope in front
    // of it.
    WireCursor cursor{out, 0};
    EXPECT_FALSE(decode_activity_original(cursor)) << c.name;
  }
}

}  // namespace
}  // namespace kq::protocol
