/*
 * Checks the recovery inspection (tag 60) and read page (tag 61) codecs against frames built by
 * hand. Small builders append fields to a Wire in wire order, tables pair each frame with either
 * "round trip" or the phrase of the check that should refuse it, and round_trip supplies the
 * actual result. Builders do not check what they write, so a declared count and the rows appended
 * after it can disagree on purpose. The last test bypasses the decoder and encodes pages built in
 * memory, reaching combinations that decoding would not produce.
 */
#include "kq/protocol/recovery_pages.h"

#include <gtest/gtest.h>

#include "kq/protocol/household_frame.h"
#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

struct Inspection {
  std::uint8_t mode = 0;
  // Word 1 is nonzero by default because a zero there is refused in its own right; cases then set
  // only what their mode needs.
  std::array<std::uint64_t, 5> words{1, 0, 0, 0, 0};
  // Two zero words stand for an absent identity. One zero and one nonzero word is refused as "body
  // identity".
  std::array<std::uint64_t, 2> after{};
  std::array<std::uint64_t, 2> target{};
  std::uint16_t version = 1;
};

// Scope words 1 to 11.
Wire& inspection(Wire& w, const Inspection& i) {
  // Everything after the mode is written whatever the mode is, so a case can put a value where its
  // mode forbids it.
  w.u16(i.version).u8(i.mode).scope();
  for (std::uint64_t word : i.words) w.u64(word);
  return w.u64(i.after[0]).u64(i.after[1]).u64(i.target[0]).u64(i.target[1]);
}

Wire inspection_frame(const Inspection& i) {
  Wire w = v8(60);
  return inspection(w, i);
}

TEST(RecoveryInspection, Scopes) {
  // Where a frame breaks two rules, the phrase pins their order: the mode 2 case with word 1 zero
  // also lacks a target, yet the scope phrase wins. The last frame is written out because
  // inspection() takes no scope; its 64 zero bytes are inspection words 2 to 5 (32), after (16)
  // and target (16).
  const FrameCase cases[] = {
      {"status", inspection_frame({}), "round trip"},
      {"status with after", inspection_frame({.after = {16, 1}}), "recovery inspection mode scope"},
      {"history with after", inspection_frame({.mode = 1, .words = {1, 0, 0, 5, 6}, .after = {16, 1}}), "round trip"},
      {"history, after without word 5", inspection_frame({.mode = 1, .words = {1, 0, 0, 5, 0}, .after = {16, 1}}),
       "recovery inspection mode scope"},
      {"history, word 2 set", inspection_frame({.mode = 1, .words = {1, 2, 0, 0, 0}}), "recovery inspection mode scope"},
      {"history target", inspection_frame({.mode = 2, .target = {16, 1}}), "round trip"},
      {"history target without a target", inspection_frame({.mode = 2}), "recovery inspection mode scope"},
      {"visible bodies", inspection_frame({.mode = 3, .words = {1, 2, 3, 0, 0}}), "round trip"},
      {"visible bodies, word 3 zero", inspection_frame({.mode = 3, .words = {1, 2, 0, 0, 0}}),
       "recovery inspection mode scope"},
      {"body target", inspection_frame({.mode = 4, .words = {1, 2, 3, 0, 0}, .target = {1, 1}}), "round trip"},
      {"body target with word 4", inspection_frame({.mode = 4, .words = {1, 2, 3, 4, 5}, .target = {1, 1}}),
       "recovery inspection mode scope"},
      {"inspection word 1 zero first", inspection_frame({.mode = 2, .words = {0, 0, 0, 0, 0}}),
       "recovery inspection scope"},
      {"half a target", inspection_frame({.mode = 2, .target = {16, 0}}), "body identity"},
      {"mode 5", inspection_frame({.mode = 5}), "recovery inspection mode"},
      {"version 2", inspection_frame({.version = 2}), "recovery inspection codec"},
      {"scope word 0", v8(60).u16(1).u8(0).scope(6, 0).u64(1).repeat(0, 64), "recovery inspection scope"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;

  // The scopes differ only in their third word, the one that holds a status row's unit. 2, 5, 16
  // is in order, 5 twice is a break, and a single row has nothing to break.
  const std::array<UnitScope, 3> in_order{UnitScope{{0, 0, 2}}, UnitScope{{0, 0, 5}}, UnitScope{{0, 0, 16}}};
  const std::array<UnitScope, 3> repeated{UnitScope{{0, 0, 2}}, UnitScope{{0, 0, 5}}, UnitScope{{0, 0, 5}}};
  EXPECT_FALSE(find_row_order_break(in_order));
  EXPECT_TRUE(find_row_order_break(repeated));
  EXPECT_FALSE(find_row_order_break(std::span(repeated).first(1)));
}

// The page head: its inspection (version 2), disclosure, page words, next and row count.
Wire page(Inspection i, std::uint8_t disclosure, std::array<std::uint64_t, 5> words,
          std::uint16_t count, std::array<std::uint64_t, 2> next = {}) {
  Wire w = v8(61);
  // The page codec reads its inspection as version 2, while the tag 60 frame uses the default 1.
  // The parameter is a copy, so the shared constants keep their version.
  i.version = 2;
  inspection(w, i).u8(disclosure);
  for (std::uint64_t word : words) w.u64(word);
  // Only the count is declared here. The caller appends the payload, or leaves it out when the
  // frame should be refused before the payload is read.
  return w.u64(next[0]).u64(next[1]).u16(count);
}

Wire& status_row(Wire& w, std::uint64_t unit, std::uint8_t state, std::uint8_t knowledge = 2,
                 std::uint64_t scope_word_3 = 9) {
  // Words 1, 2, 5 and 6 repeat the inspection's scope, as check_status_row demands; the fourth is
  // 9 where the inspection has 4, which is allowed.
  w.u64(1).u64(2).u64(unit).u64(scope_word_3).u64(5).u64(6).u64(7).u64(8).u64(9).u64(10).u64(11);
  // The only form accepted for state 0, provided knowledge stays 2; passing 1 breaks that rule
  // alone.
  if (state == 0) return w.u64(0).u8(0).u8(0).u8(knowledge).u8(3).u64(0).u64(0).u64(0).u8(3);
  // word_1 and word_2 are nonzero, as states 1 to 3 require, and the second reason is 18, the top
  // of its range.
  return w.u64(4).u8(state).u8(1).u8(knowledge).u8(0).u64(5).u64(0).u64(0).u8(18);
}

Wire& evidence(Wire& w, std::uint64_t unit, std::uint64_t body_word) {
  // Only the body identity varies, since page ordering and the target check look at nothing else
  // in the evidence.
  return w.u64(unit).u64(body_word).u64(40).u64(1).u32(5).u32(6).u32(7).u32(0).u64(41).repeat(0, 31).u8(1);
}

Wire& item(Wire& w, std::uint64_t key) { return w.u64(key).u16(7).u64(2).u8(0).u32(7).u8(0); }

// A visible appearance with stamp 100; its defeat slot as given (absent by default).
Wire& appearance(Wire& w, std::uint64_t unit, std::uint64_t body_word, Bytes defeat = Wire().u64(255)) {
  // The defeat goes last as raw bytes. The absent form and delayed_defeat() are both eight bytes
  // long, the latter as 1 + 2 + 1 + 4.
  w.u64(unit).u64(body_word).u64(2).u64(3).u64(4).u32(1).u32(0).u32(0).u64(100).u32(0).u8(0).u16(0xFFFF);
  return w.raw(defeat);
}

// Source code 9 (any attachment and pose) with a support delay of 5.
Bytes delayed_defeat() { return Wire().u8(9).u16(0).u8(0).u32(5); }

const Inspection kStatus{};
const Inspection kHistory{.mode = 1};
// The target {16, 9} is the body that the target payloads below must repeat.
const Inspection kHistoryTarget{.mode = 2, .target = {16, 9}};
const Inspection kVisible{.mode = 3, .words = {1, 2, 3, 0, 0}};
const Inspection kBodyTarget{.mode = 4, .words = {1, 2, 3, 0, 0}, .target = {16, 9}};

// Page words for an answered page of modes 1 to 4: word 3 repeats inspection word 3 in modes 3
// and 4; the clock (word 2) is 104 or as given.
std::array<std::uint64_t, 5> answered(bool projected, std::uint64_t clock = 104) {
  // Words 1, 4 and 5 must be nonzero on a disclosed page of modes 1 to 4. The 3 matches inspection
  // word 3 in kVisible and kBodyTarget.
  return {1, clock, projected ? 3u : 0u, 4, 5};
}

TEST(RecoveryPages, DisclosureAndPageWords) {
  // The chained calls return a reference to the temporary page, which is copied into the named
  // Wire before the temporary ends; rows can then be appended to it.
  Wire status_two = page(kStatus, 0, {1, 7, 0, 0, 0}, 2).u8(1).u8(0);
  status_row(status_two, 16, 0);
  status_row(status_two, 17, 2);
  // Each row is valid by itself, so only the order 17, 16 can be refused.
  Wire status_swapped = page(kStatus, 0, {1, 0, 0, 0, 0}, 2).u8(1).u8(0);
  status_row(status_swapped, 17, 0);
  status_row(status_swapped, 16, 0);
  Wire status_knowledge = page(kStatus, 0, {1, 0, 0, 0, 0}, 1).u8(1).u8(0);
  status_row(status_knowledge, 16, 0, 1);
  Wire status_unit_3 = page(kStatus, 0, {1, 0, 0, 0, 0}, 1).u8(1).u8(0);
  status_row(status_unit_3, 3, 1);
  Wire status_state_4 = page(kStatus, 0, {1, 0, 0, 0, 0}, 1).u8(1).u8(0);
  status_row(status_state_4, 16, 4);
  // The fourth scope word is zero. The row's scope is checked before its other fields, so the
  // scope phrase is expected, not "recovery status row".
  Wire status_open_scope = page(kStatus, 0, {1, 0, 0, 0, 0}, 1).u8(1).u8(0);
  status_row(status_open_scope, 16, 1, 2, 0);
  Wire body_target_with_next = page(kBodyTarget, 0, answered(true), 0, {16, 9});
  // The body must decode in full, because the rule that mode 4 carries no next is applied only
  // when the page is encoded again.
  appearance(body_target_with_next, 16, 9).u64(1).u64(1).u8(0);
  // Several frames stop early on purpose: count 17, three status rows and knowledge 3 are all
  // refused before the missing bytes would be read. The reset history page has word 1 zero and
  // word 2 set to 9, showing that a reset leaves both free.
  const FrameCase cases[] = {
      {"refused", page(kStatus, 1, {1, 0, 0, 0, 0}, 0), "round trip"},
      {"refused, word 2 set", page(kStatus, 1, {1, 2, 0, 0, 0}, 0), "recovery refusal leaks metadata"},
      {"refused, next set", page(kStatus, 2, {1, 0, 0, 0, 0}, 0, {16, 1}), "recovery refusal leaks metadata"},
      {"refused with a row", page(kStatus, 1, {1, 0, 0, 0, 0}, 1), "recovery read count"},
      {"disclosure 4", page(kStatus, 4, {0, 0, 0, 0, 0}, 0), "recovery read disclosure"},
      {"reset history", page(kHistory, 3, {0, 9, 0, 4, 5}, 0), "round trip"},
      {"reset visible bodies", page(kVisible, 3, {0, 0, 3, 4, 5}, 0), "round trip"},
      {"reset visible bodies, word 3 zero", page(kVisible, 3, {0, 0, 0, 4, 5}, 0), "recovery continuation reset"},
      {"reset status", page(kStatus, 3, {0, 0, 0, 4, 5}, 0), "recovery continuation reset"},
      {"count 17", page(kHistory, 0, answered(false), 17), "recovery read count"},
      {"status, two rows", status_two, "round trip"},
      {"status, no rows", page(kStatus, 0, {1, 0, 0, 0, 0}, 0).u8(0).u8(0), "recovery status roster"},
      {"status, three rows", page(kStatus, 0, {1, 0, 0, 0, 0}, 3), "recovery status count"},
      {"status, word 1 zero", page(kStatus, 0, {0, 0, 0, 0, 0}, 0).u8(0).u8(0), "recovery status roster"},
      {"status, word 3 set", page(kStatus, 0, {1, 0, 1, 0, 0}, 0).u8(0).u8(0), "recovery status metadata"},
      {"status, rows out of order", status_swapped, "recovery status roster"},
      {"status, state 0 with knowledge 1", status_knowledge, "recovery status row"},
      {"status, row unit 3", status_unit_3, "recovery status row"},
      {"status, row scope word 3 zero", status_open_scope, "recovery inspection scope"},
      {"status, state 4", status_state_4, "recovery state"},
      {"status, knowledge 3", page(kStatus, 0, {1, 0, 0, 0, 0}, 1).u8(3), "recovery knowledge"},
      {"status, flag 2", page(kStatus, 0, {1, 0, 0, 0, 0}, 1).u8(0).u8(2), "recovery boolean"},
      {"history, word 4 zero", page(kHistory, 0, {1, 0, 0, 0, 5}, 0), "recovery projection metadata"},
      {"visible, word 3 not inspection word 3", page(kVisible, 0, {1, 0, 2, 4, 5}, 0), "recovery projection metadata"},
      {"body target with next", body_target_with_next, "recovery projection metadata"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

TEST(RecoveryPages, PagedListsAndTargets) {
  // Row r gets body word r + 1, capped at repeat_from. Three rows with a cap of 2 give 1, 2, 2, a
  // repeated identity; the default 99 is never reached by the nine rows used at most.
  const auto visible_page = [](int rows, std::array<std::uint64_t, 2> next = {}, Inspection i = kVisible,
                               std::uint64_t repeat_from = 99) {
    Wire w = page(i, 0, answered(true), rows, next);
    for (int r = 0; r < rows; ++r) appearance(w, 16, std::min<std::uint64_t>(r + 1, repeat_from));
    return w;
  };
  Wire history_two = page(kHistory, 0, answered(false), 2);
  // The words run 5 then 2, so the page is in order only because units 1 and 16 are compared
  // first.
  evidence(evidence(history_two, 1, 5), 16, 2);
  Wire history_target = page(kHistoryTarget, 0, answered(false), 2);
  // The declared count of 2 covers the items with keys 3 and 8, not the evidence before them.
  item(item(evidence(history_target, 16, 9), 3), 8);
  Wire history_other_target = page(kHistoryTarget, 0, answered(false), 0);
  evidence(history_other_target, 16, 8);
  Wire items_5_5 = page(kHistoryTarget, 0, answered(false), 2);
  item(item(evidence(items_5_5, 16, 9), 5), 5);
  const auto body_target = [](std::uint8_t reason, std::uint64_t contents, int items,
                              std::uint64_t clock = 104, Bytes defeat = Wire().u64(255)) {
    // Item keys run from 1 upwards and both contents words get the same value, so a case varies
    // the reason, contents, item count, clock or defeat without breaking item order.
    Wire w = page(kBodyTarget, 0, answered(true, clock), items);
    appearance(w, 16, 9, defeat).u64(contents).u64(contents).u8(reason);
    for (int i = 0; i < items; ++i) item(w, i + 1);
    return w;
  };
  // Words 4 and 5 are set because a continuation needs them. The first visible row is {16, 1},
  // equal to `after`, and so not past it.
  const Inspection visible_after{.mode = 3, .words = {1, 2, 3, 4, 5}, .after = {16, 1}};
  // With stamp 100 and delay 5 the defeat passes from clock 105, not at 104. With clock 99 and the
  // largest delay, 99 - 100 in unsigned arithmetic would wrap to a value no smaller than the
  // delay, so this case catches a check that only subtracts. Reason 3 is in the byte's range but
  // wrong for a body target, while 19 is out of range and fails on reading.
  const FrameCase cases[] = {
      {"history, two rows", history_two, "round trip"},
      {"visible, eight rows with next", visible_page(8, {16, 8}), "round trip"},
      {"visible, eight rows without next", visible_page(8), "round trip"},
      {"visible, seven rows with next", visible_page(7, {16, 7}), "recovery page ordering"},
      {"visible, next not the last row", visible_page(8, {16, 9}), "recovery page ordering"},
      {"visible, nine rows", visible_page(9), "recovery page bound"},
      {"visible, equal rows", visible_page(3, {}, kVisible, 2), "recovery page ordering"},
      {"visible, first row at after", visible_page(2, {}, visible_after), "recovery page ordering"},
      {"history target with items", history_target, "round trip"},
      {"history target, other body", history_other_target, "recovery history target"},
      {"items 5 and 5", items_5_5, "recovery item ordering"},
      {"body target, actionable", body_target(0, 1, 2), "round trip"},
      {"body target, actionable without contents", body_target(0, 0, 0), "recovery actionable contents"},
      {"body target, unreachable", body_target(10, 0, 0), "round trip"},
      {"body target, unreachable with an item", body_target(10, 0, 1), "recovery unreachable contents"},
      {"body target, reason 3", body_target(3, 1, 0), "recovery body inspection reason"},
      {"body target, reason 19", body_target(19, 1, 0), "recovery reason"},
      {"defeat, delay not yet passed", body_target(0, 1, 0, 104, delayed_defeat()), "defeat support clock"},
      {"defeat, delay just passed", body_target(0, 1, 0, 105, delayed_defeat()), "round trip"},
      {"defeat, stamp past the clock", body_target(0, 1, 0, 99, Wire().u8(9).u16(0).u8(0).u32(0xFFFFFFFF)),
       "defeat support clock"},
      {"no defeat, stamp past the clock", body_target(0, 1, 0, 99), "round trip"},
      {"appearance cut", page(kBodyTarget, 0, answered(true), 0).u64(16), "truncated frame"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

TEST(RecoveryPages, EncoderBoundsAndModes) {
  RecoveryReadPage p;
  p.inspection.mode = 4;
  p.inspection.scope = UnitScope{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
  // The head is valid for mode 4, so the first refusal comes from the payload's size and not from
  // the scope or page words.
  p.inspection.words = {1, 2, 3, 0, 0};
  p.inspection.target = BodyIdentity{16, 9};
  p.words = answered(true);
  RecoveryBodyTargetPayload target;
  target.appearance.appearance.body = {16, 9};
  target.inspection_reason = 0;
  target.items.resize(17);  // keys all 0: out of order too, but the bound comes first
  p.payload = target;
  auto refused = encode_frame(RealmMessage{p});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "tag 61: recovery row bound");

  // An empty history list passes the count bound, then its overload finds mode 4 where it needs 1.
  // The decoder picks the payload type from the mode, so only a page built in memory can mix them.
  p.payload = RecoveryHistoryPayload{};
  refused = encode_frame(RealmMessage{p});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "tag 61: recovery payload mode");

  // The payload is still set and the page words are those of an answered page, so this also shows
  // the disclosure check running before "recovery refusal leaks metadata".
  p.disclosure = 1;
  refused = encode_frame(RealmMessage{p});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "tag 61: recovery read disclosure");
}

}  // namespace
}  // namespace kq::protocol
