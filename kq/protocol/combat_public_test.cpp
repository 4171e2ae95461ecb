/*
 * Builds tag 42 frames byte by byte and checks that each one either survives a round trip or is
 * refused with an exact phrase. The small builders nest: a combat record goes into an actor,
 * actors go into a set, and a tail supplies everything from the door count on. Their defaults form
 * a valid frame, so a case names just the field it bends. Two further tests cover the fields
 * copied into decoded actors and the refusals of the encoder.
 */
#include "kq/protocol/combat_public.h"

#include <gtest/gtest.h>

#include "kq/protocol/household_frame.h"
#include "kq/protocol/test_frames.h"
#include "kq/protocol/units.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// Written into the head of each frame made by set(). One case puts an actor's `since` at 501, one
// past it, to show that combat facts are judged against this clock.
constexpr std::uint64_t kClock = 500;

// A valid compact combat record of the role: 43 bytes and an empty motion context.
Wire combat_record(std::uint64_t role, std::uint64_t since = 10) {
  // Several fields have to follow the role for the record to be accepted. Roles 1 and 2 carry 1 in
  // the first 64-bit word where the others carry 7, and role 1 carries zeros where the others
  // carry 5 and 3.
  const bool serial_one = role == 1 || role == 2;
  const std::uint64_t life = role == 1 ? 0 : 5;
  return Wire().u16(18).u64(serial_one ? 1 : 7).u64(0).u8(role).u16(life).u16(life).u8(0)
      .u64(since).u16(0xFFFF).u8(role == 4 ? 1 : 0).u64(role == 1 ? 0 : 3).u8(0);
}

struct Actor {
  // The fields are wider than most of their wire counterparts, and the defaults describe an
  // acceptable actor: unit 1, role 0, no wrist item and activity 0.
  std::uint64_t unit = 1, role = 0, first = 2, heading = 90000, wrists = 0xFFFF, activity = 0;
  std::uint64_t since = 10;
};

// The actor up to its wrists word.
Wire actor_head(const Actor& a) {
  // Kept apart from actor() so that a frame can end right after the wrists word. With wrists 2
  // such a frame yields the wrists refusal, not a truncation, which proves the check runs before
  // the combat record is read.
  return Wire().u64(a.unit).u64(a.first).u64(3).u64(0).u32(1).u32(2).u32(3).u32(a.heading)
      .u64(4).u16(a.wrists);
}

Wire actor(const Actor& a) {
  return actor_head(a).raw(combat_record(a.role, a.since).bytes).u8(0xAA).u8(0).u16(7).u64(8)
      .u8(a.activity);
}

struct Head {
  // Only `scope` is adjustable among the four scope words; set() writes it first and fixes the
  // others at 6, 7 and 8.
  std::uint64_t version = 23, index = 1, scope = 5, ordinal = 0, ordinal_count = 1;
};

// The set's head and actors; `tail` is everything from the door count on.
Wire set(const Head& h, std::vector<Actor> actors, const Wire& tail) {
  // The actor count is taken from the list, so a frame whose count disagrees with its actors has
  // to be spelled out by hand, as the thirty-actor case does.
  Wire w = v8(42).u64(11).u64(12).u16(h.version).u64(h.index).u64(h.scope).u64(6).u64(7).u64(8)
               .u64(kClock).u8(h.ordinal).u8(h.ordinal_count).u8(actors.size());
  for (const Actor& a : actors) w.raw(actor(a).bytes);
  return w.raw(tail.bytes);
}

// No doors, quotes or plots, no calendar disclosure, no public tables.
const Wire kEmptyTail = Wire().u8(0).u8(0).u8(0).u8(0).u8(0);

// The calendar disclosure and one public table are always present here. The caller's lists must
// bring their own count bytes, since they are inserted raw.
Wire tail(const Wire& doors, const Wire& quotes, const Wire& plots) {
  return Wire().raw(doors.bytes).raw(quotes.bytes).u8(1).u64(0).u64(5).raw(plots.bytes)
      .u8(1).u8(1).u32(1).u8(0);
}

Wire quote(std::uint64_t unit, std::uint64_t offer, std::uint64_t grade = 3) {
  return Wire().u64(unit).u16(offer).u64(9).u8(grade);
}

TEST(CombatPublic, Sets) {
  // Units 1 to 28 plus 2^32 make 29 actors, which is exactly the decoder's bound and uses up every
  // unit a set can name. The role follows the unit, because not every unit may take role 1: unit 5
  // with role 1 is a refused case below.
  std::vector<Actor> twenty_nine;
  for (std::uint64_t unit = 1; unit <= 28; ++unit)
    twenty_nine.push_back({.unit = unit, .role = is_player_unit(unit) ? 0u : 1u});
  twenty_nine.push_back({.unit = kUnit32, .role = 4});
  // Both doors carry the word 1: only the door number has to be unique. The pair also covers both
  // poses and the highest door number, 15.
  const Wire doors = Wire().u8(2).u16(3).u64(1).u8(0).u16(15).u64(1).u8(1);
  // The offer falls from 9 to 1 while the unit rises from 3 to 4, which is still ascending because
  // the offer matters only between quotes of the same unit.
  const Wire quotes = Wire().u8(2).raw(quote(3, 9).bytes).raw(quote(4, 1).bytes);
  const Wire plots = Wire().u8(5).u8(0).u8(1).u8(2).u8(128).u8(129);
  // Quotes are accepted only for units whose actor has role 1, so the cases with valid quotes for
  // units 3 and 4 need these two actors.
  const std::vector<Actor> sellers = {{.unit = 3, .role = 1}, {.unit = 4, .role = 1}};
  // Frames that stop right after a bad count show that the count is refused before any element is
  // read. The activity cases split in two: 0xF0, 0x20 and 0x01 fail as bytes, while 0x41 on role 1
  // is well formed and fails only against the role, hence the different phrase.
  const FrameCase cases[] = {
      {"empty", set({}, {}, kEmptyTail), "round trip"},
      {"one actor of each role",
       set({}, {{.unit = 1}, {.unit = 3, .role = 1}, {.unit = 4, .role = 2}, {.unit = 6, .role = 3},
                {.unit = kUnit32, .role = 4}},
           kEmptyTail),
       "round trip"},
      {"twenty-nine actors", set({}, twenty_nine, kEmptyTail), "round trip"},
      {"doors, quotes, calendar, plots and a table", set({}, sellers, tail(doors, quotes, plots)),
       "round trip"},
      {"version 22", set({.version = 22}, {}, kEmptyTail), "combat public set version"},
      {"projection index 3", set({.index = 3}, {}, kEmptyTail), "combat public scope/count"},
      {"a scope word 0", set({.scope = 0}, {}, kEmptyTail), "combat public scope/count"},
      {"ordinal count 0", set({.ordinal_count = 0}, {}, kEmptyTail), "combat public scope/count"},
      {"ordinal count 9", set({.ordinal = 1, .ordinal_count = 9}, {}, kEmptyTail),
       "combat public scope/count"},
      {"ordinal count 8", set({.ordinal = 7, .ordinal_count = 8}, {}, kEmptyTail), "round trip"},
      {"ordinal equal to its count", set({.ordinal = 2, .ordinal_count = 2}, {}, kEmptyTail),
       "combat public scope/count"},
      {"thirty actors, none read", v8(42).u64(11).u64(12).u16(23).u64(1).u64(5).u64(6).u64(7)
                                       .u64(8).u64(0).u8(0).u8(1).u8(30),
       "combat public scope/count"},
      {"scoped word 0", Wire(v8(42).u64(0).u64(12)), "combat scoped public identity"},
      {"wrists 0 and 1", set({}, {{.wrists = 0}, {.unit = 2, .wrists = 1}}, kEmptyTail),
       "round trip"},
      {"wrists 2, before the combat record",
       v8(42).u64(11).u64(12).u16(23).u64(1).u64(5).u64(6).u64(7).u64(8).u64(0).u8(0).u8(1).u8(1)
           .raw(actor_head({.wrists = 2}).bytes),
       "combat public wrists"},
      {"first word 0", set({}, {{.first = 0}}, kEmptyTail), "combat public actor"},
      {"unit 0", set({}, {{.unit = 0}}, kEmptyTail), "combat public actor"},
      {"unit 29", set({}, {{.unit = 29}}, kEmptyTail), "combat public actor"},
      {"two actors of unit 7", set({}, {{.unit = 7, .role = 1}, {.unit = 7, .role = 2}}, kEmptyTail),
       "combat public actor"},
      {"unit 2^32 with role 1", set({}, {{.unit = kUnit32, .role = 1}}, kEmptyTail),
       "combat public actor"},
      {"unit 5 with role 1", set({}, {{.unit = 5, .role = 1}}, kEmptyTail), "combat public actor"},
      {"heading 360000", set({}, {{.heading = 360000}}, kEmptyTail), "public heading"},
      {"combat facts tested against the set's clock", set({}, {{.role = 4, .since = kClock + 1}},
                                                          kEmptyTail),
       "combat public facts"},
      {"activity 0xE0", set({}, {{.activity = 0xE0}}, kEmptyTail), "round trip"},
      {"activity 0xEF", set({}, {{.activity = 0xEF}}, kEmptyTail), "round trip"},
      {"activity 0xF0", set({}, {{.activity = 0xF0}}, kEmptyTail), "public activity"},
      {"activity 0x20", set({}, {{.activity = 0x20}}, kEmptyTail), "public activity"},
      {"activity 0x01", set({}, {{.activity = 0x01}}, kEmptyTail), "public activity"},
      {"activity 0x41 on role 1", set({}, {{.unit = 3, .role = 1, .activity = 0x41}}, kEmptyTail),
       "public activity of this actor"},
      {"activity 0x21 on role 1", set({}, {{.unit = 3, .role = 1, .activity = 0x21}}, kEmptyTail),
       "round trip"},
      {"activity 0x21 on role 2", set({}, {{.unit = 3, .role = 2, .activity = 0x21}}, kEmptyTail),
       "public activity of this actor"},
      {"activity 0xC1 on role 1", set({}, {{.unit = 3, .role = 1, .activity = 0xC1}}, kEmptyTail),
       "round trip"},
      {"activity 0xC1 on role 0", set({}, {{.activity = 0xC1}}, kEmptyTail),
       "public activity of this actor"},
      {"activity 0xE1 on role 1", set({}, {{.unit = 3, .role = 1, .activity = 0xE1}}, kEmptyTail),
       "public activity of this actor"},
      {"door count 16", set({}, {}, Wire().u8(16)), "combat door count"},
      {"doors 3 and 3", set({}, {}, tail(Wire().u8(2).u16(3).u64(1).u8(0).u16(3).u64(2).u8(0),
                                         Wire().u8(0), Wire().u8(0))),
       "combat door identity"},
      {"door 0", set({}, {}, tail(Wire().u8(1).u16(0).u64(1).u8(0), Wire().u8(0), Wire().u8(0))),
       "combat door identity"},
      {"door word 0", set({}, {}, tail(Wire().u8(1).u16(1).u64(0).u8(0), Wire().u8(0), Wire().u8(0))),
       "combat door identity"},
      {"door pose 2 on a bad door",
       set({}, {}, tail(Wire().u8(1).u16(0).u64(1).u8(2), Wire().u8(0), Wire().u8(0))),
       "combat door pose"},
      {"six quotes, none read", set({}, {}, Wire().u8(0).u8(6)), "service quote count"},
      {"quotes (4, 2) then (4, 1)",
       set({}, sellers, tail(Wire().u8(0), Wire().u8(2).raw(quote(4, 2).bytes).raw(quote(4, 1).bytes),
                             Wire().u8(0))),
       "service quote scope/order"},
      {"quotes (4, 1) twice",
       set({}, sellers, tail(Wire().u8(0), Wire().u8(2).raw(quote(4, 1).bytes).raw(quote(4, 1).bytes),
                             Wire().u8(0))),
       "service quote scope/order"},
      {"a quote for a unit with no actor",
       set({}, sellers, tail(Wire().u8(0), Wire().u8(1).raw(quote(6, 1).bytes), Wire().u8(0))),
       "service quote scope/order"},
      {"a quote for an actor of role 2",
       set({}, {{.unit = 3, .role = 2}},
           tail(Wire().u8(0), Wire().u8(1).raw(quote(3, 1).bytes), Wire().u8(0))),
       "service quote scope/order"},
      {"a quote of grade 4",
       set({}, sellers, tail(Wire().u8(0), Wire().u8(1).raw(quote(3, 1, 4).bytes), Wire().u8(0))),
       "service quote scope/order"},
      {"a quote of offer 0",
       set({}, sellers, tail(Wire().u8(0), Wire().u8(1).raw(quote(3, 0).bytes), Wire().u8(0))),
       "service quote scope/order"},
      {"calendar presence 2", set({}, {}, Wire().u8(0).u8(0).u8(2)), "calendar disclosure presence"},
      {"seventeen plots, none read", set({}, {}, Wire().u8(0).u8(0).u8(0).u8(17)),
       "public plot count"},
      {"plot byte 3", set({}, {}, Wire().u8(0).u8(0).u8(0).u8(1).u8(3)), "public plot"},
      {"three public tables", set({}, {}, Wire().u8(0).u8(0).u8(0).u8(0).u8(3)),
       "public table count"},
      {"one more byte", set({}, {}, kEmptyTail).u8(0), "trailing frame bytes"},
      {"cut short", set({}, {{}}, kEmptyTail).cut(6), "truncated frame"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
  // 16 bytes are the two scoped words and 5 are the tail's zero bytes. The set's head is 53: a
  // 2-byte version, six 8-byte words, and one byte each for ordinal, ordinal count and actor
  // count.
  EXPECT_EQ(Bytes(set({}, {}, kEmptyTail)).size(), 7u + 16 + 53 + 5);
  // The combat record takes 44 bytes, its empty motion context included. The other 71 are 58 up to
  // the wrists word and 13 after the record.
  EXPECT_EQ(Bytes(actor({})).size(), 71u + 44);
}

TEST(CombatPublic, DecodedActorsCarryTheSetsFields) {
  // Index 2 differs from the default of 1 in CombatPublicSet, and the third scope is the 7 that
  // set() writes, so neither expectation could be met by a field left at its default.
  const Bytes frame = set({.index = 2}, {{}}, kEmptyTail);
  const auto decoded = decode_frame(frame);
  ASSERT_TRUE(decoded);
  const auto& message = std::get<CombatPublicMessage>(*decoded);
  EXPECT_EQ(message.set.actors.at(0).projection_index, 2u);
  EXPECT_EQ(message.set.actors.at(0).third_scope, 7u);
}

// One message is bent in one way at a time, and each defect is removed before the next is added,
// so that each refusal has a single cause.
TEST(CombatPublic, EncoderRefusals) {
  CombatPublicMessage message{11, 12, {}};
  CombatPublicActor actor;
  actor.unit = 1;
  // This motion does not fit the otherwise default combat facts, so encode_compact_combat refuses
  // it and encode_actor reports the readiness context.
  actor.combat.motion = ReadinessFinisher{0, 0};
  message.set.actors.push_back(actor);
  EXPECT_EQ(encode_frame(RealmMessage{message}).error().text(),
            "tag 42: validated readiness context");
  message.set.actors.clear();
  // One more than the bound of 15. The doors are left at their defaults, since the count is
  // refused before any of them is written.
  message.set.doors.resize(16);
  EXPECT_EQ(encode_frame(RealmMessage{message}).error().text(), "tag 42: combat door count");
  message.set.doors.clear();
  message.set.public_plots.resize(17);
  EXPECT_EQ(encode_frame(RealmMessage{message}).error().text(), "tag 42: public plot count");
  message.set.public_plots.clear();
  message.scoped_word_b = 0;
  EXPECT_EQ(encode_frame(RealmMessage{message}).error().text(),
            "tag 42: combat scoped public identity");
}

}  // namespace
}  // namespace kq::protocol
