/*
 * Builds frames of the legacy kinds byte by byte and compares what round_trip reports for each
 * with an expected phrase. The phrase is "round trip" for an accepted frame, otherwise the text of
 * the refusal. The helpers produce the frames with variable parts, and a separate test drives the
 * encoder directly with a body that is too long.
 */
#include "kq/protocol/legacy_kinds.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

struct Case {
  const char* name;
  Bytes frame;
  const char* phrase;
};

Wire legacy(std::uint16_t version, std::uint8_t kind) { return Wire(frame_head(version, kind)); }

// Each event adds one scope and 30 bytes: three u64 words, two single bytes and a u32. The count
// byte comes last before the events, so with 0 events it is the final byte of the frame and a case
// can swap it by cutting one byte.
Wire diagnostic(std::uint8_t status, int events) {
  Wire w = legacy(1, 10).u64(1).u8(status).words(2, 5).u8(events);
  for (int i = 0; i < events; ++i) w.scope().u64(1).u64(2).u64(3).u8(4).u8(5).u32(6);
  return w;
}

// Scope words 1 to 11: word 2 (from 0) is 3, word 4 is 5.
Wire retired(std::uint64_t a, std::uint64_t b, std::uint64_t first, std::uint64_t last,
             std::uint64_t c) {
  // The accepted case passes a = 5 and b = 3. The refused cases break one rule at a time: first is
  // 0 or lies after last, c is 0, a equals scope word 2, or b differs from it.
  return legacy(3, 19).scope().u64(a).u64(b).u64(first).u64(last).u64(c);
}

TEST(LegacyKinds, Frames) {
  // The frame with status 4 stops right after that byte, and the one announcing 25 events carries
  // none. Both still expect their own phrase and not "truncated frame", so the decoder must refuse
  // such a value before it reads further.
  const Case cases[] = {
      {"kind 1", legacy(1, 1).u64(1).repeat(2, 32).repeat(3, 32).u64(4), "round trip"},
      {"kind 5", legacy(1, 5).u64(1).u64(2).repeat(3, 32).u64(4), "round trip"},
      {"kind 6, byte 0", legacy(1, 6).u8(0), "round trip"},
      {"kind 6, byte 255", legacy(1, 6).u8(255), "round trip"},
      {"kind 7", legacy(1, 7).words(1, 7).repeat(9, 32), "round trip"},
      {"kind 8, byte 255", legacy(1, 8).u8(255), "round trip"},
      {"kind 9", legacy(1, 9).u64(0xFFFFFFFFFFFFFFFF), "round trip"},
      {"kind 9 of seven bytes", legacy(1, 9).u64(0).cut(1), "truncated frame"},
      {"kind 9 of nine bytes", legacy(1, 9).u64(0).u8(0), "trailing frame bytes"},
      {"kind 10, no events", diagnostic(0, 0), "round trip"},
      {"kind 10, status 3 and 24 events", diagnostic(3, 24), "round trip"},
      {"kind 10, status 4", legacy(1, 10).u64(1).u8(4), "diagnostic status"},
      {"kind 10, 25 events", diagnostic(0, 0).cut(1).u8(25), "diagnostic event bound"},
      {"kind 10, an event cut short", diagnostic(0, 2).cut(1), "truncated frame"},
      {"kind 11", legacy(2, 11).u64(1).repeat(2, 64), "round trip"},
      {"kind 16", legacy(2, 16).scope().u64(1).u64(2).repeat(3, 32), "round trip"},
      {"kind 17", legacy(3, 17).u64(1).repeat(2, 64).u64(3).u16(1), "round trip"},
      {"kind 17, capability 0", legacy(3, 17).u64(1).repeat(2, 64).u64(3).u16(0), "recovery capability"},
      {"kind 17, capability 2", legacy(3, 17).u64(1).repeat(2, 64).u64(3).u16(2), "recovery capability"},
      {"kind 19, first = last = 1", retired(5, 3, 1, 1, 1), "round trip"},
      {"kind 19, first 0", retired(5, 3, 0, 1, 1), "retired scope/range"},
      {"kind 19, first after last", retired(5, 3, 5, 4, 1), "retired scope/range"},
      {"kind 19, C 0", retired(5, 3, 1, 2, 0), "retired scope/range"},
      {"kind 19, A equal to scope word 2", retired(3, 3, 1, 2, 1), "retired scope/range"},
      {"kind 19, B not scope word 2", retired(5, 4, 1, 2, 1), "retired scope/range"},
  };
  for (const Case& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
  // The head takes 7 bytes, the fixed part 8 + 1 + 40 + 1 = 50, and two events of 88 + 30 = 118
  // bytes make 236.
  EXPECT_EQ(Bytes(diagnostic(0, 2)).size(), 7u + 50u + 236u);
}

// 25 is one more than the 24 events accepted above, and the encoder must refuse it with the same
// text as the decoder.
TEST(LegacyKinds, EncoderRefusesTooManyEvents) {
  LegacyKind10 body;
  body.events.resize(25);
  const auto frame = encode_legacy_frame(RealmMessage{body});
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().text(), "diagnostic event bound");
}

}  // namespace
}  // namespace kq::protocol
