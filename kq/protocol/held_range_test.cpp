/*
 * Checks held range messages at three levels: the movement control byte alone, whole frames, and
 * the choice of tag. The frame cases are built by appending fields to a Wire, and round_trip
 * reduces each one to a phrase that is compared with the expected outcome. The last test starts
 * from a HeldMessage instead and looks at the encoded bytes.
 */
#include "kq/protocol/held_range.h"

#include <gtest/gtest.h>

#include "kq/protocol/household_frame.h"
#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

struct Case {
  const char* name;
  Bytes frame;
  // "round trip" for a frame that must survive, otherwise the text of the expected refusal.
  const char* phrase;
};

TEST(HeldRange, MovementControlBytes) {
  const auto b255 = decode_movement_control(255);
  ASSERT_TRUE(b255);
  EXPECT_EQ(*b255, (MovementControl{.sign = -1}));
  const auto b214 = decode_movement_control(214);
  ASSERT_TRUE(b214);
  EXPECT_EQ(*b214, (MovementControl{1, true, true, true, 2, true, true}));
  for (int byte : {215, 230, 254})
    EXPECT_EQ(decode_movement_control(static_cast<std::uint8_t>(byte)).error().text(),
              "movement control encoding")
        << byte;
  // Bytes that do not decode are skipped. The rest must encode back to themselves, so no two
  // accepted bytes can share one MovementControl.
  for (int byte = 0; byte < 256; ++byte) {
    const auto movement = decode_movement_control(static_cast<std::uint8_t>(byte));
    if (movement) {
      EXPECT_EQ(encode_movement_control(*movement), byte);
    }
  }
  // The encoder answers a movement it has no byte for with a sentinel.
  EXPECT_EQ(encode_movement_control({.sign = 2}), kInvalidMovementByte);
  EXPECT_EQ(encode_movement_control({.running = true}), kInvalidMovementByte);
  EXPECT_EQ(encode_movement_control({.option_b = 3}), kInvalidMovementByte);
}

// Scope words 1 to 11, so scope words 2, 5 and 6 (from 0) are 3, 6 and 7.
Wire held(Wire w, std::uint64_t h0, std::uint16_t offset_0, std::uint16_t offset_1,
          std::uint8_t movement) {
  // Held words 1 and 2 stay at 6 and 7, so h0 alone decides whether the held words agree with the
  // scope. Offsets travel as u16: -1000 is written as 64536, and 0x8000 reads back as -32768.
  return w.u64(h0).u64(6).u64(7).u64(99).u16(offset_0).u16(offset_1).u8(movement);
}

TEST(HeldRange, Frames) {
  const Case cases[] = {
      {"tag 26", held(v8(26).scope(), 3, static_cast<std::uint16_t>(-1000), 1000, 255), "round trip"},
      {"tag 64", held(v8(64).scope(), 3, 0, 0, 1).u32(0xDEADBEEF), "round trip"},
      {"tag 64 with its word cut short", held(v8(64).scope(), 4, 0, 0, 1).u16(0), "truncated frame"},
      {"held word 0 not scope word 2", held(v8(26).scope(), 4, 0, 0, 1), "Held unit scope"},
      {"offset 1001", held(v8(26).scope(), 3, 1001, 0, 1), "held range"},
      {"offset -32768", held(v8(26).scope(), 3, 0, 0x8000, 1), "held range"},
      {"running", held(v8(26).scope(), 3, 0, 0, 6), "held range"},
      {"movement byte 254", held(v8(26).scope(), 3, 0, 0, 254), "movement control encoding"},
      {"tag 26 and four more bytes", held(v8(26).scope(), 3, 0, 0, 1).u32(0), "trailing frame bytes"},
      {"legacy kind 3", held(Wire(frame_head(1, 3)), 1, 5, 5, 0), "round trip"},
      {"legacy kind 3, running", held(Wire(frame_head(1, 3)), 1, 5, 5, 6), "held range"},
  };
  for (const Case& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

TEST(HeldRange, ExtraWordChoosesTheTag) {
  HeldMessage message;
  message.scope.words = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  message.held.held_0 = 3;
  message.held.held_1 = 6;
  message.held.held_2 = 7;
  const auto plain = encode_frame(RealmMessage{message});
  ASSERT_TRUE(plain);
  EXPECT_EQ((*plain)[6], 26);
  message.held_extra = 5;
  const auto extra = encode_frame(RealmMessage{message});
  ASSERT_TRUE(extra);
  // Index 6 is the tag, behind four letters and a u16 version.
  EXPECT_EQ((*extra)[6], 64);
  EXPECT_EQ(extra->size(), plain->size() + 4);
}

}  // namespace
}  // namespace kq::protocol
