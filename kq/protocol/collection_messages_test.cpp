/*
 * Pins which collection originals, terminals and claims their codecs accept, and the text of each
 * refusal. Small builders write frames field by field with Wire, and the tables pass them to
 * codec_round_trip, which yields "round trip" or the refusal text. A terminal is a whole
 * collection record followed by its results, so terminal() extends collection(). The size checks
 * measure the built frames, not encoder output.
 */
#include "kq/protocol/collection_messages.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

constexpr std::uint64_t kUnit32 = std::uint64_t{1} << 32;

// With `life`, a u16 of 12 and one word go before the kind, which adds 10 bytes. The last word is
// a parameter so that a zero can be tried there.
Wire collection(std::uint64_t unit, bool life = false, std::uint64_t c3 = 3) {
  Wire w = life ? Wire().u16(12).u64(4) : Wire();
  return w.u16(7).principal().u64(unit).u64(1).u64(2).u64(c3);
}

// The carried record uses unit 9, a valid one, so a refusal comes from the results. The word after
// `value` is fixed at 0 and no case varies it.
Wire terminal(std::uint8_t outcome, std::uint64_t value, std::uint64_t r2, std::uint64_t r3,
              std::uint64_t r4, std::uint32_t count) {
  return collection(9).u8(outcome).u64(value).u64(0).u64(r2).u64(r3).u64(r4).u32(count);
}

TEST(CollectionMessages, Originals) {
  // The "kind 8" frame ends after its kind yet expects the codec refusal, so the kind must be
  // tested before anything behind it is read.
  const FrameCase cases[] = {
      {"unit 3", collection(3), "round trip"},
      {"unit 15 with a life", collection(15, true), "round trip"},
      {"unit 2^32", collection(kUnit32), "round trip"},
      {"unit 5", collection(5), "collection operands"},
      {"unit 2", collection(2), "collection operands"},
      {"unit 16", collection(16), "collection operands"},
      {"unit 0", collection(0), "collection operands"},
      {"zero collection word", collection(3, false, 0), "collection operands"},
      {"kind 8", Wire().u16(8), "collection codec"},
      {"cut", collection(3).cut(1), "truncated frame"},
  };
  for (const FrameCase& c : cases)
    EXPECT_EQ(codec_round_trip(c.frame, decode_collection_original, encode_collection_original), c.phrase)
        << c.name;
  // 82 bytes are 2 for the kind, 48 for the principal and 4 words of 8.
  EXPECT_EQ(Bytes(collection(3)).size(), 82u);
  EXPECT_EQ(Bytes(collection(3, true)).size(), 92u);
}

TEST(CollectionMessages, Terminals) {
  // Outcome 0 needs a count and a non-zero r2, while a refusal may leave both at zero but must not
  // set r4. Outcomes end at 10, and `value` must be non-zero even in a refusal.
  const FrameCase cases[] = {
      {"accepted", terminal(0, 1, 2, 3, 4, 5), "round trip"},
      {"accepted without a count", terminal(0, 1, 2, 3, 4, 0), "collection outcome"},
      {"accepted, result2 0", terminal(0, 1, 0, 3, 4, 5), "collection outcome"},
      {"refused, result4 set", terminal(4, 1, 2, 3, 4, 0), "collection outcome"},
      {"refused", terminal(4, 1, 2, 3, 0, 0), "round trip"},
      {"refused, all zero", terminal(10, 1, 0, 0, 0, 0), "round trip"},
      {"outcome 11", terminal(11, 1, 0, 0, 0, 0), "collection outcome"},
      {"value 0", terminal(2, 0, 0, 0, 0, 0), "collection outcome"},
      {"count cut", terminal(2, 1, 0, 0, 0, 0).cut(1), "truncated frame"},
  };
  for (const FrameCase& c : cases)
    EXPECT_EQ(codec_round_trip(c.frame, decode_collection_terminal, encode_collection_terminal), c.phrase)
        << c.name;
  // The results add 45 bytes: 1 for the outcome, 5 words of 8 and 4 for the count.
  EXPECT_EQ(Bytes(terminal(0, 1, 2, 3, 4, 5)).size(), 82u + 45u);
}

TEST(CollectionMessages, Claims) {
  // Builds a present claim with claim words 1 and 2. A definition is not part of it, so cases that
  // need one append a u16.
  const auto claim = [](std::uint64_t unit, std::uint8_t kind, std::uint32_t count) {
    return Wire().u8(1).u64(unit).u64(1).u64(2).u8(kind).u32(count);
  };
  // A definition follows only kind 0 on 2^32: kind 1 there round-trips without one, and so does
  // kind 0 on unit 7. The zero claim word is spelled out because the lambda fixes both words.
  const FrameCase cases[] = {
      {"absent", Wire().u8(0), "round trip"},
      {"presence 2", Wire().u8(2), "claim presence"},
      {"kind 0, count 1", claim(7, 0, 1), "round trip"},
      {"kind 0, count 2", claim(7, 0, 2), "claim facts"},
      {"kind 3, count 1", claim(7, 3, 1), "claim facts"},
      {"kind 4, count 0", claim(7, 4, 0), "round trip"},
      {"kind 5", claim(7, 5, 0), "claim facts"},
      {"unit 5", claim(5, 1, 0), "claim facts"},
      {"kind 2 on unit 9", claim(9, 2, 0), "round trip"},
      {"kind 2 on 2^32", claim(kUnit32, 2, 0), "claim facts"},
      {"definition 255", claim(kUnit32, 0, 1).u16(255), "round trip"},
      {"definition 256", claim(kUnit32, 0, 1).u16(256), "claim good definition"},
      {"definition missing", claim(kUnit32, 0, 1), "truncated frame"},
      {"kind 1 on 2^32 has no definition", claim(kUnit32, 1, 0), "round trip"},
      {"zero claim word", Wire().u8(1).u64(7).u64(0).u64(2).u8(1).u32(0), "claim facts"},
  };
  for (const FrameCase& c : cases)
    EXPECT_EQ(codec_round_trip(c.frame, decode_claim, encode_claim), c.phrase) << c.name;
  EXPECT_EQ(Bytes(claim(7, 0, 1)).size(), 30u);

  // A claim on 2^32 of kind 0 without its definition is written so that it is refused.
  Bytes out;
  // The refusal must be about the definition's value. Had the encoder left the field out, decoding
  // would end in "truncated frame", like the "definition missing" row.
  encode_claim(out, Claim{kUnit32, 1, 2, 0, 1, std::nullopt});
  WireCursor cursor{out, 0};
  const auto decoded = decode_claim(cursor);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().text(), "claim good definition");
}

}  // namespace
}  // namespace kq::protocol
