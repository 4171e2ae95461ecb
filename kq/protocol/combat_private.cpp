/*
 * Reads and writes one unit's private combat set, field by field in a fixed order. Decoding checks
 * presence bytes, counts and single elements as they arrive, and leaves rules such as strikes
 * against the unit, or the loadout against the hands row, to two checks at the end. The inventory
 * and food lots must be known before the consumption facts, and the clock before the forge order.
 * Encoding writes the fields in the same order and stops at the first part that is refused.
 */
#include "kq/protocol/combat_private.h"

#include <algorithm>

#include "kq/base/decode.h"
#include "kq/protocol/list_elements.h"
#include "kq/protocol/units.h"

namespace kq::protocol {
namespace {

constexpr std::uint16_t kVersion = 16;
constexpr std::size_t kStrikeBound = 8;
constexpr std::uint16_t kHandsGood = 4;

std::uint64_t unit_of(const CombatPrivateSet& set) { return set.scope.words[2]; }

// Returns the first hands row, or null if there is none; a checked inventory has at most one. The
// pointer goes into the inventory's own vector, so it is good only while the rows stay unchanged.
const CombatInventoryRow* hands_row(const CombatInventory& inventory) {
  const auto row = std::find_if(inventory.rows.begin(), inventory.rows.end(),
                                [](const CombatInventoryRow& r) {
                                  return r.custody == static_cast<std::uint8_t>(Custody::hands);
                                });
  return row == inventory.rows.end() ? nullptr : &*row;
}

// Holds the strike rules that need the set's unit or the neighbouring strikes, which decode_strike
// cannot see. An order failure shares the phrase of a wrong striker or target.
Status check_strikes(const CombatPrivateSet& set) {
  const std::uint64_t unit = unit_of(set);
  for (const Strike& s : set.strikes)
    if (s.striker != unit || s.sequence == 0 || s.target == 0 || s.target == unit)
      return decode_failure("strike of another unit");
  if (strikes_out_of_order(set.strikes)) return decode_failure("strike of another unit");
  return ok();
}

Status check_set(const CombatPrivateSet& set) {
  const auto failure = [] { return decode_failure("combat private scope/resources"); };
  const CombatFacts& saved = set.saved_context;
  if (!is_player_unit(unit_of(set))) return failure();
  if (set.scope_echo_0 != set.scope.words[0] || set.scope_echo_1 != set.scope.words[1])
    return failure();
  if (set.pose_word == 0 || saved.role != 0) return failure();
  // In states 13 to 16 the saved clock must equal the set's clock and the hands must hold good 4.
  // In other states neither is compared here. The good needs testing even after the inventory
  // check, because under item bound 255 the hands may hold another good.
  if (saved.state >= 13 && saved.state <= 16) {
    const CombatInventoryRow* hands = hands_row(set.inventory);
    if (saved.clock != set.clock || hands == nullptr || hands->good != kHandsGood) return failure();
  }
  if (set.first_value > set.first_limit || set.second_value > set.second_limit) return failure();
  if (set.order_word == 0) return failure();
  // This asks whether food lots are present, not whether there are any: owned food facts with an
  // empty lot list allow consumption, a plain inventory does not.
  if (set.consumption && (set.consumption->clock != set.clock || !set.food_lots)) return failure();
  if (set.loadout && set.loadout->head_word == 0) {
    const CombatInventoryRow* hands = hands_row(set.inventory);
    // A checked row never has item 0, so 0 can stand for empty hands without ambiguity. With item
    // 2 in the hands the first word must be 2. A loadout with a non-zero head word skips this
    // comparison.
    if (set.loadout->words[0] != (hands ? hands->item : 0)) return failure();
  }
  return ok();
}

}  // namespace

Result<Strike> decode_strike(WireCursor& cursor) {
  Strike s;
  s.striker = KQ_TRY(read_wire_u64(cursor));
  s.sequence = KQ_TRY(read_wire_u64(cursor));
  s.target = KQ_TRY(read_wire_u64(cursor));
  s.verdict = KQ_TRY(read_wire_u8(cursor));
  s.amount = KQ_TRY(read_wire_u16(cursor));
  const std::uint8_t flag = KQ_TRY(read_wire_u8(cursor));
  // Verdict 2 takes any amount and a flag of 0 or 1; verdicts 0, 1 and 3 need both to be zero. So
  // verdict 2 with amount 500 and flag 1 passes, and verdict 1 with amount 5 fails. The flag stays
  // a raw byte until here so that a value such as 2 is refused and not turned into true.
  const bool valid = s.verdict == 2 ? flag <= 1 : s.verdict <= 3 && s.amount == 0 && flag == 0;
  if (!valid) return decode_failure("strike verdict");
  s.flag = flag == 1;
  return s;
}

Result<ForgeOrderView> decode_forge_order_view(WireCursor& cursor, std::uint64_t clock) {
  ForgeOrderView v;
  v.kind = KQ_TRY(read_wire_u16(cursor));
  v.order = KQ_TRY(read_wire_u64(cursor));
  v.start = KQ_TRY(read_wire_u64(cursor));
  v.end = KQ_TRY(read_wire_u64(cursor));
  v.count = KQ_TRY(read_wire_u32(cursor));
  v.reserved_a = KQ_TRY(read_wire_u16(cursor));
  v.reserved_b = KQ_TRY(read_wire_u16(cursor));
  // At clock 500, a start of 500 with an end of 501 passes, while a start of 501 fails. The end is
  // compared with the start alone, so it may lie beyond the clock.
  if (v.start > clock || v.kind == 0 || v.order == 0 || v.start == 0 || v.count == 0 ||
      v.end <= v.start || v.reserved_a != 0 || v.reserved_b != 0)
    return decode_failure("forge order view");
  return v;
}

bool strikes_out_of_order(const std::vector<Strike>& strikes) {
  for (std::size_t i = 1; i < strikes.size(); ++i)
    if (strikes[i - 1].sequence >= strikes[i].sequence) return true;
  return false;
}

Result<CombatPrivateSet> decode_combat_private(WireCursor& cursor) {
  const std::uint16_t version = KQ_TRY(read_wire_u16(cursor));
  if (version != kVersion) return decode_failure("combat baseline version");
  CombatPrivateSet set;
  set.scope = KQ_TRY(read_unit_scope(cursor));
  set.pose = KQ_TRY(decode_off_ground_pose(cursor));
  set.pose_word = KQ_TRY(read_wire_u64(cursor));
  set.clock = KQ_TRY(read_wire_u64(cursor));
  set.identity = KQ_TRY(read_wire_identity(cursor));
  const std::uint8_t food_facts = KQ_TRY(read_wire_u8(cursor));
  if (food_facts == 0) {
    set.inventory = KQ_TRY(decode_combat_inventory(cursor, kCombatItemBound));
  } else if (food_facts == 1) {
    // Owned food facts bring their own inventory, so this branch fills both fields. Setting
    // food_lots, even to an empty list, is what later marks the set as having food facts.
    OwnedFoodFacts owned = KQ_TRY(decode_owned_food_facts(cursor));
    set.inventory = std::move(owned.inventory);
    set.food_lots = std::move(owned.lots);
  } else {
    return decode_failure("food facts presence");
  }
  set.inventory_word = KQ_TRY(read_wire_u64(cursor));
  set.scope_echo_0 = KQ_TRY(read_wire_u64(cursor));
  set.scope_echo_1 = KQ_TRY(read_wire_u64(cursor));
  set.grants = KQ_TRY(decode_grant_flag(cursor));
  set.grants_word = KQ_TRY(read_wire_u64(cursor));
  set.order = KQ_TRY(decode_order_state(cursor));
  // The pose and the grants lie apart on the wire, so their joint rule waits until both are read.
  if (!check_baseline_kernel(set.pose, set.grants)) return decode_failure("baseline kernel");

  // Taken here because the consumption decoder needs it: an eating that names a row covered by a
  // lot is refused there.
  const std::vector<ItemOwner> uncovered = filter_uncovered_items(set.inventory.rows, set.food_lots);
  set.order_word = KQ_TRY(read_wire_u64(cursor));
  set.saved_context = KQ_TRY(decode_saved_combat_context(cursor, kCombatFactsVersion));
  set.first_value = KQ_TRY(read_wire_u16(cursor));
  set.first_limit = KQ_TRY(read_wire_u16(cursor));
  set.second_value = KQ_TRY(read_wire_u16(cursor));
  set.second_limit = KQ_TRY(read_wire_u16(cursor));
  set.claim = KQ_TRY(decode_claim(cursor));
  set.consumption = KQ_TRY(decode_consumption_facts(cursor, uncovered));

  const std::uint8_t strike_count = KQ_TRY(read_wire_u8(cursor));
  if (strike_count > kStrikeBound) return decode_failure("strike count");
  set.strikes = KQ_TRY(collect_list(cursor, strike_count, decode_strike));

  const std::uint8_t loadout = KQ_TRY(read_wire_u8(cursor));
  if (loadout > 1) return decode_failure("loadout view presence");
  if (loadout == 1) set.loadout = KQ_TRY(decode_loadout_view(cursor));
  const std::uint8_t forge = KQ_TRY(read_wire_u8(cursor));
  if (forge > 1) return decode_failure("forge order view presence");
  if (forge == 1) set.forge_order = KQ_TRY(decode_forge_order_view(cursor, set.clock));

  // Strikes are checked first, so a set that breaks both groups of rules reports the strike
  // phrase.
  KQ_TRY(check_strikes(set));
  KQ_TRY(check_set(set));
  return set;
}

// Bytes appended before a refusal stay in the output. The strike and set rules that decoding ends
// with are not run here.
Status encode_combat_private(Bytes& out, const CombatPrivateSet& set) {
  write_wire_u16(out, kVersion);
  write_unit_scope(out, set.scope);
  // The pose goes out in two calls, body then off-ground tail, where decoding takes both in one.
  encode_pose(out, set.pose, true);
  encode_off_ground_tail(out, set.pose);
  write_wire_u64(out, set.pose_word);
  write_wire_u64(out, set.clock);
  out.insert(out.end(), set.identity.begin(), set.identity.end());
  out.push_back(set.food_lots ? 1 : 0);
  if (set.food_lots) {
    if (!encode_owned_food_facts(out, {set.inventory, *set.food_lots}))
      return decode_failure("validated owned food facts");
  } else if (!encode_combat_inventory(out, set.inventory, kCombatItemBound)) {
    return decode_failure("validated combat inventory");
  }
  write_wire_u64(out, set.inventory_word);
  write_wire_u64(out, set.scope_echo_0);
  write_wire_u64(out, set.scope_echo_1);
  encode_grant_flag(out, set.grants);
  write_wire_u64(out, set.grants_word);
  encode_order_state(out, set.order);
  write_wire_u64(out, set.order_word);
  if (!encode_saved_combat_context(out, set.saved_context, kCombatFactsVersion))
    return decode_failure("validated combat public context");
  write_wire_u16(out, set.first_value);
  write_wire_u16(out, set.first_limit);
  write_wire_u16(out, set.second_value);
  write_wire_u16(out, set.second_limit);
  encode_claim(out, set.claim);
  encode_consumption_facts(out, set.consumption);
  // The count is refused before any strike is written, with the phrase the decoder uses.
  KQ_TRY(encode_count_u8(out, set.strikes.size(), kStrikeBound, "strike count"));
  for (const Strike& s : set.strikes) {
    write_wire_u64(out, s.striker);
    write_wire_u64(out, s.sequence);
    write_wire_u64(out, s.target);
    out.push_back(s.verdict);
    // Outside verdict 2 the amount and flag go out as zero whatever the strike holds, since the
    // decoder accepts nothing else: verdict 1 with amount 5 is written with amount 0.
    const bool weighed = s.verdict == 2;
    write_wire_u16(out, weighed ? s.amount : 0);
    out.push_back(weighed && s.flag ? 1 : 0);
  }
  out.push_back(set.loadout ? 1 : 0);
  if (set.loadout) KQ_TRY(encode_loadout_view(out, *set.loadout));
  out.push_back(set.forge_order ? 1 : 0);
  if (const auto& v = set.forge_order) {
    write_wire_u16(out, v->kind);
    write_wire_u64(out, v->order);
    write_wire_u64(out, v->start);
    write_wire_u64(out, v->end);
    write_wire_u32(out, v->count);
    write_wire_u16(out, v->reserved_a);
    write_wire_u16(out, v->reserved_b);
  }
  return ok();
}

}  // namespace kq::protocol
