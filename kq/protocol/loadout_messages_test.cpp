/*
 * Hand-built loadout frames run through decoder and encoder, and each case states the phrase it
 * expects: a round trip or a refusal text. The builders write fields in wire order, so a case can
 * spoil one value while the rest of the frame stays acceptable. The last test fills records in
 * memory instead, because a frame the decoder refuses never reaches the encoder's own check.
 */
#include "kq/protocol/loadout_messages.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// With life set, the kind is preceded by 12 and the life 5, ten bytes in all. The 77 lands in
// word_b.
Wire original(std::uint8_t mode, std::uint8_t slot, std::uint64_t word_a, std::uint8_t kind,
              std::uint16_t value, std::uint64_t word_c = 0, bool life = false) {
  Wire w = life ? Wire().u16(12).u64(5) : Wire();
  return w.u16(15).principal().u8(mode).u8(slot).u64(word_a).u8(kind).u16(value).u64(77).u64(word_c);
}

// Wraps a mode 2 original that passes on its own, so a refusal comes from the outcome or the words
// after it. The second, fourth and fifth words stay 0, also in the frame with outcome 0 that round
// trips.
Wire terminal(std::uint8_t outcome, std::uint64_t first, std::uint64_t third) {
  return original(2, 1, 0, 2, 9).u8(outcome).u64(first).u64(0).u64(third).u64(0).u64(0);
}

// The 31 is words[0] and word2 is words[1]. The kind4 and value4 pair fills the last entry, so a
// bad one shows that the entry check reaches the end of the array.
Wire view(std::uint64_t head, std::uint8_t slot, std::uint64_t word2, std::uint8_t kind4 = 0,
          std::uint16_t value4 = 0) {
  Wire w = Wire().u64(head).u8(slot).u64(31).u64(word2);
  for (int i = 0; i < 6; ++i) w.u64(0);
  for (int i = 0; i < 3; ++i) w.u8(0).u16(0);
  return w.u8(kind4).u16(value4);
}

TEST(LoadoutMessages, Originals) {
  // The modes differ in what they tolerate: mode 0 takes word_a 5 and word_c 6, mode 1 refuses a
  // set word_a, and mode 2 refuses a set word_c.
  const FrameCase cases[] = {
      {"mode 0, kind 1 value 0", original(0, 1, 5, 1, 0, 6), "round trip"},
      {"mode 0, kind 1 value 1", original(0, 1, 5, 1, 1), "loadout operands"},
      {"mode 0, kind 2", original(0, 1, 5, 2, 0), "loadout operands"},
      {"mode 1, empty", original(1, 4, 0, 0, 0, 6, true), "round trip"},
      {"mode 1, word_a set", original(1, 4, 1, 0, 0), "loadout operands"},
      {"mode 2, kind 1 value 255", original(2, 2, 0, 1, 255), "round trip"},
      {"mode 2, kind 1 value 256", original(2, 2, 0, 1, 256), "loadout operands"},
      {"mode 2, kind 2 value 65535", original(2, 2, 0, 2, 65535), "round trip"},
      {"mode 2, kind 3", original(2, 2, 0, 3, 0), "loadout operands"},
      {"mode 2, kind 0 value 1", original(2, 2, 0, 0, 1), "loadout operands"},
      {"mode 2, word_c set", original(2, 2, 0, 2, 0, 1), "loadout operands"},
      {"mode 3", original(3, 2, 0, 0, 0), "loadout operands"},
      {"slot 0", original(0, 0, 0, 0, 0), "loadout operands"},
      {"slot 5", original(2, 5, 0, 0, 0), "loadout operands"},
      {"kind 14", Wire().u16(14), "loadout codec"},
      {"cut", original(0, 1, 0, 0, 0).cut(1), "truncated frame"},
  };
  for (const FrameCase& c : cases)
    EXPECT_EQ(codec_round_trip(c.frame, decode_loadout_original, encode_loadout_original), c.phrase)
        << c.name;
  // 2 for the kind, 48 for six principal words, 1 + 1 + 8 up to word_a, 3 for the entry and 16 for
  // the last two words make 79; the life prefix adds 10.
  EXPECT_EQ(Bytes(original(0, 1, 0, 0, 0)).size(), 79u);
  EXPECT_EQ(Bytes(original(0, 1, 0, 0, 0, 0, true)).size(), 89u);
}

TEST(LoadoutMessages, TerminalsAndViews) {
  // The last case is wrong in both the original and the terminal; its phrase shows that the
  // original is checked first.
  const FrameCase terminals[] = {
      {"outcome 0", terminal(0, 1, 1), "round trip"},
      {"outcome 0, third word 0", terminal(0, 1, 0), "loadout terminal"},
      {"outcome 3, third word 0", terminal(3, 1, 0), "round trip"},
      {"outcome 11", terminal(11, 1, 1), "loadout terminal"},
      {"first word 0", terminal(3, 0, 1), "loadout terminal"},
      {"bad original first", original(3, 1, 0, 0, 0).u8(11).u64(0).u64(0).u64(0).u64(0).u64(0), "loadout operands"},
  };
  for (const FrameCase& c : terminals)
    EXPECT_EQ(codec_round_trip(c.frame, decode_loadout_terminal, encode_loadout_terminal), c.phrase)
        << c.name;
  // An initial view must keep slot 1, words[1] at 0 and its entries empty, yet its words[0] of 31
  // passes.
  const FrameCase views[] = {
      {"initial", view(0, 1, 0), "round trip"},
      {"initial, slot 2", view(0, 2, 0), "loadout view"},
      {"initial, word 2 set", view(0, 1, 1), "loadout view"},
      {"initial, an entry", view(0, 1, 0, 1, 3), "loadout view"},
      {"current", view(8, 4, 1, 2, 9), "round trip"},
      {"current, slot 5", view(8, 5, 1), "loadout view"},
      {"current, bad entry", view(8, 1, 1, 1, 300), "loadout view"},
  };
  for (const FrameCase& c : views)
    EXPECT_EQ(codec_round_trip(c.frame, decode_loadout_view, encode_loadout_view), c.phrase) << c.name;
  // 8 + 1 + 64 for the eight words + 12 for four entries of three bytes.
  EXPECT_EQ(Bytes(view(0, 1, 0)).size(), 85u);
}

TEST(LoadoutMessages, EncodersRefuseWithTheCheckText) {
  LoadoutOriginal o;
  // One zero among the six principal words is enough for a refusal.
  o.principal.words = {1, 2, 3, 0, 5, 6};
  Bytes out;
  auto written = encode_loadout_original(out, o);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "validated loadout original: loadout principal");
  LoadoutTerminal t;
  // With the principal filled in, the default operands pass, so the refusal comes from the
  // terminal's zero first_word.
  t.original.principal.words = {1, 2, 3, 4, 5, 6};
  written = encode_loadout_terminal(out, t);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "validated loadout terminal: loadout terminal");
  LoadoutView v;
  v.slot = 0;
  written = encode_loadout_view(out, v);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "validated loadout view: loadout view");
  // All three refusals shared this buffer, so one test covers them.
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace kq::protocol
