/*
 * Checks the household codecs through whole frames. Each test fills a table with frames that are
 * valid or altered to break a rule, passes them to round_trip, and compares the phrase it returns:
 * "round trip" on success, otherwise the text of the refusal. Because the exact text is compared,
 * the tables also pin the order in which rules are applied. Encoder refusals that no decoded frame
 * can reach are tested apart, by encoding a hand-built message.
 */
#include "kq/protocol/household_welcomes.h"

#include <gtest/gtest.h>

#include "kq/protocol/household_frame.h"
#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

// The word index counts from 0, and every other field keeps its default, so a refusal can be
// traced to that one word.
BaselineFields with_scope_word(int word, std::uint64_t value) {
  BaselineFields f;
  f.scope[word] = value;
  return f;
}

TEST(HouseholdWelcomes, Baselines) {
  BaselineFields tail_max;
  tail_max.tail_word_1 = kAllOnes;
  BaselineFields tail_3_apart;
  // Not zero, so it passes the zero test and is refused only because it differs from scope word 1.
  tail_3_apart.tail_word_3 = 3;
  BaselineFields no_head;
  no_head.head_word_1 = 0;
  BaselineFields tail_heading;  // a tail on a baseline at rest
  tail_heading.tail_heading = 1;
  // Breaks the kernel and the scope rule at once; the kernel text is expected, which fixes the
  // order inside check_household_baseline.
  BaselineFields both_broken = tail_heading;
  both_broken.tail_word_2 = 0;
  BaselineFields granted = tail_heading;  // the second grant flag allows it
  granted.grant = 2;
  BaselineFields airborne_granted;
  airborne_granted.grant = 2;
  // Sets bits 19 and 20, or 1,572,864. The kernel still refuses this with grant 2, so that flag
  // does not lift the whole kernel rule.
  airborne_granted.facing = 3u << 19;
  // This value and the state byte below are refused while the tail is being read, before any
  // baseline check runs, and so have texts of their own.
  BaselineFields bad_grant;
  bad_grant.grant = 4;
  BaselineFields bad_state;
  bad_state.state_byte_1 = 4;
  // Both words may be zero in a baseline on its own; they matter only when a welcome compares them
  // with its scope.
  BaselineFields open_words;
  open_words.scope[0] = 0;
  open_words.scope[4] = 0;
  // The last two cases change the frame's length, not a value, so their texts do not come from a
  // baseline rule.
  const FrameCase cases[] = {
      {"valid", household_baseline(v8(22)), "round trip"},
      {"scope words 0 and 4 zero", household_baseline(v8(22), open_words), "round trip"},
      {"tail word 1 all ones", household_baseline(v8(22), tail_max), "household baseline scope"},
      {"tail word 3 not scope word 1", household_baseline(v8(22), tail_3_apart), "household baseline scope"},
      {"head word 1 zero", household_baseline(v8(22), no_head), "household baseline scope"},
      {"scope word 10 zero", household_baseline(v8(22), with_scope_word(10, 0)), "household baseline scope"},
      {"scope word 3 zero", household_baseline(v8(22), with_scope_word(3, 0)), "household baseline scope"},
      {"kernel not at rest", household_baseline(v8(22), tail_heading), "household baseline kernel"},
      {"kernel first", household_baseline(v8(22), both_broken), "household baseline kernel"},
      {"second grant flag", household_baseline(v8(22), granted), "round trip"},
      {"second grant flag, airborne", household_baseline(v8(22), airborne_granted), "household baseline kernel"},
      {"grant byte 4", household_baseline(v8(22), bad_grant), "grant boolean"},
      {"order state byte 4", household_baseline(v8(22), bad_state), "order state"},
      {"cut", household_baseline(v8(22)).cut(1), "truncated frame"},
      {"trailing byte", household_baseline(v8(22)).u8(0), "trailing frame bytes"},
  };
  // EXPECT_EQ lets the remaining cases run after a mismatch, and the case name tells which one
  // failed.
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

// The second word goes before the selector on the wire, though it is the last parameter here so
// that it can default. The identities get different fill bytes, so a decoder and encoder that
// disagree on their order would not round trip.
Wire admission(std::uint64_t first, std::uint16_t selector, std::uint64_t second = 2) {
  return v8(20).u64(first).repeat(1, 32).repeat(2, 32).u64(second).u16(selector);
}

TEST(HouseholdWelcomes, Admissions) {
  const FrameCase cases[] = {
      {"selector 1", admission(1, 1), "round trip"},
      {"selector 2", admission(1, 2), "round trip"},
      {"selector 3", admission(1, 3), "round trip"},
      {"selector 4", admission(1, 4), "round trip"},
      {"selector 5", admission(1, 5), "round trip"},
      {"selector 0", admission(1, 0), "household admission"},
      {"selector 6", admission(1, 6), "household admission"},
      {"first 0", admission(0, 1), "household admission"},
      {"second 0", admission(1, 1, 0), "household admission"},
      {"selector cut", admission(1, 1).cut(1), "truncated frame"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
  // The numbers fall in uneven steps as the selector rises (39, 34, 27, 22, 21), so they are
  // listed and not computed.
  const struct {
    std::uint16_t selector;
    int variant;
  } variants[] = {{1, 39}, {2, 34}, {3, 27}, {4, 22}, {5, 21}};
  for (const auto& v : variants) {
    const Bytes frame = admission(1, v.selector);
    const auto decoded = decode_frame(frame);
    // Must stop the test here, since the next line dereferences the result.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(variant_number(*decoded), v.variant) << v.selector;
  }
}

// The count is passed apart from the members so that it can be made wrong, and the second member
// can be replaced to clash with the first.
Wire welcome(std::array<std::uint64_t, 7> words, int count,
             BaselineFields second = welcome_second_member()) {
  return two_member_welcome(21, words, count, second, household_baseline);
}

TEST(HouseholdWelcomes, Welcomes) {
  // Welcome word 4 has to equal one member's scope word 2, here 3 for the first and 13 for the
  // second. So 13 is accepted, while 4 below matches neither.
  std::array<std::uint64_t, 7> names_second = kWelcomeWords;
  names_second[4] = 13;
  std::array<std::uint64_t, 7> names_neither = kWelcomeWords;
  names_neither[4] = 4;
  // Word 1 is not compared with any member, so a zero gets past the scope rule and is caught by
  // the membership rule.
  std::array<std::uint64_t, 7> word_1_zero = kWelcomeWords;
  word_1_zero[1] = 0;
  std::array<std::uint64_t, 7> other_household = kWelcomeWords;
  other_household[0] = 6;
  // Takes over the first member's value for word 9; same_word_2 does likewise for word 2. Either
  // clash alone is enough for a refusal.
  BaselineFields same_word_9 = welcome_second_member();
  same_word_9.scope[9] = 10;
  BaselineFields same_word_2 = welcome_second_member();
  same_word_2.scope[2] = 3;
  BaselineFields broken_member = welcome_second_member();
  broken_member.tail_word_2 = 0;
  const FrameCase cases[] = {
      {"valid", welcome(kWelcomeWords, 2), "round trip"},
      {"word 4 names the second member", welcome(names_second, 2), "round trip"},
      {"count 1", welcome(kWelcomeWords, 1), "household welcome count"},
      {"count 3", welcome(kWelcomeWords, 3), "household welcome count"},
      {"members share word 9", welcome(kWelcomeWords, 2, same_word_9), "household welcome scopes"},
      {"members share word 2", welcome(kWelcomeWords, 2, same_word_2), "household welcome scopes"},
      {"welcome word 0 not the members' word 4", welcome(other_household, 2), "household welcome scopes"},
      {"a member's own rule first", welcome(kWelcomeWords, 2, broken_member), "household baseline scope"},
      {"word 4 names neither member", welcome(names_neither, 2), "welcome original membership"},
      {"welcome word 1 zero", welcome(word_1_zero, 2), "welcome original membership"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;

  // A default welcome has no members. The decoder refuses any count but 2, so this encoder refusal
  // cannot be reached through round_trip. The tag prefix is added around the body encoder's own
  // text.
  const auto refused = encode_frame(RealmMessage{HouseholdWelcome{}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "tag 21: household welcome count");
}

// A negative count means the real number of items. Any other value is written as given, so
// interest(1, 2, {}, 3) announces three items and carries none.
Wire interest(std::uint64_t first, std::uint64_t second, std::initializer_list<std::uint64_t> items,
              int count = -1) {
  Wire w = v8(38).u64(first).u64(second).u8(count < 0 ? items.size() : count);
  for (std::uint64_t item : items) w.u64(item);
  return w;
}

TEST(HouseholdWelcomes, Interests) {
  // The last two cases differ in where they stop: 3 is over the bound and refused at once, while 2
  // is allowed and the read then runs out of bytes.
  const FrameCase cases[] = {
      {"no items", interest(1, 1, {}), "round trip"},
      {"[1]", interest(1, 2, {1}), "round trip"},
      {"[2]", interest(1, 2, {2}), "round trip"},
      {"[1, 2]", interest(1, 2, {1, 2}), "round trip"},
      {"[2, 1]", interest(1, 2, {2, 1}), "interest scope"},
      {"[1, 1]", interest(1, 2, {1, 1}), "interest scope"},
      {"[3]", interest(1, 2, {3}), "interest scope"},
      {"first 0", interest(0, 2, {}), "interest scope"},
      {"count 3, no items follow", interest(1, 2, {}, 3), "interest count"},
      {"count 2, one item", interest(1, 2, {1}, 2), "truncated frame"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;

  // Three items also break the item rules, but the encoder tests only the count, so that is the
  // text expected.
  const auto refused = encode_frame(RealmMessage{Interest{1, 1, {1, 2, 2}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "tag 38: interest count");
}

}  // namespace
}  // namespace kq::protocol
