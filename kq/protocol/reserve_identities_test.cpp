/*
 * Feeds hand-built bytes to the reserve identity decoders and compares each outcome as text. A
 * helper folds presence, absence, an error and a wrong cursor position into one string, so one
 * expectation covers both the result and the bytes used. Calendar records are also encoded again
 * and matched with their input.
 */
#include "kq/protocol/reserve_identities.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// Fits decoders that yield an optional, because it calls has_value on the result; the consumption
// decoder yields a plain bool and is tested without it. expected_end counts only on success, since
// an error returns first.
template <class Decode>
std::string phrase(const Bytes& bytes, Decode decode, std::uint64_t expected_end) {
  WireCursor cursor{bytes, 0};
  const auto decoded = decode(cursor);
  if (!decoded) return decoded.error().text();
  if (cursor.position != expected_end) return "read " + std::to_string(cursor.position);
  return decoded->has_value() ? "present" : "absent";
}

TEST(ReserveIdentities, ReserveOriginalIdentity) {
  // The extra byte 9 shows that the decoder stops at 16 and leaves later bytes alone.
  EXPECT_EQ(phrase(Wire().u64(0).u64(0).u8(9), decode_reserve_original_identity, 16), "absent");
  EXPECT_EQ(phrase(Wire().u64(3).u64(7), decode_reserve_original_identity, 16), "present");
  EXPECT_EQ(phrase(Wire().u64(0).u64(7), decode_reserve_original_identity, 16), "reserve original identity");
  EXPECT_EQ(phrase(Wire().u64(7).u64(0), decode_reserve_original_identity, 16), "reserve original identity");
  // Eight bytes and then four leave the second word short.
  EXPECT_EQ(phrase(Wire().u64(0).u32(0), decode_reserve_original_identity, 16), "truncated frame");
}

TEST(ReserveIdentities, ConsumptionPresence) {
  for (std::uint8_t byte : {0, 1}) {
    const Bytes bytes{byte};
    WireCursor cursor{bytes, 0};
    EXPECT_EQ(decode_consumption_presence(cursor).value(), byte == 1);
  }
  const Bytes two{2};
  WireCursor cursor{two, 0};
  EXPECT_EQ(decode_consumption_presence(cursor).error().text(), "consumption presence");
}

TEST(ReserveIdentities, CalendarDisclosure) {
  EXPECT_EQ(phrase(Wire().u8(0), decode_calendar_disclosure, 1), "absent");
  EXPECT_EQ(phrase(Wire().u8(1).u64(0).u64(5), decode_calendar_disclosure, 17), "present");
  EXPECT_EQ(phrase(Wire().u8(1).u64(5).u64(0), decode_calendar_disclosure, 17), "calendar disclosure identity");
  EXPECT_EQ(phrase(Wire().u8(2), decode_calendar_disclosure, 1), "calendar disclosure presence");
  for (const Bytes& bytes : {Bytes(Wire().u8(0)), Bytes(Wire().u8(1).u64(0).u64(5))}) {
    WireCursor cursor{bytes, 0};
    Bytes back;
    encode_calendar_disclosure(back, decode_calendar_disclosure(cursor).value());
    EXPECT_EQ(back, bytes);
  }
}

}  // namespace
}  // namespace kq::protocol
