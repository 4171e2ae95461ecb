/*
 * Builds social frames byte by byte and checks the phrase each one yields, from a full round trip
 * to a named refusal. Small helpers assemble the common layouts, so a table row states just the
 * values that matter to it. A second test hands the encoder values too large for the wire, which
 * no decoded frame could produce.
 */
#include "kq/protocol/social.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

Wire social(std::uint8_t kind) { return v8(65).u8(1).u8(kind); }
// A key is 32 bytes: the given first byte and 31 zeros. Keys made this way differ whenever their
// first bytes do, and a first byte of 0 gives the all-zero key that the decoder refuses.
Wire& key(Wire& w, std::uint8_t first) { return w.u8(first).repeat(0, 31); }
// Appends to the frame it is given and returns the same frame, so calls can be nested and chained.
// It takes a non-const reference, so the frame has to be a named variable or another helper's
// result.
Wire& text(Wire& w, std::string_view t) {
  w.u16(t.size());
  for (char c : t) w.u8(static_cast<std::uint8_t>(c));
  return w;
}
Wire& member(Wire& w, std::uint8_t k, std::string_view name = "ann") {
  return text(key(w, k), name);
}

Wire channel_text(std::uint8_t channel, std::uint64_t unit, std::string_view t) {
  Wire w = social(3).u64(4).u8(channel).u64(unit);
  return text(w, t);
}

// Every member gets the name "ann" and flag 1, so the rows vary only the keys and their number.
// The party's own key is separate, which lets a row leave it out of the list.
Wire party(std::uint8_t own_key, std::initializer_list<std::uint8_t> keys) {
  Wire w = social(16);
  key(w, own_key).u8(keys.size());
  for (std::uint8_t k : keys) member(w, k).u8(1);
  return w;
}

// word_b stays at 2 because zero would fail the scope check and hide the rule a row is after.
Wire member_number(bool flag, std::uint64_t word_a, std::uint8_t number) {
  Wire w = social(17).u64(word_a).u64(2).u8(flag);
  return member(w, 9).u8(number);
}

// Both leading words are zero, which the scope check accepts for this kind, so the channel, the
// unit and the line decide the outcome.
Wire member_line(std::uint8_t channel, std::uint64_t unit, std::string_view line) {
  Wire w = social(18).u64(0).u64(0).u8(channel).u64(unit);
  return text(member(w, 9), line);
}

TEST(Social, Frames) {
  // All 641 declared bytes are present, so only the 640-byte bound can refuse this frame.
  Wire long_declared = social(3).u64(4).u8(0).u64(0).u16(641).repeat('a', 641);
  // Five bytes are declared and one follows; the length is within the bound but past the end of
  // the frame.
  Wire past_frame = social(3).u64(4).u8(0).u64(0).u16(5).u8('a');
  // 0xC3 opens a two-byte UTF-8 sequence, and 0x28 cannot continue it.
  Wire bad_utf8 = social(3).u64(4).u8(0).u64(0).u16(2).u8(0xC3).u8(0x28);
  // The frame ends right after the key, so getting the key phrase and not a truncation shows that
  // the key is judged before the count is read.
  Wire zero_key_then_cut = social(16).repeat(0, 32);
  // Each row holds a label, a frame and the expected phrase. In the row for a zero member key,
  // cut(1) drops the count byte of an empty party so that a count of 2 can take its place. Rows
  // meant to fail on their first member stop there, though they declare two.
  const FrameCase cases[] = {
      {"presence of unit 5", social(0).u64(1).u64(5), "round trip"},
      {"presence of unit 28", social(0).u64(1).u64(28), "round trip"},
      {"presence of unit 3", social(0).u64(1).u64(3), "social message scope"},
      {"presence of unit 15", social(0).u64(1).u64(15), "social message scope"},
      {"presence of unit 29", social(0).u64(1).u64(29), "social message scope"},
      {"presence of unit 0", social(0).u64(1).u64(0), "social message scope"},
      {"presence word 0", social(0).u64(0).u64(1), "social message scope"},
      {"pair", social(1).u64(1).u64(2).u8(1), "round trip"},
      {"pair flag 2", social(1).u64(1).u64(2).u8(2), "social flag"},
      {"pair word b 0", social(1).u64(1).u64(0).u8(0), "social message scope"},
      {"word", social(2).u64(3), "round trip"},
      {"word 0", social(2).u64(0), "social message scope"},
      {"empty text on channel 0", channel_text(0, 0, ""), "round trip"},
      {"text on channel 1 to unit 2", channel_text(1, 2, " hi "), "round trip"},
      {"text on channel 0 to unit 2", channel_text(0, 2, "hi"), "social message scope"},
      {"channel 2", channel_text(2, 0, "hi"), "social channel"},
      {"declared length 641", long_declared, "social text bound"},
      {"length past the frame", past_frame, "social text bound"},
      {"not UTF-8", bad_utf8, "social text encoding"},
      {"control character", channel_text(0, 0, "a\x07"), "social text bound"},
      {"empty party", party(1, {}), "round trip"},
      {"party of two", party(2, {1, 2}), "round trip"},
      {"party of four", party(4, {1, 2, 3, 4}), "round trip"},
      {"party of one", party(1, {1}), "social message scope"},
      {"party with a key twice", party(1, {1, 1}), "social message scope"},
      {"party without its own key", party(9, {1, 2, 3}), "social message scope"},
      {"party count 5", social(16).u8(1).repeat(0, 31).u8(5), "social party count"},
      {"party key zero", zero_key_then_cut, "social key"},
      {"member key zero", [] { Wire w = party(1, {}); w.cut(1).u8(2); return text(w.repeat(0, 32), "ann"); }(),
       "social key"},
      {"member name with a space", [] { Wire w = social(16); key(w, 1).u8(2); member(w, 1, "ann "); return w; }(),
       "social name bound"},
      {"member name of 129 bytes", [] { Wire w = social(16); key(w, 1).u8(2); member(w, 1, std::string(129, 'a')); return w; }(),
       "social text bound"},
      {"member number", member_number(false, 0, 60), "round trip"},
      {"member number flagged with word a", member_number(true, 7, 1), "round trip"},
      {"member number 0", member_number(false, 0, 0), "social message scope"},
      {"member number 61", member_number(false, 0, 61), "social message scope"},
      {"member number with word a unflagged", member_number(false, 7, 1), "social message scope"},
      {"member line", member_line(1, 16, "hello there"), "round trip"},
      {"member line on channel 0 to unit 1", member_line(0, 1, "hi"), "social message scope"},
      {"member line with a trailing space", member_line(0, 0, "hi "), "social line bound"},
      {"refusal reason 12", social(19).u64(0).u64(0).u8(12), "round trip"},
      {"refusal reason 0", social(19).u64(0).u64(0).u8(0), "social refusal reason"},
      {"refusal reason 13", social(19).u64(0).u64(0).u8(13), "social refusal reason"},
      {"schema 2", v8(65).u8(2).u8(0), "social schema"},
      {"kind 4", social(4), "social message kind"},
      {"kind 20", social(20), "social message kind"},
      {"word and one more byte", social(2).u64(3).u8(0), "trailing frame bytes"},
      {"word cut short", social(2).u64(3).cut(1), "truncated frame"},
  };
  // The label is printed on failure, as the phrase alone would not tell which row broke.
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

// The sizes are chosen to pass the decoder's limits: five members against four, and 70000 bytes
// against 640. The second is also more than a 16-bit length can hold. Only the errors are
// compared, so it does not matter that both calls append to the same out.
TEST(Social, EncoderRefusesWhatWouldWrap) {
  SocialParty five;
  five.members.resize(5);
  Bytes out;
  EXPECT_EQ(encode_social(out, SocialMessage{five}).error().text(), "social party count");
  SocialChannelText huge;
  huge.text.assign(70000, 'a');
  EXPECT_EQ(encode_social(out, SocialMessage{huge}).error().text(), "social text bound");
}

}  // namespace
}  // namespace kq::protocol
