/*
 * Tests the depot messages at two levels: facts and statuses as complete frames, originals and
 * terminals through their own codecs. Small builders produce valid bytes by default, and each
 * argument lets a case spoil one field, so the expected text points at one rule. Byte counts are
 * pinned as well, and a struct-only test covers refusals on the encoding side.
 */
#include "kq/protocol/depot_messages.h"

#include <gtest/gtest.h>

#include "kq/protocol/household_frame.h"
#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// Takes the builder by value and appends to it, so the same body can follow the head of tag 57 or
// 58.
Wire facts(Wire w, std::uint16_t depot = 1, std::uint8_t contact = 2, std::uint64_t inspection = 7) {
  return w.u16(1).scope().u64(inspection).u16(depot).u8(contact);
}
// Word 1 defaults to 1 because a status with a view needs it nonzero; without a view, zero is
// accepted.
Wire status(std::uint8_t disclosure, std::uint64_t word1 = 1) {
  return facts(v8(58)).u64(word1).u64(0).u8(disclosure);
}
// A view of rows with the given keys; scope word 2 of the test scope is 2.
Wire view(std::initializer_list<std::uint64_t> keys, std::uint64_t scope_word = 2,
          std::uint64_t home_cell = 2, std::uint8_t capacity = 24, std::uint64_t word1 = 1) {
  // The literal 5 is the view word and 6 the store word, followed by the row count. Each row uses
  // definition 255, the highest allowed.
  Wire w = status(0, word1).u64(scope_word).u64(home_cell).u64(5).u8(capacity).u64(6).u8(keys.size());
  for (std::uint64_t key : keys) w.u64(key).u16(255).u64(1).u32(3);
  return w;
}
Wire one_row(std::uint16_t definition, std::uint64_t row_word, std::uint32_t count) {
  return status(0).u64(2).u64(2).u64(5).u8(24).u64(6).u8(1).u64(1).u16(definition).u64(row_word).u32(count);
}

// The capacity must be exactly 24, so 23 and 25 both fail. The row count of 25 is followed by no
// rows, which proves the bound is tested before rows are read. With disclosure 2 no view is
// expected, so one more byte counts as trailing.
TEST(DepotMessages, Frames) {
  const FrameCase cases[] = {
      {"facts", facts(v8(57)), "round trip"},
      {"facts codec 2", v8(57).u16(2).scope().u64(7).u16(1).u8(1), "depot facts codec"},
      {"facts of depot 2", facts(v8(57), 2), "depot inspection scope"},
      {"facts of contact 0", facts(v8(57), 1, 0), "depot inspection scope"},
      {"facts of contact 3", facts(v8(57), 1, 3), "depot inspection scope"},
      {"facts inspection 0", facts(v8(57), 1, 1, 0), "depot inspection scope"},
      {"status without a view", status(2), "round trip"},
      {"status without a view, word 1 zero", status(4, 0), "round trip"},
      {"status 2 and one more byte", status(2).u8(0), "trailing frame bytes"},
      {"disclosure 5", status(5), "depot facts status"},
      {"empty store", view({}), "round trip"},
      {"three rows", view({1, 2, 90}), "round trip"},
      {"capacity 23", view({}, 2, 2, 23), "depot view capacity"},
      {"capacity 25", view({}, 2, 2, 25), "depot view capacity"},
      {"row count 25", status(0).u64(2).u64(2).u64(5).u8(24).u64(6).u8(25), "depot row bound"},
      {"equal keys", view({3, 3}), "depot store shape/definition"},
      {"key 0", view({0}), "depot store shape/definition"},
      {"definition 256", one_row(256, 1, 1), "depot store shape/definition"},
      {"row count 0", one_row(1, 1, 0), "depot store shape/definition"},
      {"row word 0", one_row(1, 0, 1), "depot store shape/definition"},
      {"store word 0", status(0).u64(2).u64(2).u64(5).u8(24).u64(0).u8(0),
       "depot store shape/definition"},
      {"scope word differs", view({1}, 3), "depot view provenance"},
      {"home cell 3", view({1}, 2, 3), "depot view provenance"},
      {"status word 1 zero", view({1}, 2, 2, 24, 0), "depot view provenance"},
      {"view word 0", status(0).u64(2).u64(2).u64(0).u8(24).u64(6).u8(0), "depot view provenance"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
  // After 7 bytes of frame head, the facts take 2 + 88 + 8 + 2 + 1 = 101, where 88 is eleven scope
  // words. Two status words and the disclosure make 118. A view adds 25, the store's word and
  // count 9, and two rows 2 * 22 = 44.
  EXPECT_EQ(Bytes(facts(v8(57))).size(), 7u + 101u);
  EXPECT_EQ(Bytes(status(1)).size(), 7u + 118u);
  EXPECT_EQ(Bytes(view({1, 2})).size(), 7u + 118u + 25u + 9u + 44u);
}

// Refusals from the body encoder must surface from encode_frame with the tag in front. A view
// beside disclosure 1 breaks the shape rule, which is tested before the view's own zero words.
TEST(DepotMessages, RefusedStatusIsAFrameRefusal) {
  DepotFactsStatus status;
  status.inspection_scope.scope.words.fill(1);
  status.inspection_scope.inspection = 1;
  status.disclosure = 1;
  status.view = DepotView{};
  const auto frame = encode_frame(RealmMessage{status});
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().text(), "tag 58: depot disclosure shape");
  status.disclosure = 0;
  status.status_word1 = 1;
  // Scope word 1 matches the filled scope and the other view fields are valid, so the refusal can
  // only come from the store. Its 25 rows exceed the bound, and here the text is the store's, not
  // the decoder's "depot row bound".
  status.view = DepotView{1, 2, 1, DepotStore{1, std::vector<DepotRow>(25, DepotRow{1, 1, 1, 1})}};
  EXPECT_EQ(encode_frame(RealmMessage{status}).error().text(),
            "tag 58: depot store shape/definition");
}

// Operands 2, 3 and 6 stay zero, so each passing case also shows that zero is allowed there. The
// last parameter lets bytes precede the kind, which is how a life is supplied: u16 12, then the
// u64.
Wire original(std::uint16_t depot, std::uint8_t contact, std::uint8_t direction,
              std::uint64_t op1 = 1, std::uint64_t op4 = 4, std::uint64_t op5 = 5, Wire w = Wire()) {
  return w.u16(11).principal().u16(depot).u8(contact).u8(direction)
      .u64(op1).u64(0).u64(0).u64(op4).u64(op5).u32(0);
}

TEST(DepotMessages, Commands) {
  // Outcome 1 is fixed at zero, so the accepted row shows that status 0 does not require it.
  const auto terminal = [](std::uint8_t status, std::uint8_t reason, std::uint64_t value,
                           std::uint64_t outcome2, std::uint64_t outcome3) {
    return Bytes(original(1, 1, 0).u8(status).u8(reason).u64(value).u64(0).u64(outcome2).u64(outcome3));
  };
  const FrameCase originals[] = {
      {"without a life", original(1, 1, 0), "round trip"},
      {"with a life", original(1, 2, 1, 1, 4, 5, Wire().u16(12).u64(8)), "round trip"},
      {"direction 2, frame ends there", Wire().u16(11).principal().u16(1).u8(1).u8(2), "depot direction"},
      {"depot 2", original(2, 1, 0), "depot original identity"},
      {"contact 0", original(1, 0, 0), "depot original identity"},
      {"contact 3", original(1, 3, 0), "depot original identity"},
      {"operand 1 zero", original(1, 1, 0, 0), "depot original identity"},
      {"operand 4 zero", original(1, 1, 0, 1, 0), "depot original identity"},
      {"operand 5 zero", original(1, 1, 0, 1, 4, 0), "depot original identity"},
      {"kind 10", Wire().u16(10), "depot original codec"},
  };
  for (const FrameCase& c : originals)
    EXPECT_EQ(codec_round_trip(c.frame, decode_depot_original, encode_depot_original), c.phrase) << c.name;
  // Kind 2, depot 2, contact and direction 1 each, five operands 40 and the last 4 make 50; the
  // principal fills the other 48.
  EXPECT_EQ(Bytes(original(1, 1, 0)).size(), 98u);
  const FrameCase terminals[] = {
      {"accepted", terminal(0, 0, 1, 2, 3), "round trip"},
      {"status 0, reason 1", terminal(0, 1, 1, 2, 3), "depot terminal"},
      {"status 0, outcome 2 zero", terminal(0, 0, 1, 0, 3), "depot terminal"},
      {"status 3, reason 10", terminal(3, 10, 1, 0, 0), "round trip"},
      {"reason 11", terminal(3, 11, 1, 0, 0), "depot terminal"},
      {"status 10", terminal(10, 0, 1, 0, 0), "depot terminal"},
      {"value 0", terminal(3, 0, 0, 0, 0), "depot terminal"},
  };
  for (const FrameCase& c : terminals)
    EXPECT_EQ(codec_round_trip(c.frame, decode_depot_terminal, encode_depot_terminal), c.phrase) << c.name;
}

}  // namespace
}  // namespace kq::protocol
