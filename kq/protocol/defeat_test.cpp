/*
 * Pins the defeat wire format from both sides: hand-built byte strings go through decoder and
 * encoder and must yield either "round trip" or the exact refusal text, and hand-built structs
 * must be refused by the encoder. The two builders at the top feed the tables for the plain,
 * original and optional-slot forms. Some frames are cut short on purpose, so the expected text
 * also fixes the order in which the decoder reads and checks. The clock rule works on structs
 * alone and has its own table.
 */
#include "kq/protocol/defeat.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// The attachment byte sits between the two words, so a packed 48-bit value has its low 16 bits
// before that byte and its upper 32 bits after it.
Wire defeat_bytes(std::uint8_t code, std::uint16_t low, std::uint8_t attachment, std::uint32_t high) {
  return Wire().u8(code).u16(low).u8(attachment).u32(high);
}

// Packs pose, plan and delay field of an air code into its two words.
Wire air(std::uint8_t code, std::uint8_t attachment, std::uint64_t pose, std::uint64_t plan,
         std::uint64_t delay_field) {
  // Width of the pose in bits: 9 for code 17, 12 for code 18, 7 for codes 15 and 16. The plan
  // takes the next 12 bits, which leaves the delay 27, 24 or 29 of the 48.
  const int s = code == 17 ? 9 : code == 18 ? 12 : 7;
  // Nothing is masked, so a pose wider than s bits would spill into the plan. For code 18, pose
  // 608 and plan 1 give 0x260 | 0x1000 = 0x1260, the low word of the literal cases below.
  const std::uint64_t m = pose | plan << s | delay_field << (s + 12);
  return defeat_bytes(code, static_cast<std::uint16_t>(m), attachment, static_cast<std::uint32_t>(m >> 16));
}

std::string defeat_phrase(const Bytes& bytes) {
  return codec_round_trip(bytes, decode_defeat, encode_defeat);
}

// A lone byte 20 must fail on the code and not as truncated, which shows that the code is checked
// before more is read; attachment 3 does the same ahead of the high word. A delay field of all
// ones stands for an absent delay, which code 9 and the air codes accept and code 0 refuses. So
// 2^29 - 1 for code 16 is the absent form, while 2^24 - 2 for code 18 is the largest delay its 24
// bits can state.
TEST(Defeat, WireForms) {
  const FrameCase cases[] = {
      {"plain code 0", defeat_bytes(0, 0xABCD, 0, 0), "round trip"},
      {"code 0, delay absent", defeat_bytes(0, 0, 0, 0xFFFFFFFF), "defeat source pose"},
      {"code 0, delay 1", defeat_bytes(0, 0, 0, 1), "defeat source pose"},
      {"code 6, attachment 2", defeat_bytes(6, 0xFFFF, 2, 0), "round trip"},
      {"code 7 detached", defeat_bytes(7, 1, 0, 0), "defeat source pose"},
      {"code 8 attached", defeat_bytes(8, 1, 2, 0), "round trip"},
      {"code 9, anything", defeat_bytes(9, 0xFFFF, 2, 0x12345678), "round trip"},
      {"code 9, delay absent", defeat_bytes(9, 0xFFFF, 0, 0xFFFFFFFF), "round trip"},
      {"code 10, attachment 1", defeat_bytes(10, 5, 1, 0), "round trip"},
      {"code 13, attachment 2", defeat_bytes(13, 5, 2, 0), "defeat source pose"},
      {"code 12, no pose", defeat_bytes(12, 0xFFFF, 1, 0), "defeat source pose"},
      {"code 14, attachment 2", defeat_bytes(14, 0xFFFE, 2, 0), "round trip"},
      {"code 14, attachment 1", defeat_bytes(14, 1, 1, 0), "defeat source pose"},
      {"code 19, pose 608", defeat_bytes(19, 608, 1, 0), "round trip"},
      {"code 19, pose 609", defeat_bytes(19, 609, 1, 0), "defeat source pose"},
      {"code 19 detached", defeat_bytes(19, 0, 0, 0), "defeat source pose"},
      {"code 20 is the last byte", Wire().u8(20), "defeat source code"},
      {"attachment 3 before the high word", Wire().u8(0).u16(0).u8(3), "defeat attachment code"},
      {"attachment 2, high word missing", Wire().u8(0).u16(0).u8(2), "truncated frame"},
      {"code 18, delay absent", defeat_bytes(18, 0x1260, 1, 0xFFFFFF00), "round trip"},
      {"code 18, delay 1", defeat_bytes(18, 0x1260, 1, 0x00000100), "round trip"},
      {"code 18, delay 0", defeat_bytes(18, 0x1260, 1, 0), "defeat air support plan"},
      {"code 18, low pose bits 609", air(18, 1, 609, 1, 5), "defeat air support plan"},
      {"code 18, delay at its bound", air(18, 2, 608, 4095, (1u << 24) - 2), "round trip"},
      {"code 15, pose 99", air(15, 1, 99, 7, 3), "round trip"},
      {"code 15, pose 100", air(15, 1, 100, 7, 3), "defeat air support plan"},
      {"code 16, pose 79", air(16, 2, 79, 7, (1u << 29) - 1), "round trip"},
      {"code 16, pose 80", air(16, 2, 80, 7, 3), "defeat air support plan"},
      {"code 17, pose 0x040", air(17, 1, 0x040, 7, 3), "round trip"},
      {"code 17, pose 0x050", air(17, 1, 0x050, 7, 3), "defeat air support plan"},
      {"code 15, plan 0", air(15, 1, 1, 0, 3), "defeat air support plan"},
      {"code 15 detached", air(15, 0, 1, 1, 3), "defeat air support plan"},
  };
  for (const auto& c : cases) EXPECT_EQ(defeat_phrase(c.frame), c.phrase) << c.name;
}

// A round trip would still pass if decoder and encoder shared the same wrong shift, so the values
// are checked directly. In 0x1260 the low 12 bits are 608 and bit 12 is plan 1; 0x100 in the high
// word is bit 24 of the whole, the lowest delay bit.
TEST(Defeat, PackedFieldsDecodeToTheirValues) {
  const Bytes bytes = defeat_bytes(18, 0x1260, 1, 0x00000100);
  WireCursor cursor{bytes, 0};
  const auto d = decode_defeat(cursor);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->source_pose, 608);
  EXPECT_EQ(d->support_plan, 1);
  EXPECT_EQ(d->support_delay, 1u);
}

TEST(Defeat, EncoderRefusesWhatItsDecoderWould) {
  struct Case {
    const char* name;
    Defeat defeat;
    const char* phrase;
  };
  // Values run in member order: code, attachment, pose, plan, delay. Both all-ones delays, 32 bits
  // for code 9 and 27 bits for code 17, must be refused because the wire would read them back as
  // absent.
  const Case cases[] = {
      {"code 9 with a plan", {9, 0, 0, 5, 0}, "defeat unexpected support plan"},
      {"code 15 without a plan", {15, 1, 1, std::nullopt, std::nullopt}, "defeat air support plan"},
      {"delay all ones", {9, 0, 0, std::nullopt, 0xFFFFFFFF}, "defeat source pose"},
      {"code 20", {20, 0, 0, std::nullopt, 0}, "defeat source code"},
      {"attachment 3", {0, 3, 0, std::nullopt, 0}, "defeat attachment code"},
      {"air delay past its field", {17, 1, 0, 1, (1u << 27) - 1}, "defeat air support plan"},
  };
  for (const auto& c : cases) {
    Bytes out;
    const auto written = encode_defeat(out, c.defeat);
    // Stops the test here if the encoder succeeded, since the next line reads the error.
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(written.error().text(), c.phrase) << c.name;
    // A refusal must leave the output untouched, so the check has to come before the first append.
    EXPECT_TRUE(out.empty()) << c.name;
  }
}

// Wearable byte 2 and equipment 0xFFFF are the absent forms. The attachment decides whether
// equipment 4 is required or forbidden, so the same value passes in one row and fails in another.
// In "bad defeat first" the wearable is wrong too, and the defeat's text must win.
TEST(Defeat, OriginalForm) {
  const auto original = [](Wire d, std::uint8_t wearable, std::uint16_t equipment) {
    return d.u8(wearable).u16(equipment);
  };
  const FrameCase cases[] = {
      {"attached, equipment 4", original(defeat_bytes(10, 1, 1, 0), 2, 4), "round trip"},
      {"attached, equipment absent", original(defeat_bytes(10, 1, 1, 0), 0, 0xFFFF), "defeat original equipment"},
      {"detached, equipment 4", original(defeat_bytes(0, 1, 0, 0), 1, 4), "defeat original equipment"},
      {"detached, equipment absent", original(defeat_bytes(0, 1, 0, 0), 0, 0xFFFF), "round trip"},
      {"detached, equipment 255", original(defeat_bytes(0, 1, 0, 0), 1, 255), "round trip"},
      {"detached, equipment 256", original(defeat_bytes(0, 1, 0, 0), 1, 256), "defeat original equipment"},
      {"wearable byte 3", original(defeat_bytes(0, 1, 0, 0), 3, 0), "defeat original wearable"},
      {"bad defeat first", original(defeat_bytes(0, 1, 0, 1), 3, 0), "defeat source pose"},
      {"equipment cut", original(defeat_bytes(0, 1, 0, 0), 0, 0).cut(1), "truncated frame"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(codec_round_trip(c.frame, decode_defeat_original, encode_defeat_original), c.phrase)
        << c.name;

  // In the struct, absence is an empty optional, so a present wearable of 2 is out of range.
  // Written as byte 2 it would come back absent, hence the refusal.
  Bytes out;
  const auto written = encode_defeat_original(out, {{0, 0, 0, std::nullopt, 0}, 2, 0});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "defeat original equipment");
}

// The value 255 cannot clash with a defeat, whose codes end at 19. All eight bytes count: a first
// byte of 255 with a nonzero last byte is read as a defeat and fails on its code.
TEST(Defeat, OptionalSlot) {
  const FrameCase cases[] = {
      {"absent", Wire().u64(255), "round trip"},
      {"255 with a late byte", Wire().u8(255).repeat(0, 6).u8(1), "defeat source code"},
      {"a defeat", defeat_bytes(9, 3, 1, 7), "round trip"},
      {"a bad defeat", defeat_bytes(0, 3, 1, 7), "defeat source pose"},
      {"seven bytes", Wire().u64(255).cut(1), "truncated frame"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(codec_round_trip(c.frame, decode_optional_defeat, encode_optional_defeat), c.phrase)
        << c.name;
}

// With delay 10 and clock 100, stamp 90 leaves exactly 10 and passes, while 91 leaves 9 and fails.
// The rows without a delay test the stamp's own range; stamp 101 must be caught there, as the
// unsigned 100 - 101 would wrap to a huge value.
TEST(Defeat, SupportClock) {
  const Defeat delayed{9, 0, 0, std::nullopt, 10};
  const Defeat no_delay{9, 0, 0, std::nullopt, std::nullopt};
  struct Case {
    const char* name;
    Defeat defeat;
    std::uint64_t stamp, clock;
    bool accepted;
  };
  const Case cases[] = {
      {"delay exactly passed", delayed, 90, 100, true},
      {"delay not passed", delayed, 91, 100, false},
      {"stamp 0", no_delay, 0, 100, false},
      {"stamp past the clock", no_delay, 101, 100, false},
      {"stamp at the clock", no_delay, 100, 100, true},
  };
  for (const auto& c : cases) {
    const auto checked = check_defeat_support_clock(c.defeat, c.stamp, c.clock);
    EXPECT_EQ(checked.has_value(), c.accepted) << c.name;
    if (!checked) {
      EXPECT_EQ(checked.error().text(), "defeat support clock") << c.name;
    }
  }
}

}  // namespace
}  // namespace kq::protocol
