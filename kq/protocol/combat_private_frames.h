// Builders of combat private set bodies for the protocol tests, written field by field: a set
// that decodes by default, with the fields the tests vary.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kq/protocol/test_frames.h"

namespace kq::protocol::testing::combat_frames {

constexpr std::uint64_t kClock = 500;
constexpr std::uint64_t kUnit = 16;

constexpr std::uint32_t kOffGround = 1u << 30;

// A combat inventory of rows (item, good, custody), each owned by 70 + item with count 1.
inline Wire inventory(std::vector<std::array<std::uint64_t, 3>> rows) {
  Wire w = Wire().u64(1).u64(2).u64(3).u16(4).u8(rows.size());
  for (const auto& r : rows) w.u64(r[0]).u16(r[1]).u64(70 + r[0]).u8(r[2]).u32(1);
  return w;
}

// A saved context of role 0: full life, state `state`, weapon 4 drawn in states 13 to 16.
inline Wire saved(std::uint64_t state = 0, std::uint64_t clock = kClock, std::uint64_t role = 0) {
  const bool hands = state >= 13 && state <= 16;
  Wire w = Wire().u16(18).u64(1).u64(clock).u64(0).u8(role).u16(5).u16(5).u8(state).u64(10)
               .u16(hands ? 4 : 0xFFFF).u8(hands ? 1 : 0).u64(3);
  if (state == 15 || state == 16) w.u8(0);
  return w.u8(0);
}

inline Wire strike(std::uint64_t sequence, std::uint64_t target = 3, std::uint64_t verdict = 0,
                   std::uint64_t amount = 0, std::uint64_t flag = 0, std::uint64_t striker = kUnit) {
  return Wire().u64(striker).u64(sequence).u64(target).u8(verdict).u16(amount).u8(flag);
}

inline Wire loadout(std::uint64_t first_word) {
  return Wire().u8(1).u64(0).u8(1).u64(first_word).repeat(0, 56).repeat(0, 12);
}

inline Wire forge(std::uint64_t start, std::uint64_t end, std::uint64_t reserved = 0) {
  return Wire().u8(1).u16(1).u64(2).u64(start).u64(end).u32(1).u16(0).u16(reserved);
}

struct Set {
  std::uint64_t version = 16, unit = kUnit, echo_0 = 1, pose_word = 7, order_word = 9;
  std::uint64_t group = 1, ninth = 10;  // scope words 7 and 9
  std::uint64_t first_value = 3, first_limit = 3, facing = 1000, grants = 0;
  Wire food = Wire().u8(0).raw(inventory({}).bytes);
  Wire context = saved();
  Wire claim = Wire().u8(0);
  Wire consumption = Wire().u8(0);
  Wire strikes = Wire().u8(0);
  Wire loadout = Wire().u8(0);
  Wire forge = Wire().u8(0);
};

inline Wire private_body(const Set& s) {
  Wire w = Wire().u16(s.version);
  for (std::uint64_t i = 0; i < 11; ++i)
    w.u64(i == 2 ? s.unit : i == 7 ? s.group : i == 9 ? s.ninth : i + 1);
  off_ground_pose(w, s.facing).u64(s.pose_word).u64(kClock).repeat(0x11, 32).raw(s.food.bytes);
  w.u64(0).u64(s.echo_0).u64(2).u8(s.grants).u64(0).u64(0).u64(0).u8(3).u8(6).u64(s.order_word);
  w.raw(s.context.bytes).u16(s.first_value).u16(s.first_limit).u16(0).u16(0);
  return w.raw(s.claim.bytes).raw(s.consumption.bytes).raw(s.strikes.bytes).raw(s.loadout.bytes)
      .raw(s.forge.bytes);
}

inline Wire frame(const Set& s) { return v8(41).raw(private_body(s).bytes); }

inline Wire owned(std::vector<std::array<std::uint64_t, 3>> rows, int lot_key = -1) {
  Wire w = Wire().u8(1).raw(inventory(rows).bytes);
  if (lot_key < 0) return w.u8(0);
  return w.u8(1).u64(lot_key).u16(2).u8(1).u8(0).u64(0).u64(1).u32(1).u32(1);
}

// Present, clock `clock`, with an eating of the pair (item, owner) and no goal.
inline Wire consumption(std::uint64_t clock, std::uint64_t item = 0) {
  Wire w = Wire().u8(1).u64(1).u64(clock);
  if (item == 0) return w.u8(0).u8(0).u8(0).u8(0).u8(0);
  return w.u8(1).u64(1).u64(1).u64(item).u64(70 + item).u16(0).u16(0).u8(0).u8(0).u8(0).u8(0)
      .u8(0);
}

}  // namespace kq::protocol::testing::combat_frames
