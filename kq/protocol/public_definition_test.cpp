/*
 * Builds frames byte by byte and compares the codec's answer to each with an expected phrase,
 * either "round trip" or the text of the refusal. One helper lays down a definition body, which
 * the actor frames repeat after a count byte and the kind 12 frames carry alone behind their own
 * head. The second test leaves frames aside and calls the heading encoder and decoder directly.
 */
#include "kq/protocol/public_definition.h"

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

constexpr std::uint32_t kOffGround = 1u << 30;

// Words 1 to 6 as given, values, heading, word 7 and number.
Wire& definition(Wire& w, std::array<std::uint64_t, 6> words, std::uint32_t heading = 1000,
                 std::uint16_t number = 0xFFFF) {
  // Appends 74 bytes to the caller's own frame: six u64, four u32, one u64 and one u16.
  for (std::uint64_t word : words) w.u64(word);
  return w.u32(1).u32(2).u32(3).u32(heading).u64(0).u16(number);
}

// Actor words 10, 20, 30, 40; a fitting definition has word 2 = 10 and word 6 = 40.
Wire actor(std::initializer_list<std::array<std::uint64_t, 6>> definitions) {
  // The count is taken from the list, so it agrees with the bodies; the row with count 3 and no
  // bodies has to spell out its frame by hand.
  Wire w = v8(30).u64(10).u64(20).u64(30).u64(40).u8(definitions.size());
  for (const auto& words : definitions) definition(w, words);
  return w;
}

Wire kind12(std::uint32_t heading, std::uint16_t number = 0xFFFF) {
  Wire w(frame_head(2, 12));
  return definition(w, {0, 0, 0, 0, 0, 0}, heading, number);
}

TEST(PublicDefinition, Frames) {
  // The number passes at 255 and fails at 256, yet the default 0xFFFF passes as well.
  const Case cases[] = {
      {"actor without definitions", actor({}), "round trip"},
      {"actor with two", actor({{1, 10, 1, 1, 0, 40}, {2, 10, 1, 1, 9, 40}}), "round trip"},
      {"actor with equal word 1", actor({{1, 10, 1, 1, 0, 40}, {1, 10, 1, 1, 0, 40}}),
       "public actor scope/order"},
      {"definition word 2 not actor word 1", actor({{1, 11, 1, 1, 0, 40}}), "public actor scope/order"},
      {"definition word 6 not actor word 4", actor({{1, 10, 1, 1, 0, 41}}), "public actor scope/order"},
      {"definition word 3 zero", actor({{1, 10, 0, 1, 0, 40}}), "public actor scope/order"},
      {"actor count 3", v8(30).u64(10).u64(20).u64(30).u64(40).u8(3), "public scope/count"},
      {"actor word 0", v8(30).u64(10).u64(0).u64(30).u64(40).u8(0), "public scope/count"},
      {"kind 12", kind12(359999, 255), "round trip"},
      {"kind 12, number 256", kind12(0, 256), "public definition"},
      {"kind 12, heading 360000", kind12(360000), "public heading"},
      {"kind 12, off the ground", kind12(kOffGround | 5), "round trip"},
      {"kind 12, off the ground and low", kind12(kOffGround | 1u << 25), "public heading"},
      {"kind 12, offer 1 with its flag", kind12(1u << 28 | 1u << 19 | 1u << 24), "round trip"},
      {"kind 12, offer 1 off the ground", kind12(kOffGround | 1u << 28 | 1u << 19), "public heading"},
  };
  for (const Case& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

TEST(PublicDefinition, InvalidHeadingIsWrittenAsARefusedWord) {
  Bytes out;
  PublicHeading heading;
  heading.heading = 360000;
  encode_public_heading(out, heading);
  // The encoder call hands back no error here; the all-ones word is what makes the decoder refuse.
  EXPECT_EQ(out, (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  WireCursor cursor{out, 0};
  EXPECT_EQ(decode_public_heading(cursor).error().text(), "public heading");
}

}  // namespace
}  // namespace kq::protocol
