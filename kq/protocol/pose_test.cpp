/*
 * Checks the pose codec by building frames field by field, decoding them and comparing the outcome
 * with an expected phrase, either "round trip" or the text of the decoding error. Ground poses are
 * tested inside legacy frames, off-ground poses alone with their tail. The bit helpers compose
 * facing words without pack_posture, so a mistake made alike in packing and unpacking can still
 * show up. Two more tests cover a recorded frame and what the encoder writes for invalid poses.
 */
#include "kq/protocol/pose.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// Repeated here because the constant in pose.cpp sits in an unnamed namespace.
constexpr std::uint32_t kOffGround = 1u << 30;
constexpr std::int32_t kLowest32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kHighest32 = std::numeric_limits<std::int32_t>::max();

// The form with bits 27 and 28 clear. None of these helpers mask their arguments, so a case can
// also build values that the decoder must refuse.
std::uint32_t plain(std::uint32_t airborne, std::uint32_t low) { return airborne << 19 | low << 25; }
std::uint32_t rolling(std::uint32_t v, std::uint32_t w) { return v << 19 | w << 25 | 1u << 27; }
// For offers 0 to 2. Low, at bits 25 and 26, is not a parameter; a case that needs it adds the
// bits itself, as in `| 2u << 25`.
std::uint32_t small_offer(std::uint32_t offer, std::uint32_t variant, std::uint32_t flag) {
  return 1u << 28 | offer << 19 | variant << 22 | flag << 24;
}
// For offers 3 and up, where the value fills bits 22 to 27 and leaves no room for a variant, flag
// or low.
std::uint32_t large_offer(std::uint32_t offer, std::uint32_t value) {
  return 1u << 28 | offer << 19 | value << 22;
}

// The leading fields get distinct small numbers, so two of them swapped in the codec would not go
// unnoticed. The second axis stays 0, which makes `axis` alone decide whether a running pose has a
// movement axis.
Wire pose(Wire w, std::uint32_t facing, std::uint16_t axis = 0, std::uint8_t movement = 1) {
  return w.u64(1).u64(2).u32(3).u32(4).u32(5).u32(facing).u16(axis).u16(0).u8(movement);
}

// `heading` is the raw wire value, not the decoded one: 0 means absent and 1 means a heading of 0.
struct Tail {
  std::int32_t a = 0;
  std::uint8_t b = 0, c = 0;
  std::uint16_t d = 0;
  std::int32_t e = 0;
  std::int16_t f = 0, g = 0;
  std::uint32_t heading = 0;
};

// The signed fields are cast to unsigned of the same width, which keeps their two's complement
// bits: an `a` of -500 goes out as 0xFFFFFE0C.
Wire off_ground(std::uint32_t facing, Tail t = {}, std::uint8_t movement = 1) {
  return pose(Wire(), facing, 0, movement)
      .u32(static_cast<std::uint32_t>(t.a)).u8(t.b).u8(t.c).u16(t.d)
      .u32(static_cast<std::uint32_t>(t.e)).u16(static_cast<std::uint16_t>(t.f))
      .u16(static_cast<std::uint16_t>(t.g)).u32(t.heading);
}

std::string off_ground_phrase(const Bytes& bytes) {
  // decode_off_ground_pose consumes pose and tail together, so the encoding side has to call both
  // encoders, in this order, to produce the same bytes.
  return codec_round_trip(bytes, decode_off_ground_pose, [](Bytes& out, const Pose& p) {
    encode_pose(out, p, true);
    encode_off_ground_tail(out, p);
  });
}

// Legacy kind 4 carries a ground pose behind a scope.
Wire kind4(std::uint32_t facing, std::uint16_t axis = 0, std::uint8_t movement = 1) {
  // The fields after the pose make the frame complete, so a refusal comes from the pose and not
  // from a short frame.
  return pose(Wire(frame_head(1, 4)).scope(), facing, axis, movement).u64(1).u32(2).u16(3).u64(4);
}

TEST(Pose, GroundPosesInLegacyFrames) {
  // Limits are tested in pairs, the last accepted value next to the first refused one. Some cases
  // pin the order of checks: the frame that ends after its facing word shows that the word is
  // judged before the axes are read, and the airborne running pose without an axis must report the
  // missing axis first.
  const FrameCase cases[] = {
      {"heading 359999", kind4(359999), "round trip"},
      {"heading 360000", kind4(360000), "pose facing word"},
      {"airborne 51", kind4(plain(51, 0)), "round trip"},
      {"airborne 52", kind4(plain(52, 0)), "pose facing word"},
      {"low 2", kind4(plain(0, 2)), "round trip"},
      {"low 3", kind4(plain(0, 3)), "pose facing word"},
      {"airborne and low", kind4(plain(1, 1)), "pose facing word"},
      {"rolling 40", kind4(rolling(40, 3)), "round trip"},
      {"rolling 41", kind4(rolling(41, 0)), "pose facing word"},
      {"rolling form with 0", kind4(1u << 27), "pose facing word"},
      {"off-ground bit", kind4(kOffGround), "pose facing word"},
      {"offer bit", kind4(small_offer(1, 0, 0)), "pose facing word"},
      {"bit 29", kind4(1u << 29), "pose facing word"},
      {"bit 31", kind4(1u << 31), "pose facing word"},
      {"invalid word, frame ends after it", Wire(frame_head(1, 4)).scope().u64(1).u64(2).u32(3).u32(4).u32(5).u32(360000),
       "pose facing word"},
      {"movement 255", kind4(0, 0, 255), "round trip"},
      {"movement 254", kind4(0, 0, 254), "movement control encoding"},
      {"running on an axis", kind4(0, 7, 7), "round trip"},
      {"running without an axis, airborne", kind4(plain(3, 0), 0, 7), "running pose has no movement axis"},
      {"running airborne", kind4(plain(3, 0), 7, 7), "running pose is airborne"},
      {"running low", kind4(plain(0, 1), 7, 7), "running pose is low or rolling"},
      {"running rolling", kind4(rolling(1, 0), 7, 7), "running pose is low or rolling"},
      {"kind 2", pose(Wire(frame_head(1, 2)).scope().words(1, 7).repeat(5, 32), 1000).u64(9),
       "round trip"},
      {"kind 2 off the ground", pose(Wire(frame_head(1, 2)).scope().words(1, 7).repeat(5, 32), kOffGround).u64(9),
       "pose facing word"},
  };
  // EXPECT_EQ lets the remaining cases run after a mismatch, and the name tells which one failed.
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

TEST(Pose, OffGroundPoses) {
  // For offer 2 the step k is (5200 - a) / 200 and must be 1 to 52: 5000 gives 1, 0 gives 26 and
  // -5200 gives 52. Refused are 5200 (k 0), -5400 (k 53) and 5100, whose distance of 100 is no
  // whole step. For offer 4, tail c 62 yields 31, and values 31 and 63 both pass because they
  // agree modulo 32. The wire flag of offer 1 must be set for a quiet tail and clear for a leaning
  // one.
  const FrameCase cases[] = {
      {"off the ground, quiet tail", off_ground(kOffGround | 90000), "round trip"},
      {"tail heading 360000", off_ground(0, {.heading = 360000}), "round trip"},
      {"tail heading 360001", off_ground(0, {.heading = 360001}), "off-ground tail spare"},
      {"offer off the ground", off_ground(kOffGround | small_offer(1, 0, 1)), "pose offer off the ground"},
      {"offer 1, quiet, flag set", off_ground(small_offer(1, 0, 1)), "round trip"},
      {"offer 1, quiet, flag clear", off_ground(small_offer(1, 0, 0)), "off-ground pose"},
      {"offer 1 leaning, flag clear", off_ground(small_offer(1, 0, 0), {.a = -500, .b = 59, .f = 4000}),
       "round trip"},
      {"offer 1 tilted too far", off_ground(small_offer(1, 0, 0), {.a = -500, .f = 4001}), "off-ground pose"},
      {"offer 2 at 5000", off_ground(small_offer(2, 0, 0), {.a = 5000, .b = 0}), "round trip"},
      {"offer 2 at 4800", off_ground(small_offer(2, 0, 0), {.a = 4800, .b = 40}), "round trip"},
      {"offer 2 at 0", off_ground(small_offer(2, 0, 0), {.a = 0, .b = 40}), "round trip"},
      {"offer 2 at 4800 with 0", off_ground(small_offer(2, 0, 0), {.a = 4800, .b = 0}), "off-ground pose"},
      {"offer 2 at 5100", off_ground(small_offer(2, 0, 0), {.a = 5100, .b = 0}), "off-ground pose"},
      {"offer 2 at -5200", off_ground(small_offer(2, 0, 0), {.a = -5200, .b = 0}), "round trip"},
      {"offer 2 at -5400", off_ground(small_offer(2, 0, 0), {.a = -5400, .b = 0}), "off-ground pose"},
      {"offer 2 at 5200", off_ground(small_offer(2, 0, 0), {.a = 5200, .b = 0}), "off-ground pose"},
      // The extremes of tail a: the distance from 5200 does not fit in 32 bits at the low end.
      {"offer 2 at the lowest tail a", off_ground(small_offer(2, 0, 0), {.a = kLowest32}),
       "off-ground pose"},
      {"offer 2 at the highest tail a", off_ground(small_offer(2, 0, 0), {.a = kHighest32}),
       "off-ground pose"},
      {"offer 1 at the lowest tail a", off_ground(small_offer(1, 0, 0), {.a = kLowest32}),
       "off-ground pose"},
      {"offer 5 at the highest tail a", off_ground(large_offer(5, 9), {.a = kHighest32, .b = 1}),
       "off-ground pose"},
      {"offer 1 at the lowest tilt", off_ground(small_offer(1, 0, 0), {.a = -500, .f = -32768}),
       "off-ground pose"},
      {"offer 3 at the lowest tail e", off_ground(large_offer(3, 4), {.d = 1, .e = kLowest32}),
       "off-ground pose"},
      {"offer 3, tail c 26", off_ground(large_offer(3, 62), {.c = 26, .d = 1}), "round trip"},
      {"offer 3, tail c 26, value 61", off_ground(large_offer(3, 61), {.c = 26, .d = 1}), "off-ground pose"},
      {"offer 3, tail c 0, value 4", off_ground(large_offer(3, 4), {.d = 1}), "round trip"},
      {"offer 4, tail c 62, value 31", off_ground(large_offer(4, 31), {.c = 62, .d = 1}), "round trip"},
      {"offer 4, tail c 62, value 63", off_ground(large_offer(4, 63), {.c = 62, .d = 1}), "round trip"},
      {"offer 4, tail c 62, value 30", off_ground(large_offer(4, 30), {.c = 62, .d = 1}), "off-ground pose"},
      {"offer 5", off_ground(large_offer(5, 9), {.a = -60000, .b = 1}), "round trip"},
      {"offer 6", off_ground(large_offer(6, 1), {.d = 3}), "round trip"},
      {"offer 7", off_ground(large_offer(7, 0)), "pose facing word"},
      {"offer 0 with a variant", off_ground(small_offer(0, 2, 0) | 2u << 25), "round trip"},
      {"offer 0 without a variant", off_ground(small_offer(0, 0, 0)), "pose facing word"},
      {"ground pose with a tail", off_ground(0, {.e = 1}), "off-ground pose"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(off_ground_phrase(c.frame), c.phrase) << c.name;
}

Bytes recorded_frame(const std::filesystem::path& relative) {
  // CTest names the source tree; a compiler cache may have made __FILE__ relative.
  const char* source = std::getenv("KQ_SOURCE_DIR");
  // Without the variable the folder comes from __FILE__, which, when relative, only resolves from
  // a matching working directory.
  const std::filesystem::path folder = source != nullptr
                                           ? std::filesystem::path(source) / "kq/protocol"
                                           : std::filesystem::path(__FILE__).parent_path();
  // Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that
  // cannot be opened yields an empty result, not an error.
  std::ifstream in(folder / relative, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A workday baseline whose pose has offer 2 and the lowest 32-bit tail a, as a fuzzer
// found it (the frame fuzzer's seeds hold the same bytes): refused, with no overflow on the way.
TEST(Pose, RecordedFrameWithTheLowestTailA) {
  const Bytes frame = recorded_frame("fixtures/frame-pose-overflow.bin");
  // ASSERT stops the test here when the fixture is absent or cut short; otherwise the phrase below
  // would fail for a misleading reason.
  ASSERT_EQ(frame.size(), 152u);
  EXPECT_EQ(phrase_of(frame), "off-ground pose");
}

TEST(Pose, EncoderWritesInvalidPosesAsRefusedPatterns) {
  Pose pose;
  // The first heading out of range; the rest of the pose is valid, so the heading alone causes the
  // refusal.
  pose.heading = 360000;
  Bytes out;
  encode_pose(out, pose, false);
  // The facing word follows two 8-byte and three 4-byte fields, so it starts at byte 2 * 8 + 3 * 4
  // = 28.
  EXPECT_EQ(Bytes(out.begin() + 28, out.begin() + 32), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  WireCursor cursor{out, 0};
  EXPECT_EQ(decode_ground_pose(cursor).error().text(), "pose facing word");

  // Both axes stay 0, which a running pose may not have. Its facing word is valid, so the movement
  // byte is what marks the pose as invalid.
  Pose running;
  running.movement = {.moving = true, .running = true};
  // encode_pose appends, so the bytes of the first pose have to go.
  out.clear();
  encode_pose(out, running, false);
  // The movement byte is the last one of a ground pose, as no tail follows.
  EXPECT_EQ(out.back(), kInvalidMovementByte);
}

}  // namespace
}  // namespace kq::protocol
