/*
 * Runs byte frames of four body records through their decoders and encoders and compares the
 * outcome with an expected phrase. Plain structs hold field values that make a good frame, and a
 * function beside each writes them out, so a case names just the fields it changes.
 * codec_round_trip yields "round trip" or the phrase of the failed check, which means that a case
 * breaking two rules also fixes the order of the checks. Some tests then hand the encoder records
 * built in memory and require that a refused one leaves the output empty.
 */
#include "kq/protocol/body_records.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// Worn 0 and weapon 65535 both stand for no appearance. 359999 is the highest heading, since the
// cases below refuse 360000.
struct Appearance {
  std::uint64_t unit = 16, body_word = 9, index = 2, first = 3, second = 4, word = 50;
  std::uint64_t heading = 359999, worn = 0, weapon = 65535;
};

// The calls follow the wire order. The three u32 values after the second appearance are fixed
// because no case varies them.
Wire appearance(const Appearance& a) {
  return Wire().u64(a.unit).u64(a.body_word).u64(a.index).u64(a.first).u64(a.second)
      .u32(1).u32(0).u32(0xFFFFFFFF).u64(a.word).u32(a.heading).u8(a.worn).u16(a.weapon);
}

TEST(BodyRecords, BodyAppearance) {
  // Unit 0 and body word 0 fail as a body identity, while units 3, 29 and 2^32 get past that check
  // and fail at the projection. Body word 0 together with worn byte 3 pins that the identity is
  // judged before the worn byte. For the weapon, 255 passes, 256 and 65534 are refused, and 65535
  // passes again as the mark for none.
  const FrameCase cases[] = {
      {"no worn or weapon appearance", appearance({}), "round trip"},
      {"worn byte 1, weapon 0", appearance({.worn = 1, .weapon = 0}), "round trip"},
      {"worn byte 2, weapon 255", appearance({.worn = 2, .weapon = 255}), "round trip"},
      {"unit 5, index 1", appearance({.unit = 5, .index = 1}), "round trip"},
      {"worn byte 3", appearance({.worn = 3}), "body worn appearance"},
      {"weapon 256", appearance({.weapon = 256}), "body weapon appearance"},
      {"weapon 65534", appearance({.weapon = 65534}), "body weapon appearance"},
      {"unit 0", appearance({.unit = 0}), "body identity"},
      {"body word 0", appearance({.body_word = 0}), "body identity"},
      {"body word 0 before a bad worn byte", appearance({.body_word = 0, .worn = 3}), "body identity"},
      {"unit 3", appearance({.unit = 3}), "recovery projection identity"},
      {"unit 29", appearance({.unit = 29}), "recovery projection identity"},
      {"unit 2^32", appearance({.unit = std::uint64_t{1} << 32}), "recovery projection identity"},
      {"heading 360000", appearance({.heading = 360000}), "recovery projection identity"},
      {"projection word 0", appearance({.word = 0}), "recovery projection identity"},
      {"projection index 0", appearance({.index = 0}), "recovery projection identity"},
      {"projection index 3", appearance({.index = 3}), "recovery projection identity"},
      {"first appearance 0", appearance({.first = 0}), "recovery visible appearance"},
      {"second appearance 0", appearance({.second = 0}), "recovery visible appearance"},
      {"cut short", appearance({}).cut(1), "truncated frame"},
  };
  for (const FrameCase& c : cases)
    EXPECT_EQ(codec_round_trip(c.frame, decode_body_appearance, encode_body_appearance), c.phrase)
        << c.name;
  // Five u64 make 40 bytes, three u32 make 12, the projection word 8, the heading 4, the worn byte
  // 1 and the weapon 2, which gives 67.
  EXPECT_EQ(Bytes(appearance({})).size(), 67u);

  // A round trip alone would not show the shift in the worn byte: the wire keeps the value plus
  // one so that 0 can mean none, so byte 2 decodes to 1. The weapon is not shifted, and 255 stays
  // 255.
  const Bytes bytes = appearance({.worn = 2, .weapon = 255});
  WireCursor cursor{bytes, 0};
  const BodyAppearance decoded = decode_body_appearance(cursor).value();
  EXPECT_EQ(decoded.worn, std::optional<std::uint8_t>(1));
  EXPECT_EQ(decoded.weapon, std::optional<std::uint16_t>(255));
}

TEST(BodyRecords, AppearanceEncoderChecksBeforeWriting) {
  BodyAppearance a;
  a.body = {16, 9};
  a.appearance_first = a.appearance_second = a.projection_word = 1;
  Bytes out;
  // A number of -1 leaves its field unset, so each round breaks one rule: worn 2 without a weapon,
  // then weapon 256 without a worn value. The encoder reports both with one phrase, unlike the
  // decoder, which has a phrase for each.
  for (auto [worn, weapon] : {std::pair<int, int>{2, -1}, {-1, 256}}) {
    BodyAppearance bad = a;
    if (worn >= 0) bad.worn = static_cast<std::uint8_t>(worn);
    if (weapon >= 0) bad.weapon = static_cast<std::uint16_t>(weapon);
    EXPECT_EQ(encode_body_appearance(out, bad).error().text(), "recovery visible appearance");
  }
  // Neither refused call may have added a byte. The unchanged base is then accepted, which shows
  // that the refusals came from the altered field.
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(encode_body_appearance(out, a));
}

TEST(BodyRecords, VisibleAppearance) {
  const auto visible = [](const Appearance& a, const Wire& slot) {
    return appearance(a).raw(slot.bytes);
  };
  // The slot follows the appearance and is 8 bytes wide in either form: one u64 here, or 1 + 2 + 1
  // + 4 bytes for a defeat.
  const Wire none = Wire().u64(255);
  const auto defeat = [](std::uint8_t attachment) {
    return Wire().u8(0).u16(7).u8(attachment).u32(0);
  };
  // An attached defeat needs a weapon in the appearance and a loose one needs its absence, so the
  // slot can't be judged alone. The case with first appearance 0 also has an attached defeat
  // without a weapon; it must report the appearance, which is checked first.
  const FrameCase cases[] = {
      {"no defeat", visible({}, none), "round trip"},
      {"attached defeat, weapon 4", visible({.weapon = 4}, defeat(1)), "round trip"},
      {"loose defeat, no weapon, worn 1", visible({.worn = 2}, defeat(0)), "round trip"},
      {"attached defeat without a weapon", visible({}, defeat(1)), "defeat original equipment"},
      {"loose defeat with weapon 4", visible({.weapon = 4}, defeat(0)), "defeat original equipment"},
      {"a defeat of source 20", visible({}, Wire().u8(20).repeat(0, 7)), "defeat source code"},
      {"the appearance is judged before the slot", visible({.first = 0}, defeat(1)),
       "recovery visible appearance"},
      {"slot cut short", visible({}, none).cut(1), "truncated frame"},
  };
  for (const FrameCase& c : cases)
    EXPECT_EQ(codec_round_trip(c.frame, decode_recovery_visible_appearance,
                               encode_recovery_visible_appearance),
              c.phrase)
        << c.name;
}

// The lot fields reach the frame only when presence is 1, and lot_good equals the default
// definition 7 so that such a lot matches its item.
struct Item {
  std::uint64_t key = 1, definition = 7, value = 2, variant = 0, count = 7, presence = 0;
  std::uint64_t lot_good = 7, lot_form = 1;
};

Wire item(const Item& i) {
  Wire w = Wire().u64(i.key).u16(i.definition).u64(i.value).u8(i.variant).u32(i.count)
               .u8(i.presence);
  // Any other presence writes no lot, so presence 2 tests the byte itself and not what follows it.
  if (i.presence == 1)
    w.u16(i.lot_good).u8(i.lot_form).u8(0).u64(0).u64(9).u32(1).u32(1);
  return w;
}

TEST(BodyRecords, ItemFacts) {
  // Variant 0 takes a count such as 7, while variants 1 and 2 need count 1, and variant 1 also
  // needs definition 1. The lot's shape is judged before its good is compared: good 8 with form 0
  // reports the shape, good 8 with form 1 the item facts. In the last case cut(1).u8(1) swaps the
  // closing presence byte 0 for 1, so the decoder looks for a lot and runs out of bytes.
  const FrameCase cases[] = {
      {"variant 0, count 7", item({}), "round trip"},
      {"variant 1, definition 1, count 1", item({.definition = 1, .variant = 1, .count = 1}),
       "round trip"},
      {"variant 2, definition 255, count 1", item({.definition = 255, .variant = 2, .count = 1}),
       "round trip"},
      {"a food lot of the item's good", item({.presence = 1}), "round trip"},
      {"variant 2, count 2", item({.variant = 2, .count = 2}), "recovery item facts"},
      {"variant 1, count 1, definition 2", item({.definition = 2, .variant = 1, .count = 1}),
       "recovery item facts"},
      {"variant 3", item({.variant = 3, .count = 1}), "recovery item facts"},
      {"definition 256", item({.definition = 256}), "recovery item facts"},
      {"key 0", item({.key = 0}), "recovery item facts"},
      {"value 0", item({.value = 0}), "recovery item facts"},
      {"count 0", item({.count = 0}), "recovery item facts"},
      // The lot names a good, and that good must be the item's definition.
      {"a food lot of another good", item({.presence = 1, .lot_good = 8}), "recovery item facts"},
      {"a food lot on variant 1",
       item({.definition = 1, .variant = 1, .count = 1, .presence = 1, .lot_good = 1}),
       "recovery item facts"},
      {"a badly shaped food lot", item({.presence = 1, .lot_form = 3}), "food lot shape"},
      {"a badly shaped food lot of another good", item({.presence = 1, .lot_good = 8, .lot_form = 0}),
       "food lot shape"},
      {"presence 2", item({.presence = 2}), "body item metadata"},
      {"presence 1 with no lot", item({}).cut(1).u8(1), "truncated frame"},
  };
  for (const FrameCase& c : cases)
    EXPECT_EQ(codec_round_trip(c.frame, decode_recovery_item_facts, encode_recovery_item_facts),
              c.phrase)
        << c.name;
}

TEST(BodyRecords, ItemFactsEncoderChecksTheLot) {
  RecoveryItemFacts facts;
  facts.key = facts.value = facts.count = 1;
  facts.definition = 7;
  facts.food_lot = FoodLot();
  // The good 8 differs from definition 7 and is refused as item facts. Once the good is 7, form 0
  // is what remains to be refused, now under the lot's own phrase.
  facts.food_lot->good = 8;
  Bytes out;
  EXPECT_EQ(encode_recovery_item_facts(out, facts).error().text(), "recovery item facts");
  facts.food_lot->good = 7;
  facts.food_lot->form = 0;
  EXPECT_EQ(encode_recovery_item_facts(out, facts).error().text(), "food lot shape");
  EXPECT_TRUE(out.empty());
}

// The evidence word must be greater than the projection word, so the defaults 41 and 40 are the
// closest pair that passes.
struct Evidence {
  std::uint64_t unit = 1, body_word = 2, word = 40, index = 1, heading = 0, evidence = 41;
  std::uint8_t identity_byte = 1;
};

// The record ends with a 32-byte identity, 31 zero bytes and then identity_byte, so setting that
// byte to 0 makes the whole identity zero.
Wire evidence(const Evidence& e) {
  return Wire().u64(e.unit).u64(e.body_word).u64(e.word).u64(e.index).u32(5).u32(6).u32(7)
      .u32(e.heading).u64(e.evidence).repeat(0, 31).u8(e.identity_byte);
}

TEST(BodyRecords, HistoryEvidence) {
  const FrameCase cases[] = {
      {"evidence one past the projection", evidence({}), "round trip"},
      {"unit 28, index 2", evidence({.unit = 28, .index = 2, .heading = 359999}), "round trip"},
      {"evidence equal to the projection", evidence({.evidence = 40}), "recovery history evidence"},
      {"evidence below the projection", evidence({.evidence = 39}), "recovery history evidence"},
      {"identity all zero", evidence({.identity_byte = 0}), "recovery history evidence"},
      {"body word 0", evidence({.body_word = 0}), "body identity"},
      {"unit 4", evidence({.unit = 4}), "recovery projection identity"},
      {"projection word 0", evidence({.word = 0}), "recovery projection identity"},
      {"index 3", evidence({.index = 3}), "recovery projection identity"},
      {"heading 360000", evidence({.heading = 360000}), "recovery projection identity"},
      {"cut short", evidence({}).cut(1), "truncated frame"},
  };
  for (const FrameCase& c : cases)
    EXPECT_EQ(codec_round_trip(c.frame, decode_recovery_history_evidence,
                               encode_recovery_history_evidence),
              c.phrase)
        << c.name;
  // A default record breaks several rules at once, and the body identity is the one reported
  // because it is checked first.
  Bytes out;
  EXPECT_EQ(encode_recovery_history_evidence(out, RecoveryHistoryEvidence{}).error().text(),
            "body identity");
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace kq::protocol
