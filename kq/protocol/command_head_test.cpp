#include "kq/protocol/command_head.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

Bytes envelope(std::uint64_t life) {
  Bytes out;
  put(out, 12, 2);
  put(out, life, 8);
  return out;
}

TEST(CommandHead, Peeks) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* phrase;  // of peek_command_head; "" when it returns `kind`
    int kind;
    std::uint64_t consumed;  // by decode_physical_life_envelope
  };
  const Case cases[] = {
      {"no envelope", {2, 0}, "", 2, 0},
      {"envelope then kind 2", concat(envelope(7), {2, 0}), "", 2, 10},
      {"zero life", concat(envelope(0), {2, 0}), "physical life envelope", 0, 0},
      {"envelope then control", concat(envelope(7), {3, 0}), "physical life envelope", 0, 0},
      {"envelope then marker", concat(envelope(7), {12, 0}), "physical life envelope", 0, 0},
      {"envelope then one byte", concat(envelope(7), {2}), "command codec", 0, 0},
      {"life of five bytes", {12, 0, 7, 0, 0, 0, 0}, "truncated frame", 0, 0},
      {"one byte", {2}, "command codec", 0, 0},
      {"nothing", {}, "command codec", 0, 0},
  };
  for (const Case& c : cases) {
    WireCursor cursor{c.bytes, 0};
    const auto kind = peek_command_head(cursor);
    EXPECT_EQ(cursor.position, 0u) << c.name;
    const auto envelope = decode_physical_life_envelope(cursor);
    if (*c.phrase == 0) {
      ASSERT_TRUE(kind) << c.name << ": " << kind.error().text();
      EXPECT_EQ(*kind, c.kind) << c.name;
      ASSERT_TRUE(envelope) << c.name;
      EXPECT_EQ(cursor.position, c.consumed) << c.name;
    } else {
      EXPECT_EQ(kind.error().text(), c.phrase) << c.name;
      EXPECT_EQ(envelope.error().text(), c.phrase) << c.name;
      EXPECT_EQ(cursor.position, 0u) << c.name;
    }
  }
}

TEST(CommandHead, PrincipalZeroWordIsTestedAfterAllSixAreRead) {
  Bytes words;
  for (int k = 0; k < 6; ++k) put(words, k == 3 ? 0 : k + 1, 8);
  WireCursor cursor{words, 0};
  EXPECT_EQ(decode_command_principal(cursor).error().text(), "command principal");

  Bytes short_zero(40, 0);
  WireCursor short_cursor{short_zero, 0};
  EXPECT_EQ(decode_command_principal(short_cursor).error().text(), "truncated frame");

  Bytes out;
  encode_command_principal(out, CommandPrincipal{{1, 2, 3, 4, 5, 6}});
  ASSERT_EQ(out.size(), 48u);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(out[8 * k], k + 1);
}

}  // namespace
}  // namespace kq::protocol
