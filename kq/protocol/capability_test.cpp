/*
 * Checks capability frames under tags 51 and 52 by round trip, and the decoder's refusal of any
 * other tag by a direct call. The builder common makes the part both tags share, and voice appends
 * what tag 52 adds.
 */
#include "kq/protocol/capability.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// Schema, id with one non-zero byte at `id_byte`, word, two blocks.
Wire common(std::uint8_t tag, std::uint16_t schema = 3, int id_byte = 15, std::uint64_t word = 9) {
  Wire w = v8(tag).u16(schema);
  for (int i = 0; i < 16; ++i) w.u8(i == id_byte ? 0x5A : 0);
  return w.u64(word).repeat(0x11, 32).repeat(0, 32);
}

Wire voice(Wire w, std::uint16_t version, std::uint8_t namespace_byte, std::uint16_t admission = 1) {
  return w.u16(version).repeat(0, 31).u8(namespace_byte).u16(admission);
}

TEST(Capability, Frames) {
  // Version 0 goes with a zero namespace and version 2 with a non-zero one. The pair 0 and 0 must
  // still come back as tag 52, so the decoded record keeps a voice part even then.
  const FrameCase cases[] = {
      {"tag 51", common(51), "round trip"},
      {"tag 51, id byte 0", common(51, 3, 0), "round trip"},
      {"tag 52 without voice", voice(common(52), 0, 0), "round trip"},
      {"tag 52 with voice", voice(common(52), 2, 7), "round trip"},
      {"schema 2", common(51, 2), "capability schema"},
      {"schema 4", common(51, 4), "capability schema"},
      {"schema 3 then nothing", v8(51).u16(3), "truncated frame"},
      {"id all zero", common(51, 3, -1), "capability identity"},
      {"word zero", common(51, 3, 1, 0), "capability identity"},
      {"id zero and cut short", common(51, 3, -1).cut(1), "truncated frame"},
      {"version 0 with a namespace", voice(common(52), 0, 1), "capability voice version/namespace"},
      {"version 2 without one", voice(common(52), 2, 0), "capability voice version/namespace"},
      {"version 1", voice(common(52), 1, 1), "capability voice version/namespace"},
      {"version 3", voice(common(52), 3, 1), "capability voice version/namespace"},
      {"admission 0", voice(common(52), 2, 1, 0), "capability admission version"},
      {"admission 2", voice(common(52), 2, 1, 2), "capability admission version"},
      {"tag 51 with voice fields", voice(common(51), 2, 1), "trailing frame bytes"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
  // 91 is the tag plus 2 + 16 + 8 + 32 + 32 bytes. Tag 52 adds 2 + 32 + 2, which gives 127.
  EXPECT_EQ(Bytes(common(51)).size(), 6u + 91u);
  EXPECT_EQ(Bytes(voice(common(52), 0, 0)).size(), 6u + 127u);
}

TEST(Capability, DirectionOutsideTheTwoTags) {
  const Bytes body = common(51);
  // Position 7 skips the 6 leading bytes and the tag, where the body starts.
  WireCursor cursor{body, 7};
  EXPECT_EQ(decode_capability(50, cursor).error().text(), "capability direction");
}

}  // namespace
}  // namespace kq::protocol
