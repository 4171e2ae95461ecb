/*
 * Runs hand-built frames through the decoders and encoders and compares the outcome with one
 * phrase, either "round trip" or the expected error text. Small builders compose the frames in
 * layers: operands, then the life envelope, then an outcome, then the mutation words. They check
 * nothing themselves, so a case can put a bad value in one place and keep the rest valid. The last
 * test starts from structs instead, to reach states that no frame can express.
 */
#include "kq/protocol/recovery_life.h"

#include <limits>

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// The principal's third word is 103.
Wire revival(std::uint8_t mode, std::uint64_t caller1, std::uint64_t caller3 = 0, std::uint16_t temple = 1) {
  // The mode also fills the second and fourth caller words, with 2 and 4 or with zeros. caller1
  // and caller3 are written as given, so mode 0 with a stray third word can be built.
  return Wire().u16(13).u8(0).principal().u8(mode).u64(caller1).u64(mode ? 2 : 0).u64(caller3)
      .u64(mode ? 4 : 0).u16(temple);
}
Wire retrieval(std::uint64_t body_word, std::uint8_t index, std::uint64_t r4 = 4) {
  // The two zeros are retrieval2 and retrieval3, which the rules allow, so the plain "retrieval"
  // case also shows that they pass.
  return Wire().u16(13).u8(1).principal().u64(16).u64(body_word).u8(index).u64(1).u64(0).u64(0)
      .u64(r4).u64(5).u32(6);
}
// Both loan words are zero, which is valid; only the temple varies.
Wire loan(std::uint16_t temple) { return Wire().u16(13).u8(2).principal().u64(0).u64(0).u16(temple); }

// 12 is the envelope marker, distinct from the command kind 13 inside it.
Wire life(std::uint64_t acting, Wire operands) { return Wire().u16(12).u64(acting).raw(operands); }

std::string original_phrase(const Bytes& bytes) {
  return codec_round_trip(bytes, decode_recovery_life_original, encode_recovery_life_original);
}
std::string result_phrase(const Bytes& bytes) {
  return codec_round_trip(bytes, decode_recovery_result, encode_recovery_result);
}

// Several rows fix which error wins when a frame has more than one flaw. A bad verb after a bad
// principal reports the principal, and acting life 0 is reported although the frame ends right
// there.
TEST(RecoveryLife, Originals) {
  const FrameCase cases[] = {
      {"revival without a caller", life(7, revival(0, 0)), "round trip"},
      {"revival with a caller", life(7, revival(1, 9, 3)), "round trip"},
      {"mode 0 with a third caller word", life(7, revival(0, 0, 3)), "recovery revival mode"},
      {"mode 2", life(7, revival(2, 9, 3)), "recovery revival mode"},
      {"caller1 is principal word 3", life(7, revival(1, 103, 3)), "recovery revival caller/temple"},
      {"caller with a zero word", life(7, revival(1, 9, 0)), "recovery revival caller/temple"},
      {"revival temple 2", life(7, revival(0, 0, 0, 2)), "recovery revival caller/temple"},
      {"retrieval", life(7, retrieval(8, 2)), "round trip"},
      {"retrieval index 3", life(7, retrieval(8, 3)), "recovery retrieval identity"},
      {"retrieval, zero retrieval4", life(7, retrieval(8, 1, 0)), "recovery retrieval identity"},
      {"retrieval, zero body word", life(7, retrieval(0, 1)), "body identity"},
      {"loan with zero words", life(7, loan(1)), "round trip"},
      {"loan temple 0", life(7, loan(0)), "recovery loan temple"},
      {"verb 3 with a zero principal word", life(7, Wire().u16(13).u8(3).words(1, 5).u64(0)), "command principal"},
      {"verb 3", life(7, Wire().u16(13).u8(3).principal()), "recovery verb"},
      {"no envelope", revival(0, 0), "recovery life codec"},
      {"acting life 0", Wire().u16(12).u64(0), "recovery acting life"},
      {"inner kind 14", life(7, Wire().u16(14)), "recovery original codec"},
      {"cut", life(7, loan(1)).cut(1), "truncated frame"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(original_phrase(c.frame), c.phrase) << c.name;
  // The envelope takes 10 bytes, kind and verb 3, the principal 48. Revival adds a mode byte, 32
  // bytes of caller words and a 2-byte temple: 61 + 35 = 96, with or without a caller.
  EXPECT_EQ(Bytes(life(7, revival(0, 0))).size(), 96u);
  // 61 + 16 for the body, 1 for the index, 40 for five words and 4 for the last field.
  EXPECT_EQ(Bytes(life(7, retrieval(8, 1))).size(), 122u);
  EXPECT_EQ(Bytes(life(7, loan(1))).size(), 79u);
}

// Stops before the mutation words, which each case adds in its verb's shape. The outcome word
// stays 0, a value the rules accept.
Wire outcome(Wire w, std::uint8_t status, std::uint8_t reason, std::uint64_t value = 5) {
  return w.u8(status).u8(reason).u64(value).u64(0);
}

TEST(RecoveryLife, Results) {
  // The value and the other two mutation words are valid, so acting life, next life and index
  // alone decide the result.
  const auto accepted_revival = [](std::uint64_t acting, std::uint64_t next, std::uint8_t index = 1) {
    return outcome(life(acting, revival(0, 0)), 0, 0).u64(next).u64(1).u64(1).u8(index);
  };
  const auto refused_revival = [](std::uint8_t index) {
    // Reason 18 is the highest accepted, so the plain refusal also covers that limit.
    return outcome(life(7, revival(0, 0)), 1, 18).u64(0).u64(0).u64(0).u8(index);
  };
  // The "reason 19" row has no mutation words, as the reader stops at the reason byte. The two
  // rows with acting life 0 show that a bad temple is reported ahead of it.
  const FrameCase cases[] = {
      {"accepted revival", accepted_revival(7, 8), "round trip"},
      {"accepted revival, wrong next life", accepted_revival(7, 9), "recovery result life advance"},
      {"accepted revival at the last life", accepted_revival(std::numeric_limits<std::uint64_t>::max(), 1),
       "recovery result life advance"},
      {"accepted revival, index 3", accepted_revival(7, 8, 3), "recovery outcome mutation shape"},
      {"refused revival", refused_revival(0), "round trip"},
      {"refused revival with index 1", refused_revival(1), "recovery outcome mutation shape"},
      {"accepted retrieval", outcome(life(7, retrieval(8, 1)), 0, 0).u64(1).u64(2), "round trip"},
      {"refused retrieval with a word", outcome(life(7, retrieval(8, 1)), 1, 2).u64(1).u64(0),
       "recovery outcome mutation shape"},
      {"accepted loan", outcome(life(7, loan(1)), 0, 0).u64(1).u64(2).u64(3), "round trip"},
      {"refused loan", outcome(life(7, loan(1)), 1, 4).u64(0).u64(0).u64(0), "round trip"},
      {"reason 19", outcome(life(7, loan(1)), 1, 19), "recovery reason"},
      {"accepted with a reason", outcome(life(7, loan(1)), 0, 5).u64(1).u64(2).u64(3), "recovery outcome status"},
      {"refused without a reason", outcome(life(7, loan(1)), 1, 0).u64(0).u64(0).u64(0), "recovery outcome status"},
      {"status 2", outcome(life(7, loan(1)), 2, 1).u64(0).u64(0).u64(0), "recovery outcome status"},
      {"value 0", outcome(life(7, loan(1)), 1, 1, 0).u64(0).u64(0).u64(0), "recovery outcome status"},
      {"acting life 0", outcome(life(0, loan(1)), 1, 4).u64(0).u64(0).u64(0), "recovery result life"},
      {"acting life 0, bad body first", outcome(life(0, loan(0)), 1, 4).u64(0).u64(0).u64(0),
       "recovery loan temple"},
      {"no envelope", loan(1), "recovery result codec"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(result_phrase(c.frame), c.phrase) << c.name;
  // An outcome adds 18 bytes before its mutation: 96 + 18 + 25 = 139 for revival, 122 + 18 + 16 =
  // 156 for retrieval and 79 + 18 + 24 = 121 for loan.
  EXPECT_EQ(Bytes(accepted_revival(7, 8)).size(), 139u);
  EXPECT_EQ(Bytes(outcome(life(7, retrieval(8, 1)), 0, 0).u64(1).u64(2)).size(), 156u);
  EXPECT_EQ(Bytes(outcome(life(7, loan(1)), 0, 0).u64(1).u64(2).u64(3)).size(), 121u);
}

TEST(RecoveryLife, EncodersCheckBeforeTheyAppend) {
  RecoveryLifeOriginal o;
  o.acting_life = 0;
  o.original.principal.words = {1, 2, 3, 4, 5, 6};
  o.original.operands = LoanOperands{};
  // One buffer serves all four failing calls, so the final check for emptiness covers each of
  // them.
  Bytes out;
  auto written = encode_recovery_life_original(out, o);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "recovery acting life");
  // Clearing the first fault lets the encoder get as far as the inner life, which the decoder
  // never sets.
  o.acting_life = 3;
  o.original.life = 4;
  written = encode_recovery_life_original(out, o);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "recovery inner principal has an outer life");

  RecoveryResult r;
  r.acting_life = 3;
  r.original.principal.words = {1, 2, 3, 4, 5, 6};
  r.original.operands = RevivalOperands{};
  // Status and reason keep their default 0, so this is an accepted outcome and needs a full
  // revival mutation.
  r.outcome.value = 1;
  // Both words are non-zero, so it fails for being the wrong alternative and not for its values.
  r.outcome.mutation = RetrievalMutation{1, 2};
  written = encode_recovery_result(out, r);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "recovery outcome mutation shape");
  // The shape is now right, but acting life 3 calls for next life 4, not 5.
  r.outcome.mutation = RevivalMutation{5, 1, 1, 1};
  written = encode_recovery_result(out, r);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "recovery result life advance");
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace kq::protocol
