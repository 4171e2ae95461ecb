/*
 * Runs hand-built version-8 frames of the short household messages through round_trip and compares
 * the resulting phrase. Two helpers supply frames that are valid except for the field under test,
 * so a refusal can be traced to that field. The final test goes the other way, from a message to
 * its tag.
 */
#include "kq/protocol/household_state.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

struct Case {
  const char* name;
  Bytes frame;
  // Either "round trip" or the refusal text the frame must produce.
  const char* phrase;
};

// The pending words are 1, 2, 3 and 4, all different, so swapped fields would not go unnoticed in
// a field-by-field comparison. Passing 0 for word_4 breaks the nonzero rule while the rest stays
// valid.
Wire pending(std::uint8_t tag, std::uint64_t unit, std::uint8_t state, std::uint64_t word_4 = 4) {
  return v8(tag).u64(1).u64(unit).u64(2).repeat(0xEE, 32).u8(state).u64(3).u64(word_4);
}

// The two leading proof words are zero throughout, which also shows that they are allowed to be.
Wire retired(std::uint64_t first, std::uint64_t last, std::uint64_t word_3) {
  return v8(29).u64(0).u64(0).u64(first).u64(last).u64(word_3);
}

TEST(HouseholdState, Frames) {
  // The rows sit on both sides of each limit. States 0 and 5 pass for tag 56 and 6 fails; for tag
  // 59 it is 1 and 4 that pass, with 0 and 5 refused. Units 16 and 28 pass, 15 and 29 do not. The
  // presence byte 2 has nothing behind it, which proves that it is judged before the words are
  // read.
  const Case cases[] = {
      {"activity pending", pending(33, 5, 1), "round trip"},
      {"activity pending, state 0", pending(33, 5, 0), "activity pending"},
      {"activity pending, state 2", pending(33, 5, 2), "activity pending"},
      {"activity pending, unit 3", pending(33, 3, 1), "activity pending"},
      {"activity pending, unit 4", pending(33, 4, 1), "activity pending"},
      {"activity pending, unit 15", pending(33, 15, 1), "activity pending"},
      {"activity pending, unit 29", pending(33, 29, 1), "activity pending"},
      {"activity pending, word 4 zero", pending(33, 16, 1, 0), "activity pending"},
      {"collection pending, state 0", pending(56, 16, 0), "round trip"},
      {"collection pending, state 5", pending(56, 28, 5), "round trip"},
      {"collection pending, state 6", pending(56, 28, 6), "collection pending"},
      {"recovery pending, state 1", pending(59, 1, 1), "round trip"},
      {"recovery pending, state 4", pending(59, 2, 4), "round trip"},
      {"recovery pending, state 0", pending(59, 2, 0), "recovery pending"},
      {"recovery pending, state 5", pending(59, 2, 5), "recovery pending"},
      {"pending cut short", pending(59, 2, 1).cut(1), "truncated frame"},
      {"retired proof 1..1", retired(1, 1, 1), "round trip"},
      {"retired proof first 0", retired(0, 1, 1), "retired proof"},
      {"retired proof first above last", retired(3, 2, 1), "retired proof"},
      {"retired proof last all ones", retired(1, ~0ull, 1), "retired proof"},
      {"retired proof word 3 zero", retired(1, 2, 0), "retired proof"},
      {"discriminator", v8(31).u8(0).u64(1).u64(2).u64(3), "round trip"},
      {"discriminator with detail", v8(31).u8(1).u64(1).u64(2).u64(3).u8(9).u64(0).u64(0).u32(7),
       "round trip"},
      {"discriminator presence 2, nothing after", v8(31).u8(2), "diagnostic discriminator"},
      {"discriminator word 2 zero", v8(31).u8(0).u64(1).u64(0).u64(3), "diagnostic scope"},
      {"discriminator without detail, detail bytes", v8(31).u8(0).u64(1).u64(2).u64(3).u8(9),
       "trailing frame bytes"},
      {"three words and an identity", v8(25).u64(0).u64(0).u64(0).repeat(0, 32), "round trip"},
      {"scope and byte 255", v8(27).scope().u8(255), "round trip"},
      {"scope alone", v8(28).scope(3, 0), "round trip"},
      {"scope alone cut short", v8(28).scope().cut(1), "truncated frame"},
  };
  // The case name is streamed into the failure message, since all rows share this one line.
  for (const Case& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

// The pending types have the same fields, so only the static type held in the RealmMessage can
// lead to tag 56. The pending words stay zero here: encoding does not apply the decoder's rules.
TEST(HouseholdState, PendingStatesKeepTheirTags) {
  CollectionPending collection;
  collection.state = 2;
  const auto frame = encode_legacy_frame(RealmMessage{collection});
  ASSERT_TRUE(frame);
  EXPECT_EQ((*frame)[6], 56);
}

}  // namespace
}  // namespace kq::protocol
