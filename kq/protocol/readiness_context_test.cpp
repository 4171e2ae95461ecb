/*
 * Runs a table of motion context frames through the decoder and encoder, expecting "round trip" or
 * the exact refusal text. The remaining tests call functions directly for what those frames do not
 * show: a trace without a selector, deadlines near the u64 maximum, actions set against a current
 * time, and records built by hand that an encoder must refuse.
 */
#include "kq/protocol/readiness_context.h"

#include <limits>

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// Puts selector 1 in front of the 11 trace bytes, so each row exercises the context codec and not
// the trace codec alone.
Wire trace(std::uint64_t kind, std::uint64_t word, std::uint64_t progress) {
  return Wire().u8(1).u8(kind).u64(word).u16(progress);
}
Wire low(std::uint64_t posture, std::uint64_t index, std::uint64_t ticks, std::uint64_t transfer,
         std::uint64_t heading) {
  return Wire().u8(2).u8(posture).u16(index).u16(ticks).u16(transfer).u32(heading);
}

TEST(ReadinessContext, MotionContexts) {
  // Limits are mostly tested from both sides, such as 79 and 80 for kind 12. Rows that stop right
  // after a bad byte show that it is refused before more is read, since reading on would end in
  // "truncated frame". The low posture 3 row also has transfer 0, so its phrase proves that the
  // posture byte is judged first.
  const FrameCase cases[] = {
      {"empty", Wire().u8(0), "round trip"},
      {"selector 5, nothing more read", Wire().u8(5), "readiness motion context"},
      {"trace kind 0 inside a context", trace(0, 0, 0), "readiness empty context"},
      {"trace kind 0 with a word", trace(0, 1, 0), "readiness empty trace"},
      {"trace kind 3", trace(3, 9, 65534), "round trip"},
      {"trace kind 3 completed", trace(3, 9, 65535), "readiness completed trace"},
      {"trace kind 5", trace(5, 9, 0), "round trip"},
      {"trace kind 5 with progress", trace(5, 9, 1), "readiness idle trace seed"},
      {"trace kind 11 with progress", trace(11, 9, 1), "readiness idle trace seed"},
      {"trace kind 7 at 21727", trace(7, 0, 21727), "round trip"},
      {"trace kind 7 at 21728", trace(7, 0, 21728), "readiness left crawl distance"},
      {"trace kind 12 at 79", trace(12, 0, 79), "round trip"},
      {"trace kind 12 at 80", trace(12, 0, 80), "readiness jump to fall phase"},
      {"trace kind 13 at 38975", trace(13, 0, 38975), "round trip"},
      {"trace kind 15 at 38976", trace(15, 0, 38976), "readiness forward walk distance"},
      {"trace kind 13 at 609", trace(13, 0, 609), "round trip"},
      {"trace kind 14 at 608", trace(14, 0, 608), "round trip"},
      {"trace kind 14 at 609", trace(14, 0, 609), "readiness forward walk distance"},
      {"trace kind 16, nothing more read", Wire().u8(1).u8(16), "readiness posture kind"},
      {"low posture 1", low(1, 65534, 1, 1, 359999), "round trip"},
      {"no low posture", low(0, 0, 0, 9, 0), "round trip"},
      {"low posture 3", low(3, 0, 0, 0, 0), "readiness low posture"},
      {"low posture 2, index 65535", low(2, 65535, 1, 1, 0), "readiness preparation"},
      {"low posture 1, ticks 0", low(1, 0, 0, 1, 0), "readiness preparation"},
      {"low posture 1, heading 360000", low(1, 0, 1, 1, 360000), "readiness preparation"},
      {"no low posture, heading 1", low(0, 0, 0, 1, 1), "readiness zero preparation"},
      {"transfer 0 with a posture", low(1, 0, 1, 0, 0), "readiness transfer duration"},
      {"transfer 0 without", low(0, 0, 0, 0, 0), "readiness transfer duration"},
      {"defeat, attached, equipment 4", Wire().u8(3).u8(0).u16(0).u8(1).u32(0).u8(2).u16(4),
       "round trip"},
      {"defeat, attached, no equipment",
       Wire().u8(3).u8(0).u16(0).u8(1).u32(0).u8(0).u16(65535), "defeat original equipment"},
      {"defeat of source 20", Wire().u8(3).u8(20), "defeat source code"},
      {"finisher, unit 0", Wire().u8(4).u8(1).u64(0), "round trip"},
      {"finisher, unit 28", Wire().u8(4).u8(1).u64(28), "round trip"},
      {"finisher, flag 0", Wire().u8(4).u8(0).u64(0), "readiness finisher context"},
      {"finisher, unit 3", Wire().u8(4).u8(1).u64(3), "readiness finisher context"},
      {"finisher cut short", Wire().u8(4).u8(1).u32(0), "truncated frame"},
  };
  // The name is printed on a mismatch, and EXPECT lets the remaining rows run.
  for (const FrameCase& c : cases)
    EXPECT_EQ(codec_round_trip(c.frame, decode_motion_context, encode_motion_context), c.phrase)
        << c.name;
}

TEST(ReadinessContext, TraceAloneAcceptsTheEmptyKind) {
  EXPECT_TRUE(check_readiness_trace(ReadinessTrace{}));
  // No selector byte here, because decode_readiness_trace begins at the kind. The same eleven zero
  // bytes behind selector 1 are refused in the table above.
  const Bytes bytes = Wire().u8(0).u64(0).u16(0);
  WireCursor cursor{bytes, 0};
  EXPECT_TRUE(decode_readiness_trace(cursor));
}

TEST(ReadinessContext, DeadlinesAndActions) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Posture 1, index 0, ticks 5, transfer 5, heading 0.
  const ReadinessPreparation five{1, 0, 5, 5, 0};
  // The ticks lead to the maximum less 4, and a transfer of 5 goes one past the end. A transfer of
  // 4, in the next case, lands exactly on the maximum and is allowed.
  EXPECT_EQ(check_readiness_preparation(five, kMax - 9).error().text(), "readiness deadline");
  EXPECT_TRUE(check_readiness_preparation({1, 0, 5, 4, 0}, kMax - 9));
  // Here the ticks alone overflow, so the first half of the deadline test refuses.
  EXPECT_EQ(check_readiness_preparation({1, 0, 5, 1, 0}, kMax - 4).error().text(),
            "readiness deadline");

  EXPECT_EQ(check_readiness_action({3, five, false}, 10).error().text(),
            "readiness stow preparation");
  EXPECT_TRUE(check_readiness_action({10, five, true}, 10));
  EXPECT_EQ(check_readiness_action({11, five, true}, 10).error().text(), "readiness future action");
  // Neither a posture nor stowing is needed, but the transfer still has to be non-zero.
  EXPECT_TRUE(check_readiness_action({3, {0, 0, 0, 1, 0}, false}, 10));
}

TEST(ReadinessContext, EncodersRefuseWhatTheDecoderWould) {
  // One buffer serves all three refusals, so the final test for empty covers each of them.
  Bytes out;
  // Kind 16 with progress 0 satisfies the trace check, so this reaches the encoder's own kind
  // test.
  EXPECT_EQ(encode_motion_context(out, ReadinessTrace{16, 0, 0}).error().text(),
            "readiness posture kind");
  // The other fields are valid for a posture, which leaves the posture byte as the sole cause. The
  // call is direct because encode_motion_context would already have appended its selector.
  EXPECT_EQ(encode_low_posture(out, {3, 1, 1, 1, 0}).error().text(), "readiness low posture");
  EXPECT_EQ(encode_motion_context(out, ReadinessFinisher{1, 3}).error().text(),
            "readiness finisher context");
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace kq::protocol
