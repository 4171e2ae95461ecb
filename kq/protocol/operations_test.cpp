/*
 * Builds wire bytes by hand, decodes and re-encodes them, and compares the outcome with "round
 * trip" or the phrase of the expected refusal. Small builders append valid defaults and expose the
 * fields under test, so that a case usually breaks a single rule. The first two tests call the
 * codecs directly; the last one embeds the same builders in whole frames and sends them through
 * the frame-level round trip.
 */
#include "kq/protocol/operations.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// The five zeros show that words 1 to 5 may be 0; word 6 is a parameter because it may not.
// Passing w puts the operation after bytes already built, such as a life or a frame head.
Wire operation(std::uint16_t kind, std::uint64_t word_6, std::uint8_t mode, Wire w = Wire()) {
  return w.u16(kind).u64(0).u64(0).u64(0).u64(0).u64(0).u64(word_6).words(7, 4).u8(mode);
}

struct Item {
  std::uint64_t identity;
  std::uint16_t kind = 1;
  std::uint64_t word = 1;
  std::uint8_t custody = 0;
};

Wire view(std::uint16_t capacity, const std::vector<Item>& items, Wire w = Wire()) {
  w.u64(1).u64(2).u16(capacity).u8(items.size());
  for (const Item& i : items) w.u64(i.identity).u16(i.kind).u64(i.word).u8(i.custody);
  return w;
}

std::vector<Item> sixteen_items() {
  std::vector<Item> items;
  // Only item 1 is held, which leaves 15 stored items to count against the capacity.
  for (int i = 1; i <= 16; ++i) items.push_back({.identity = static_cast<std::uint64_t>(i), .custody = i == 1});
  return items;
}

TEST(Operations, Operations) {
  const auto kind1 = [](const Bytes& b) {
    return codec_round_trip(b, [](WireCursor& c) { return decode_operation(c, 1); },
                            [](Bytes& out, const Operation& o) { encode_operation(out, o, 1); });
  };
  const auto kind6 = [](const Bytes& b) {
    return codec_round_trip(b, [](WireCursor& c) { return decode_operation(c, 6); },
                            [](Bytes& out, const Operation& o) { encode_operation(out, o, 6); });
  };
  EXPECT_EQ(kind1(operation(1, 1, 1)), "round trip");
  // The 12 and the 3 come before the kind and are decoded as the operation's life.
  EXPECT_EQ(kind1(operation(1, 1, 0, Wire().u16(12).u64(3))), "round trip");
  EXPECT_EQ(kind1(operation(6, 1, 0)), "operation codec");
  EXPECT_EQ(kind1(operation(1, 0, 0)), "operation range");
  EXPECT_EQ(kind1(operation(1, 1, 2)), "operation range");
  EXPECT_EQ(kind6(operation(6, 1, 2)), "round trip");
  EXPECT_EQ(kind6(operation(6, 1, 1)), "operation range");

  const auto terminal = [](std::uint16_t kind, std::uint8_t status, std::uint64_t value,
                           std::uint8_t result_mode) {
    // Operation mode 0 is valid for both kinds, so a refusal can only come from the fields after
    // the operation.
    const Bytes b = operation(kind, 1, 0).u8(status).u64(value).words(1, 4).u8(result_mode);
    return codec_round_trip(b, [kind](WireCursor& c) { return decode_terminal_fields(c, kind); },
                            [kind](Bytes& out, const TerminalFields& t) { encode_terminal_fields(out, t, kind); });
  };
  // Result mode 2 passes for kind 6, while the next case has the same fields and fails for kind 1.
  EXPECT_EQ(terminal(6, 9, 1, 2), "round trip");
  EXPECT_EQ(terminal(1, 9, 1, 2), "terminal fields");
  EXPECT_EQ(terminal(1, 10, 1, 0), "terminal fields");
  EXPECT_EQ(terminal(1, 0, 0, 0), "terminal fields");
}

TEST(Operations, EquipmentViews) {
  std::vector<Item> two_held = sixteen_items();
  // Items 1 and 6 are now both held; the 14 stored ones fit capacity 32, so the limit of one held
  // item decides.
  two_held[5].custody = 1;
  // The two items share nothing but the identity, which shows that it alone makes a duplicate.
  std::vector<Item> twice = {{.identity = 4}, {.identity = 4, .kind = 9, .word = 9, .custody = 1}};
  std::vector<Item> seventeen(17, Item{.identity = 1});
  // In the seventeen-item case the count byte 0 is cut off and replaced by 17 with no items behind
  // it, so the bound must be refused before an item read could report truncation.
  const FrameCase cases[] = {
      {"capacity 15, sixteen items, one held", view(15, sixteen_items()), "round trip"},
      {"capacity 14", view(14, sixteen_items()), "equipment custody shape"},
      {"two held", view(32, two_held), "equipment custody shape"},
      {"seventeen items", view(32, {}).cut(1).u8(17), "equipment view bound"},
      {"capacity 0", view(0, {}), "equipment view bound"},
      {"capacity 33", view(33, {}), "equipment view bound"},
      {"one identity twice", view(4, twice), "equipment item"},
      {"kind 256", view(4, {{.identity = 1, .kind = 256}}), "equipment item"},
      {"word 0", view(4, {{.identity = 1, .word = 0}}), "equipment item"},
      {"custody 2", view(4, {{.identity = 1, .custody = 2}}), "equipment item"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(codec_round_trip(c.frame, decode_equipment_view, encode_equipment_view), c.phrase) << c.name;

  // The decoder can't produce a view this long, so it is built directly to reach the encoder's own
  // check.
  EquipmentView too_many;
  too_many.items = std::vector<EquipmentItem>(17, EquipmentItem{1, 1, 1, false});
  Bytes out;
  EXPECT_EQ(encode_equipment_view(out, too_many).error().text(), "equipment view bound");
}

Wire ground_pose(Wire w) { return w.u64(1).u64(2).u32(3).u32(4).u32(5).u32(1000).u16(0).u16(0).u8(1); }

// Kind 18 reuses this body and adds one u64; without that word its frame ends too early.
Wire kind14_body(Wire w) {
  w = ground_pose(w.scope()).u64(1).u32(2).u16(3).u64(4).repeat(7, 32);
  return view(2, {{.identity = 1}, {.identity = 2, .custody = 1}}, w);
}

TEST(Operations, LegacyFrames) {
  Wire kind15 = Wire(frame_head(2, 15)).scope();
  kind15 = operation(1, 1, 1, kind15).u8(0).u64(1).words(1, 4).u8(1).repeat(8, 32);
  // The single item is not held and so fills the capacity of 1 exactly.
  kind15 = view(1, {{.identity = 5}}, ground_pose(kind15).u64(3).repeat(9, 32));
  const FrameCase cases[] = {
      {"kind 13", operation(1, 1, 0, Wire(frame_head(2, 13)).scope()), "round trip"},
      {"kind 13 of kind 6", operation(6, 1, 0, Wire(frame_head(2, 13)).scope()), "operation codec"},
      {"kind 14", kind14_body(Wire(frame_head(2, 14))), "round trip"},
      {"kind 15", kind15, "round trip"},
      {"kind 18", kind14_body(Wire(frame_head(3, 18))).u64(5), "round trip"},
      {"kind 18 without its word", kind14_body(Wire(frame_head(3, 18))), "truncated frame"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

}  // namespace
}  // namespace kq::protocol
