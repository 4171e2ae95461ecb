// Commands and their terminals as one record each: the command kind chooses the family, whose
// codec reads the whole command from its head. The order (kind 2) and control (kind 3) families
// and the outcome tails of the order, control, activity and combat terminals live here; every
// other family has its own file. Also the small parts that the baselines share: the order state,
// the grant byte and the kernel check, and the public activity rule of units.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/activity_operands.h"
#include "kq/protocol/collection_messages.h"
#include "kq/protocol/combat_command.h"
#include "kq/protocol/command_head.h"
#include "kq/protocol/depot_messages.h"
#include "kq/protocol/letter_messages.h"
#include "kq/protocol/linked_combat.h"
#include "kq/protocol/loadout_messages.h"
#include "kq/protocol/notice_messages.h"
#include "kq/protocol/operations.h"
#include "kq/protocol/page_messages.h"
#include "kq/protocol/pose.h"
#include "kq/protocol/recovery_life.h"
#include "kq/protocol/table_messages.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

// The operation of kind 1 or 6; the kind is the type's.
template <std::uint16_t Kind>
struct OperationCommand {
  Operation operation;
  friend bool operator==(const OperationCommand&, const OperationCommand&) = default;
};

template <std::uint16_t Kind>
struct OperationTerminal {
  TerminalFields fields;
  friend bool operator==(const OperationTerminal&, const OperationTerminal&) = default;
};

struct OrderOperands {  // kind 2
  std::optional<std::uint64_t> life;
  CommandPrincipal principal;
  std::uint64_t word1 = 0;
  std::uint64_t word2 = 0;  // not 0
  std::uint64_t word3 = 0;  // not all ones
  std::uint8_t mode = 0;    // 0 or 1
  std::uint8_t option = 0;  // 0 to 3; 0 in mode 1
  friend bool operator==(const OrderOperands&, const OrderOperands&) = default;
};

// Kind 3 never carries a physical life envelope, so the record has no place for one.
struct ControlOperands {
  CommandPrincipal principal;
  std::uint64_t word = 0;  // not 0
  bool flag = false;
  friend bool operator==(const ControlOperands&, const ControlOperands&) = default;
};

struct OrderControlTail {
  std::uint8_t status = 0;  // at most 9
  std::uint64_t value = 0;  // not 0
  std::array<std::uint64_t, 3> results{};
  friend bool operator==(const OrderControlTail&, const OrderControlTail&) = default;
};

struct OrderTerminal {
  OrderOperands operands;
  OrderControlTail tail;
  friend bool operator==(const OrderTerminal&, const OrderTerminal&) = default;
};

struct ControlTerminal {
  ControlOperands operands;
  OrderControlTail tail;
  friend bool operator==(const ControlTerminal&, const ControlTerminal&) = default;
};

struct ActivityTerminal {
  ActivityOriginal original;
  std::uint8_t status = 0;  // below 10
  std::uint8_t reason = 0;  // below 27; 0 with status 0
  std::uint64_t value = 0;  // not 0
  std::array<std::uint64_t, 3> results{};
  friend bool operator==(const ActivityTerminal&, const ActivityTerminal&) = default;
};

struct CombatTerminal {
  CombatOriginal original;
  std::uint8_t status = 0;  // 0 to 11; 10 for actions 4 and 5, 11 for action 5 only
  std::uint64_t value = 0;  // not 0
  std::uint64_t middle = 0;
  std::uint64_t last = 0;  // not 0
  friend bool operator==(const CombatTerminal&, const CombatTerminal&) = default;
};

using CommandOriginal =
    std::variant<OperationCommand<1>, OperationCommand<6>, OrderOperands, ControlOperands,
                 ActivityOriginal, CombatOriginal, CollectionOriginal, DepotOriginal,
                 RecoveryLifeOriginal, NoticeOriginal, LoadoutOriginal, TableOriginal,
                 PageOriginal, TargetPageOriginal, LetterOriginal, LinkedCombatOriginal>;

using CommandTerminal =
    std::variant<OperationTerminal<1>, OperationTerminal<6>, OrderTerminal, ControlTerminal,
                 ActivityTerminal, CombatTerminal, CollectionTerminal, DepotTerminal,
                 RecoveryResult, NoticeTerminal, LoadoutTerminal, TableTerminal, PageTerminal,
                 TargetPageTerminal, LetterTerminal, LinkedCombatTerminal>;

// "command codec" for a kind outside 1 to 20 or 12; the family's own texts after that.
Result<CommandOriginal> decode_command_original(WireCursor& cursor);
// The tails fail with "command terminal", "activity terminal", "combat outcome" or
// "collection outcome"; "command outcome kind" when the fallback meets another family.
Result<CommandTerminal> decode_command_terminal(WireCursor& cursor);

// Encoders write what the record holds. They refuse only what a family encoder refuses
// ("validated recovery original", "validated recovery result", and the notice and loadout
// encoders' own texts), appending nothing for the offending command.
Status encode_command_original(Bytes& out, const CommandOriginal& original);
Status encode_command_terminal(Bytes& out, const CommandTerminal& terminal);

struct OrderState {
  std::uint64_t word1 = 0, word2 = 0;
  std::uint8_t byte1 = 0;  // 0 to 3
  std::uint8_t byte2 = 0;  // 0 to 6
  friend bool operator==(const OrderState&, const OrderState&) = default;
};

struct GrantFlags {
  bool first = false;   // bit 0
  bool second = false;  // bit 1
  friend bool operator==(const GrantFlags&, const GrantFlags&) = default;
};

Result<OrderState> decode_order_state(WireCursor& cursor);  // "order state"
void encode_order_state(Bytes& out, const OrderState& state);
Result<GrantFlags> decode_grant_flag(WireCursor& cursor);  // "grant boolean"
void encode_grant_flag(Bytes& out, const GrantFlags& flags);

// A baseline's kernel is at rest: with the second grant flag the pose is not airborne;
// without it the pose is a ground pose.
bool check_baseline_kernel(const Pose& pose, const GrantFlags& grant);

bool is_public_activity_allowed(std::uint64_t unit, std::uint8_t activity);

}  // namespace kq::protocol
