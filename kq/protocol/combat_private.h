// The combat private set (the body of tag 41, and each member of the combat welcome): what one
// participant alone learns of its own unit in a combat scene. Its first part, from the unit
// scope to the order state, has the shape of a baseline with a combat inventory (or owned food
// facts) in place of the equipment view; then come its saved combat context, two bounded
// counters, its claim, consumption facts, strikes, loadout view and forge order.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/collection_messages.h"
#include "kq/protocol/combat_facts.h"
#include "kq/protocol/combat_inventory.h"
#include "kq/protocol/command_codecs.h"
#include "kq/protocol/consumption_facts.h"
#include "kq/protocol/food_lots.h"
#include "kq/protocol/loadout_messages.h"
#include "kq/protocol/pose.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct Strike {  // 28 bytes
  std::uint64_t striker = 0;   // the set's unit
  std::uint64_t sequence = 0;  // non-zero, strictly ascending over the strikes
  std::uint64_t target = 0;    // non-zero, not the set's unit
  std::uint8_t verdict = 0;    // 0 to 3
  std::uint16_t amount = 0;    // verdict 2 only
  bool flag = false;           // verdict 2 only
  friend bool operator==(const Strike&, const Strike&) = default;
};

struct ForgeOrderView {  // 34 bytes
  std::uint16_t kind = 0;    // non-zero
  std::uint64_t order = 0;   // non-zero
  std::uint64_t start = 0;   // non-zero, at most the set's clock
  std::uint64_t end = 0;     // after start
  std::uint32_t count = 0;   // non-zero
  std::uint16_t reserved_a = 0, reserved_b = 0;  // both 0
  friend bool operator==(const ForgeOrderView&, const ForgeOrderView&) = default;
};

struct CombatPrivateSet {
  UnitScope scope;  // word 2 is the set's unit, a player-side unit
  Pose pose;        // with its off-ground tail
  std::uint64_t pose_word = 0;  // non-zero
  std::uint64_t clock = 0;
  Identity identity{};
  // A plain combat inventory (item bound 5), or, with `food_lots`, the inventory of owned food
  // facts (item bound 255).
  CombatInventory inventory;
  std::optional<std::vector<OwnedFoodLot>> food_lots;
  std::uint64_t inventory_word = 0;
  std::uint64_t scope_echo_0 = 0, scope_echo_1 = 0;  // scope words 0 and 1
  GrantFlags grants;
  std::uint64_t grants_word = 0;
  OrderState order;
  std::uint64_t order_word = 0;  // non-zero
  CombatFacts saved_context;     // role 0
  std::uint16_t first_value = 0, first_limit = 0, second_value = 0, second_limit = 0;
  std::optional<Claim> claim;
  std::optional<ConsumptionFacts> consumption;
  std::vector<Strike> strikes;  // at most 8
  std::optional<LoadoutView> loadout;
  std::optional<ForgeOrderView> forge_order;
  friend bool operator==(const CombatPrivateSet&, const CombatPrivateSet&) = default;
};

Result<Strike> decode_strike(WireCursor& cursor);  // "strike verdict"
// "forge order view" unless its rules hold against `clock`.
Result<ForgeOrderView> decode_forge_order_view(WireCursor& cursor, std::uint64_t clock);
bool strikes_out_of_order(const std::vector<Strike>& strikes);

Result<CombatPrivateSet> decode_combat_private(WireCursor& cursor);
// Refuses a set whose inventory, owned food facts or saved context would not pass the decoder
// ("validated combat inventory", "validated owned food facts", "validated combat public
// context"), more than eight strikes ("strike count"), and a loadout view its encoder refuses.
Status encode_combat_private(Bytes& out, const CombatPrivateSet& set);

}  // namespace kq::protocol
