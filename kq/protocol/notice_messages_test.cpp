/*
 * Wire frames and in-memory records are driven through the notice codecs and the arrival checks,
 * and each result is compared by its phrase. Commands and terminals call their codecs directly,
 * while views and deeds travel as whole frames with tags 62 and 63. The builders start from
 * acceptable values, so a case changes few fields and its phrase shows which rule answered first.
 * That makes the phrases a record of check order as well as of the rules.
 */
#include "kq/protocol/notice_messages.h"

#include <gtest/gtest.h>

#include "kq/protocol/household_frame.h"
#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// Principal words 101 to 106.
Wire original(Wire w = Wire().u16(12).u64(7), std::uint16_t version = 1, std::uint8_t notice = 0x33) {
  // The identity is one chosen byte and 31 zeros, so passing 0 for notice gives the all-zero
  // identity. An empty Wire for w drops the life prefix.
  return w.u16(14).principal(101).u16(version).u8(notice).repeat(0, 31);
}

// The provenance goes out as given; an empty initializer gives five zeros, the form a refusal
// needs.
Wire terminal(std::uint8_t outcome, std::uint8_t reason, std::uint64_t first_word,
              std::uint64_t second_word, std::array<std::uint64_t, 5> provenance) {
  Wire w = original().u8(outcome).u8(reason).u64(first_word).u64(second_word);
  for (std::uint64_t word : provenance) w.u64(word);
  return w;
}

TEST(NoticeMessages, Commands) {
  const FrameCase originals[] = {
      {"with its life", original(), "round trip"},
      {"without a life", original(Wire()), "notice original identity/life"},
      {"identity version 2", original(Wire().u16(12).u64(7), 2), "notice original identity/life"},
      {"notice all zero", original(Wire().u16(12).u64(7), 1, 0), "notice original identity/life"},
      {"kind 15", Wire().u16(12).u64(7).u16(15), "notice codec"},
      {"cut short", original().cut(1), "truncated frame"},
  };
  for (const FrameCase& c : originals)
    EXPECT_EQ(codec_round_trip(c.frame, decode_notice_original, encode_notice_original), c.phrase)
        << c.name;

  // The original's principal is 101 to 106, so a first acceptance has to carry 102, 103, 106 and
  // then the terminal's 50 and 60. Outcome 10 is paired with reason 2, which fits a refusal, so
  // only the upper bound on the outcome can reject it. Reason 6 ends its frame and still gets the
  // reason phrase, not the truncation one.
  const FrameCase terminals[] = {
      {"first acceptance repeats its own words", terminal(0, 0, 50, 60, {102, 103, 106, 50, 60}),
       "round trip"},
      {"first acceptance with a changed word", terminal(0, 0, 50, 60, {102, 103, 105, 50, 60}),
       "notice accepted provenance"},
      {"first acceptance with word 5 changed", terminal(0, 0, 50, 60, {102, 103, 106, 50, 59}),
       "notice accepted provenance"},
      {"later acceptance at the bounds", terminal(0, 1, 50, 60, {1, 2, 3, 50, 60}), "round trip"},
      {"later acceptance past first word", terminal(0, 1, 50, 60, {1, 2, 3, 51, 60}),
       "notice first exceeds terminal"},
      {"acceptance with provenance word 2 zero", terminal(0, 1, 50, 60, {1, 0, 3, 4, 0}),
       "notice first provenance"},
      {"refusal", terminal(3, 2, 1, 0, {}), "round trip"},
      {"refusal with progress", terminal(3, 5, 1, 0, {0, 0, 0, 0, 1}),
       "notice refusal discloses progress"},
      {"outcome 0 with reason 2", terminal(0, 2, 1, 0, {}), "notice terminal status"},
      {"outcome 1 with reason 1", terminal(1, 1, 1, 0, {1, 1, 1, 1, 0}), "notice terminal status"},
      {"outcome 10", terminal(10, 2, 1, 0, {}), "notice terminal status"},
      {"first word 0", terminal(3, 2, 0, 0, {}), "notice terminal status"},
      {"reason 6, frame ends there", original().u8(1).u8(6), "notice reason"},
  };
  for (const FrameCase& c : terminals)
    EXPECT_EQ(codec_round_trip(c.frame, decode_notice_terminal, encode_notice_terminal), c.phrase)
        << c.name;
}

TEST(NoticeMessages, EncodersRefuseUncheckedRecords) {
  Bytes out;
  // A default record lacks its life and has a zero principal, and the encoder answers with its
  // fixed phrase, not the check's.
  EXPECT_EQ(encode_notice_original(out, NoticeOriginal{}).error().text(),
            "validated notice original");
  EXPECT_EQ(encode_notice_terminal(out, NoticeTerminal{}).error().text(),
            "validated notice terminal");
  EXPECT_TRUE(out.empty());
}

// The scope is eleven words, 1 to 11, and 9 is the inspection word.
Wire view(Wire w, std::uint8_t purpose, std::uint16_t code = 5) {
  return w.u16(code).scope().u64(9).u8(purpose).u16(1).u8(0xAB).repeat(0, 31);
}

// The defaults describe a valid deed with an automatic arrival, and a case overrides only what it
// tests. Cases use designated initializers, which must follow declaration order, so moving a field
// can stop them from compiling.
struct Deed {
  std::uint8_t purpose = 2;
  std::uint64_t first_word = 100, second_word = 100;
  std::uint64_t household = 2;  // scope word 2 of 1 to 11
  bool with_original = true;
  std::array<std::uint64_t, 5> original_words{1, 2, 3, 50, 60};
  std::uint8_t guard = 3;
  int arrival = 5;  // -1: absent
  std::uint64_t word_a = 2, word_f = 51, word_g = 60;
  std::uint8_t identity_a = 0xAA;
  std::uint8_t purse = 1;
};

// Writes disclosure 0 and therefore a full body. The original's identity starts with 0xAA, which
// identity_a matches by default; the view's own 0xAB takes no part in that comparison.
Wire deed(const Deed& d) {
  Wire w = view(v8(63), d.purpose).u64(d.first_word).u64(d.second_word).u8(0).u64(d.household);
  w.u8(d.with_original);
  if (d.with_original) {
    for (std::uint64_t word : d.original_words) w.u64(word);
    w.u8(0xAA).repeat(0, 31);
  }
  // An arrival of -1 leaves a presence byte of 0 and no status.
  w.u8(d.guard).u8(d.arrival >= 0);
  if (d.arrival >= 0) {
    w.u8(d.arrival);
    // Only status 5 carries a provenance: seven words and two identities of 32 bytes.
    if (d.arrival == 5)
      w.u64(d.word_a).u64(1).u64(1).u64(1).u64(1).u64(d.word_f).u64(d.word_g).u8(d.identity_a)
          .repeat(0, 31).u8(0xBB).repeat(0, 31);
  }
  return w.u8(d.purse);
}

TEST(NoticeMessages, ViewAndDeedFrames) {
  // Cases that change the guard or arrival along with the field under test do so to get past
  // earlier rules. For the original past the second word, guard 2 and arrival 0 remove the
  // automatic arrival, whose word_g of 60 would otherwise be weighed against the lowered 59 first.
  // The zero original word 1 is refused while the original itself is being decoded, before the
  // deed's checks.
  const FrameCase cases[] = {
      {"view", view(v8(62), 1), "round trip"},
      {"view code 4", view(v8(62), 1, 4), "notice view codec"},
      {"view purpose 3, cut after it", v8(62).u16(5).scope().u64(9).u8(3), "notice query purpose"},
      {"view inspection word 0", v8(62).u16(5).scope().u64(0).u8(0).u16(1).u8(1).repeat(0, 31),
       "notice inspection identity"},
      {"view notice all zero", v8(62).u16(5).scope().u64(9).u8(0).u16(1).repeat(0, 32),
       "notice inspection identity"},
      {"deed without disclosure", view(v8(63), 0).u64(0).u64(0).u8(2), "round trip"},
      {"deed disclosure 4 on purpose 2", view(v8(63), 2).u64(0).u64(0).u8(4), "round trip"},
      {"deed disclosure 4 on purpose 1", view(v8(63), 1).u64(0).u64(0).u8(4),
       "notice disclosure shape"},
      {"deed disclosure 5", view(v8(63), 2).u64(0).u64(0).u8(5), "notice disclosure shape"},
      {"automatic arrival after the notice", deed({}), "round trip"},
      {"no original, guard 1, arrival 1", deed({.with_original = false, .guard = 1, .arrival = 1}),
       "round trip"},
      {"no guard on purpose 1", deed({.purpose = 1, .with_original = false, .guard = 0, .arrival = 0}),
       "round trip"},
      {"arrival 0 with an original", deed({.guard = 2, .arrival = 0}), "round trip"},
      {"guard 2 with arrival 4", deed({.guard = 2, .arrival = 4}), "round trip"},
      {"household not scope word 2", deed({.household = 3}), "notice disclosed household"},
      {"first word 0", deed({.first_word = 0}), "notice disclosed household"},
      {"guard 0 on purpose 2", deed({.guard = 0, .arrival = 2}), "guard disclosed entry"},
      {"guard 1 on purpose 1", deed({.purpose = 1, .guard = 1}), "guard disclosed entry"},
      {"guard 1 with an original", deed({.guard = 1}), "guard disclosed entry"},
      {"guard 2 without one", deed({.with_original = false, .guard = 2, .arrival = -1}),
       "guard disclosed entry"},
      {"automatic arrival without a notice", deed({.with_original = false, .guard = 1}),
       "arrival without notice prerequisite"},
      {"automatic arrival of another notice", deed({.identity_a = 0xAC}),
       "arrival prerequisite provenance"},
      {"automatic arrival not after the notice", deed({.word_f = 50}),
       "arrival prerequisite provenance"},
      {"automatic arrival before word 5", deed({.word_g = 59}), "arrival prerequisite provenance"},
      {"automatic arrival of another household", deed({.word_a = 3}), "arrival facts provenance"},
      {"automatic arrival past the first word", deed({.first_word = 100, .word_f = 101}),
       "arrival facts provenance"},
      {"arrival 1 with an original", deed({.guard = 2, .arrival = 1}), "arrival prerequisite status"},
      {"guard 3 with arrival 4", deed({.arrival = 4}), "guard progression branch"},
      {"guard 2 with arrival 5", deed({.guard = 2}), "guard progression branch"},
      {"original past the second word", deed({.second_word = 59, .guard = 2, .arrival = 0}),
       "notice disclosed provenance"},
      {"original word 1 zero", deed({.original_words = {0, 2, 3, 50, 60}}), "notice first provenance"},
      {"arrival status 6", deed({.guard = 2, .arrival = 6}), "arrival status"},
      {"guard 4", deed({.guard = 4}), "guard entry"},
      {"purse 3", deed({.purse = 3}), "starting purse status"},
      {"deed and one more byte", deed({}).u8(0), "trailing frame bytes"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
  // The body is 2 for the code, 88 for the scope, 8 for the inspection word, 1 for the purpose and
  // 34 for the identity, 133 in all; the other 7 bytes are framing.
  EXPECT_EQ(Bytes(view(v8(62), 1)).size(), 7u + 133u);
}

// Both frames stop at the bad presence byte, so the phrases show that a 2 is refused before
// anything after it is read. The second one passes an absent original and guard 1 to get to the
// arrival's byte.
TEST(NoticeMessages, DeedPresenceBytes) {
  Wire original_presence_2 = view(v8(63), 2).u64(1).u64(1).u8(0).u64(2).u8(2);
  Wire arrival_presence_2 = view(v8(63), 2).u64(1).u64(1).u8(0).u64(2).u8(0).u8(1).u8(2);
  EXPECT_EQ(phrase_of(original_presence_2), "notice deed presence");
  EXPECT_EQ(phrase_of(arrival_presence_2), "arrival facts presence");
}

TEST(NoticeMessages, RefusedDeedIsAFrameRefusal) {
  // The default deed has a zero scope, so the inspection check refuses it; the frame encoder puts
  // the tag in front of that text.
  NoticeDeed deed;
  const auto frame = encode_frame(RealmMessage{deed});
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().text(), "tag 63: notice inspection identity");
}

TEST(ArrivalFacts, Checks) {
  // In order: household 2, four words of 1, word_f 10 and word_g 0.
  AutomaticArrivalProvenance p{2, 1, 1, 1, 1, 10, 0, {}, {}};
  // One non-zero byte, first or last, is enough for an identity to count as set.
  p.identity_a[0] = p.identity_b[31] = 1;
  // The word_f of 10 may equal the limit of 10; the next line lowers the limit to 9 and is
  // refused.
  EXPECT_TRUE(check_arrival_facts({5, p}, 2, 10, 0));
  EXPECT_EQ(check_arrival_facts({5, p}, 2, 9, 0).error().text(), "arrival facts provenance");
  EXPECT_EQ(check_arrival_facts({5, p}, 3, 10, 0).error().text(), "arrival facts provenance");
  // Provenance and status 5 need each other: 5 without one and 3 with one are both shape errors.
  EXPECT_EQ(check_arrival_facts({5, std::nullopt}, 2, 10, 0).error().text(), "arrival facts shape");
  EXPECT_EQ(check_arrival_facts({3, p}, 2, 10, 0).error().text(), "arrival facts shape");
  // With no provenance there is nothing to compare, so a zero household and zero limits pass.
  EXPECT_TRUE(check_arrival_facts({3, std::nullopt}, 0, 0, 0));
  AutomaticArrivalProvenance no_c = p;
  no_c.word_c = 0;
  Bytes out;
  // The encoder runs the provenance check itself, and the empty buffer below shows that it does so
  // before appending.
  EXPECT_EQ(encode_automatic_arrival_provenance(out, no_c).error().text(),
            "automatic arrival provenance");
  AutomaticArrivalProvenance no_b = p;
  no_b.identity_b = {};
  EXPECT_EQ(check_arrival_facts({5, no_b}, 2, 10, 0).error().text(), "automatic arrival provenance");
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace kq::protocol
