#include "kq/protocol/command_messages.h"

#include <gtest/gtest.h>

#include "kq/protocol/command_accessors.h"
#include "kq/protocol/household_frame.h"
#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

constexpr std::uint64_t kUnit32 = std::uint64_t{1} << 32;

// A scope that agrees with a principal whose first three words are p0, p1 and p2.
Wire scoped(std::uint8_t tag, std::uint64_t p0, std::uint64_t p1, std::uint64_t p2) {
  return v8(tag).u64(p0).u64(1).u64(p2).u64(2).u64(p1).u64(3).u64(4).u64(5).u64(6).u64(7).u64(8);
}
Wire scoped(std::uint8_t tag) { return scoped(tag, 101, 102, 103); }

// One valid command of every family; the principal words are 101 to 106 unless said.
Wire operation(std::uint16_t kind, std::uint8_t mode) { return Wire().u16(kind).words(101, 10).u8(mode); }
Wire order(std::uint8_t mode = 0, std::uint8_t option = 3, std::uint64_t word3 = 0xFFFFFFFFFFFFFFFE) {
  return Wire().u16(2).principal().u64(0).u64(1).u64(word3).u8(mode).u8(option);
}
Wire control(std::uint8_t flag = 1, std::uint64_t word = 1) { return Wire().u16(3).principal().u64(word).u8(flag); }
Wire activity() { return Wire().u16(4).principal().u8(0).u64(1).u16(2).u64(3).u64(4).u64(0); }
Wire consumption() { return Wire().u16(10).principal().u8(8).u64(0).u64(0).u64(0).u64(0).u64(0); }
Wire combat_long(std::uint8_t action) {
  return action == 5 ? Wire().u16(8).principal().u8(5).u64(9).u64(3).u64(9)
                     : Wire().u16(8).principal().u8(action).u64(0).u64(0).u64(9);
}
Wire collection() { return Wire().u16(7).principal().u64(3).u64(1).u64(2).u64(3); }
Wire depot() { return Wire().u16(11).principal().u16(1).u8(1).u8(0).u64(1).u64(0).u64(0).u64(4).u64(5).u32(0); }
Wire recovery_loan() { return Wire().u16(12).u64(7).u16(13).u8(2).principal().u64(0).u64(0).u16(1); }
Wire notice() { return Wire().u16(12).u64(7).u16(14).principal().u16(1).u8(0x33).repeat(0, 31); }
Wire loadout() { return Wire().u16(15).principal().u8(2).u8(1).u64(0).u8(2).u16(9).u64(0).u64(0); }
Wire table() {
  return Wire().u16(16).principal().u8(1).u8(1).u8(0).u32(0).u8(0).u16(0).u16(0).u8(0).u16(0).u16(0).u8(0);
}
// Principal words 1 to 6.
Wire page() { return Wire().u16(17).principal(1).u8(0).u32(4).u32(5).u8(1).repeat(0, 31).u16(5); }
Wire target_page() { return Wire().u16(18).principal(1).u8(0).u64(0).u64(0).u8(0).u32(0).u32(0).u8(1).repeat(0, 31).u16(5); }
// Principal words 1, 2, 5, 4, 5, 6.
Wire letter() { return Wire().u16(19).u64(1).u64(2).u64(5).u64(4).u64(5).u64(6).u8(0).u64(1).u64(10).u64(3).u64(0); }
// Principal words 1 to 5 and 10.
Wire linked_combat() { return Wire().u16(12).u64(7).u16(20).u64(1).u64(2).u64(3).u64(4).u64(5).u64(10).u64(99).u8(3).u64(9); }

TEST(CommandMessages, EveryFamilyTravelsInACommandMessage) {
  const FrameCase cases[] = {
      {"operation kind 1", scoped(23).raw(operation(1, 1)), "round trip"},
      {"operation kind 6", scoped(23).raw(operation(6, 2)), "round trip"},
      {"order", scoped(23).raw(order()), "round trip"},
      {"order with a life", scoped(23).u16(12).u64(4).raw(order()), "round trip"},
      {"control", scoped(23).raw(control()), "round trip"},
      {"activity", scoped(23).raw(activity()), "round trip"},
      {"consumption", scoped(23).raw(consumption()), "round trip"},
      {"combat", scoped(23).raw(combat_long(5)), "round trip"},
      {"collection", scoped(23).raw(collection()), "round trip"},
      {"depot", scoped(23).raw(depot()), "round trip"},
      {"recovery life", scoped(23).raw(recovery_loan()), "round trip"},
      {"notice", scoped(23).raw(notice()), "round trip"},
      {"loadout", scoped(23).raw(loadout()), "round trip"},
      {"table", scoped(23).raw(table()), "round trip"},
      {"page", scoped(23, 1, 2, 3).raw(page()), "round trip"},
      {"target page", scoped(23, 1, 2, 3).raw(target_page()), "round trip"},
      {"letter", scoped(23, 1, 2, 5).raw(letter()), "round trip"},
      {"linked combat", scoped(23, 1, 2, 3).raw(linked_combat()), "round trip"},
      {"principal word 1 against scope word 1", scoped(23, 101, 1, 103).raw(order()), "command unit scope"},
      {"principal word 2 against another word", scoped(23, 101, 102, 104).raw(order()), "command unit scope"},
      {"scope word 7 zero", v8(23).u64(101).u64(1).u64(103).u64(2).u64(102).u64(3).u64(4).u64(0)
                                .u64(6).u64(7).u64(8).raw(order()), "command unit scope"},
      {"scope word 6 zero is not compared", v8(23).u64(101).u64(1).u64(103).u64(2).u64(102).u64(3).u64(0)
                                .u64(5).u64(6).u64(7).u64(8).raw(order()), "round trip"},
      {"the command's own failure first", scoped(23, 1, 1, 1).raw(order(1, 2)), "order operands"},
      {"trailing byte", scoped(23).raw(control()).u8(0), "trailing frame bytes"},
      {"scope cut", v8(23).words(1, 10), "truncated frame"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

Wire terminal(Wire tail) {
  const Identity identity = identity_of(0x20);
  return v8(24).raw(tail).raw(Bytes(identity.begin(), identity.end()));
}

TEST(CommandMessages, EveryFamilyTravelsInATerminalMessage) {
  const FrameCase cases[] = {
      {"operation kind 1", terminal(operation(1, 0).u8(9).u64(1).repeat(0, 8 * 4).u8(1)), "round trip"},
      {"operation kind 6", terminal(operation(6, 0).u8(0).u64(1).repeat(0, 8 * 4).u8(2)), "round trip"},
      {"order", terminal(order().u8(9).u64(1).repeat(0, 8 * 3)), "round trip"},
      {"control", terminal(control().u8(9).u64(1).repeat(0, 8 * 3)), "round trip"},
      {"activity", terminal(activity().u8(3).u8(26).u64(1).repeat(0, 8 * 3)), "round trip"},
      {"combat", terminal(combat_long(4).u8(10).u64(1).u64(0).u64(1)), "round trip"},
      {"collection", terminal(collection().u8(10).u64(1).repeat(0, 8 * 4).u32(0)), "round trip"},
      {"depot", terminal(depot().u8(0).u8(0).u64(1).u64(0).u64(2).u64(3)), "round trip"},
      {"recovery life", terminal(recovery_loan().u8(1).u8(18).u64(5).repeat(0, 8 * 4)), "round trip"},
      {"notice", terminal(notice().u8(3).u8(2).u64(1).u64(0).repeat(0, 8 * 5)), "round trip"},
      {"loadout", terminal(loadout().u8(10).u64(1).repeat(0, 8 * 4)), "round trip"},
      {"table", terminal(table().u8(1).u8(7).u64(1).u64(0).u32(0).u32(0)), "round trip"},
      {"page", terminal(page().u8(0).u8(0).u64(1).u64(0).u32(4).u32(1)), "round trip"},
      {"target page", terminal(target_page().u8(3).u8(31).u64(1).u64(0).u32(0).u32(0)), "round trip"},
      {"letter", terminal(letter().u8(1).u8(7).u64(1).u64(0xFFFF).u64(0).u64(0)), "round trip"},
      {"linked combat", terminal(linked_combat().u8(12).u64(1).u64(0).u64(2).u64(0)), "round trip"},
      {"identity cut", terminal(control().u8(9).u64(1).repeat(0, 8 * 3)).cut(1), "truncated frame"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

// No status bound is shared across kinds: the families whose outcomes go past 9 keep them,
// and the accessors give back each family's own status and value.
TEST(CommandMessages, TerminalAccessorsApplyNoSharedStatusBound) {
  struct Case {
    const char* name;
    Bytes tail;
    std::uint8_t status;
    std::uint64_t value;
  };
  const Case cases[] = {
      {"loadout 10", loadout().u8(10).u64(7).repeat(0, 8 * 4), 10, 7},
      {"collection 10", collection().u8(10).u64(7).repeat(0, 8 * 4).u32(0), 10, 7},
      {"linked combat 12", linked_combat().u8(12).u64(7).u64(0).u64(2).u64(0), 12, 7},
      {"linked combat 13", Wire().u16(12).u64(7).u16(20).u64(1).u64(2).u64(3).u64(4).u64(5).u64(10)
                               .u64(99).u8(2).u64(1).u64(8).u64(1).u8(13).u64(7).u64(0).u64(2).u64(0), 13, 7},
      {"combat 10", combat_long(4).u8(10).u64(7).u64(0).u64(1), 10, 7},
      {"combat 11", combat_long(5).u8(11).u64(7).u64(0).u64(1), 11, 7},
      {"notice reason is not the status", notice().u8(0).u8(1).u64(7).u64(0).u64(102).u64(103).u64(106).u64(7).u64(0), 0, 7},
      {"recovery", recovery_loan().u8(1).u8(18).u64(7).repeat(0, 8 * 4), 1, 7},
      {"operation", operation(6, 0).u8(9).u64(7).repeat(0, 8 * 4).u8(2), 9, 7},
  };
  for (const Case& c : cases) {
    WireCursor cursor{c.tail, 0};
    const auto decoded = decode_command_terminal(cursor);
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().text();
    EXPECT_EQ(cursor.position, c.tail.size()) << c.name;
    EXPECT_EQ(get_terminal_status(*decoded), c.status) << c.name;
    EXPECT_EQ(get_terminal_value(*decoded), c.value) << c.name;
  }
}

TEST(CommandMessages, PrincipalOfEveryCommand) {
  struct Case {
    const char* name;
    Bytes command;
    std::optional<std::uint64_t> life;
    std::uint64_t first_word;
  };
  const Case cases[] = {
      {"loadout without a life", loadout(), std::nullopt, 101},
      {"loadout with a life", Wire().u16(12).u64(44).raw(loadout()), 44, 101},
      {"recovery life names its acting life", recovery_loan(), 7, 101},
      {"operation words 1 to 6", Wire().u16(12).u64(3).raw(operation(1, 0)), 3, 101},
      {"letter", letter(), std::nullopt, 1},
  };
  for (const Case& c : cases) {
    WireCursor cursor{c.command, 0};
    const auto decoded = decode_command_original(cursor);
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().text();
    const CommandHead head = extract_command_principal(*decoded);
    EXPECT_EQ(head.life, c.life) << c.name;
    EXPECT_EQ(head.principal.words[0], c.first_word) << c.name;
  }
  const Bytes op = operation(6, 0);
  WireCursor cursor{op, 0};
  const CommandHead head = extract_command_principal(*decode_command_original(cursor));
  EXPECT_EQ(head.principal.words, (std::array<std::uint64_t, 6>{101, 102, 103, 104, 105, 106}));
}

TEST(CommandCodecs, KindsOrdersControlsAndTails) {
  const auto original_phrase = [](const Bytes& bytes) {
    return codec_round_trip(bytes, decode_command_original, encode_command_original);
  };
  const auto terminal_phrase = [](const Bytes& bytes) {
    return codec_round_trip(bytes, decode_command_terminal, encode_command_terminal);
  };
  const FrameCase originals[] = {
      {"kind 0", Wire().u16(0).principal(), "command codec"},
      {"kind 21", Wire().u16(21).principal(), "command codec"},
      {"kind 12 behind an envelope", Wire().u16(12).u64(1).u16(12), "physical life envelope"},
      {"one byte", Wire().u8(2), "command codec"},
      {"order mode 1, option 2", order(1, 2), "order operands"},
      {"order mode 1, option 0", order(1, 0), "round trip"},
      {"order mode 2", order(2, 0), "order operands"},
      {"order option 4", order(0, 4), "order operands"},
      {"order third word all ones", order(0, 0, 0xFFFFFFFFFFFFFFFF), "order operands"},
      {"order second word 0", Wire().u16(2).principal().u64(0).u64(0).u64(0).u8(0).u8(0), "order operands"},
      {"control flag 2", control(2), "control operands"},
      {"control word 0", control(0, 0), "control operands"},
      {"envelope then control", Wire().u16(12).u64(4).raw(control()), "physical life envelope"},
      {"control cut", control().cut(1), "truncated frame"},
  };
  for (const FrameCase& c : originals) EXPECT_EQ(original_phrase(c.frame), c.phrase) << c.name;

  const FrameCase terminals[] = {
      {"kind 0", Wire().u16(0).principal(), "command codec"},
      {"kind 21", Wire().u16(21).principal(), "command codec"},
      {"control status 10", control().u8(10).u64(1).repeat(0, 8 * 3), "command terminal"},
      {"order value 0", order().u8(0).u64(0).repeat(0, 8 * 3), "command terminal"},
      {"activity status 0, reason 5", activity().u8(0).u8(5).u64(1).repeat(0, 8 * 3), "activity terminal"},
      {"activity reason 27", activity().u8(3).u8(27).u64(1).repeat(0, 8 * 3), "activity terminal"},
      {"activity status 10", activity().u8(10).u8(1).u64(1).repeat(0, 8 * 3), "activity terminal"},
      {"activity value 0", consumption().u8(1).u8(1).u64(0).repeat(0, 8 * 3), "activity terminal"},
      {"combat 10 after action 3", combat_long(3).u8(10).u64(1).u64(0).u64(1), "combat outcome"},
      {"combat 11 after action 4", combat_long(4).u8(11).u64(1).u64(0).u64(1), "combat outcome"},
      {"combat 12", combat_long(5).u8(12).u64(1).u64(0).u64(1), "combat outcome"},
      {"combat last word 0", combat_long(5).u8(0).u64(1).u64(0).u64(0), "combat outcome"},
      {"combat value 0", combat_long(5).u8(0).u64(0).u64(0).u64(1), "combat outcome"},
      {"collection 0 with a zero tail word", collection().u8(0).u64(1).u64(0).u64(1).u64(1).u64(1).u32(0), "collection outcome"},
      {"collection 2 with w3 and w4 zero", collection().u8(2).u64(1).repeat(0, 8 * 4).u32(0), "round trip"},
      {"control tail cut", control().u8(1).u64(1).repeat(0, 8 * 2), "truncated frame"},
  };
  for (const FrameCase& c : terminals) EXPECT_EQ(terminal_phrase(c.frame), c.phrase) << c.name;
}

TEST(CommandCodecs, EncodersReportBrokenFamilyRecords) {
  RecoveryLifeOriginal recovery;
  recovery.acting_life = 0;
  recovery.original.principal.words = {1, 2, 3, 4, 5, 6};
  recovery.original.operands = LoanOperands{};
  Bytes out;
  auto written = encode_command_original(out, recovery);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "validated recovery original");

  RecoveryResult result;
  result.acting_life = 3;
  result.original = recovery.original;
  written = encode_command_terminal(out, result);  // value 0
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "validated recovery result");
  EXPECT_TRUE(out.empty());

  // Under tag 23 the refusal becomes the frame's.
  const auto frame = encode_frame(CommandOriginalMessage{UnitScope{}, recovery});
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().text(), "tag 23: validated recovery original");
}

TEST(CommandCodecs, OrderStateAndGrantByte) {
  EXPECT_EQ(codec_round_trip(Wire().u64(1).u64(2).u8(3).u8(6), decode_order_state, encode_order_state), "round trip");
  EXPECT_EQ(codec_round_trip(Wire().u64(1).u64(2).u8(4).u8(0), decode_order_state, encode_order_state), "order state");
  EXPECT_EQ(codec_round_trip(Wire().u64(1).u64(2).u8(0).u8(7), decode_order_state, encode_order_state), "order state");
  const GrantFlags expected[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (std::uint8_t byte = 0; byte < 4; ++byte) {
    const Bytes bytes{byte};
    WireCursor cursor{bytes, 0};
    EXPECT_EQ(decode_grant_flag(cursor), expected[byte]) << int{byte};
    EXPECT_EQ(codec_round_trip(bytes, decode_grant_flag, encode_grant_flag), "round trip");
  }
  EXPECT_EQ(codec_round_trip(Bytes{4}, decode_grant_flag, encode_grant_flag), "grant boolean");
}

TEST(CommandCodecs, BaselineKernelAndUnitRules) {
  Pose ground;
  Pose airborne;
  airborne.posture.airborne = 3;
  Pose off_ground;
  off_ground.off_ground = true;
  Pose tail;
  tail.tail_heading = 5;
  EXPECT_TRUE(check_baseline_kernel(ground, {}));
  EXPECT_TRUE(check_baseline_kernel(airborne, {}));
  EXPECT_FALSE(check_baseline_kernel(off_ground, {}));
  EXPECT_FALSE(check_baseline_kernel(tail, {}));
  EXPECT_FALSE(check_baseline_kernel(airborne, {false, true}));
  EXPECT_TRUE(check_baseline_kernel(off_ground, {false, true}));

  const struct {
    std::uint64_t unit;
    std::uint8_t activity;
    bool allowed;
  } rules[] = {
      {1, 0, true},   {5, 0, true},   {5, 1, false}, {kUnit32, 4, true}, {kUnit32, 0, false},
      {16, 0, true},  {28, 1, false}, {3, 1, true},  {15, 3, true},      {4, 0, false},
      {0, 0, false},  {29, 0, false}, {29, 1, false},
  };
  for (const auto& r : rules)
    EXPECT_EQ(is_public_activity_allowed(r.unit, r.activity), r.allowed) << r.unit << " " << int{r.activity};
}

}  // namespace
}  // namespace kq::protocol
