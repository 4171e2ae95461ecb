// The workday records: the bounded, ordered inventory that a workday baseline carries, the
// workday public set (its scope, up to three public actors and up to four doors), the workday
// baseline (a household baseline with the inventory in place of its equipment view and a final
// revision word), and the scoped public identity (tag 39) that puts two words before a set.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/household_welcomes.h"
#include "kq/protocol/public_definition.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct InventoryEntry {
  std::uint64_t identity = 0;  // non-zero, ascending
  std::uint16_t kind = 0;      // at most 255
  std::uint64_t word = 0;      // non-zero
  std::uint8_t custody = 0;    // 0 or 1; at most one entry in custody
  std::uint32_t value = 0;     // non-zero
  friend bool operator==(const InventoryEntry&, const InventoryEntry&) = default;
};

struct WorkdayInventory {
  std::array<std::uint64_t, 3> revisions{};
  std::uint16_t capacity = 1;           // 1 to 32; bounds the entries out of custody
  std::vector<InventoryEntry> entries;  // at most 16
  friend bool operator==(const WorkdayInventory&, const WorkdayInventory&) = default;
};

struct WorkdayActor {
  PublicDefinition definition;
  std::uint8_t flag = 0;         // 0 or 1
  std::uint8_t first_byte = 0;   // 0 to 3
  std::uint8_t second_byte = 0;  // 0 to 3
  std::uint16_t number = 0;
  std::uint64_t word = 0;
  friend bool operator==(const WorkdayActor&, const WorkdayActor&) = default;
};

struct WorkdayDoor {
  std::uint16_t number = 0;  // non-zero, ascending
  std::uint64_t word = 0;    // non-zero
  bool pose = false;
  friend bool operator==(const WorkdayDoor&, const WorkdayDoor&) = default;
};

struct WorkdayPublicSet {  // tag 36
  std::array<std::uint64_t, 5> scope{};  // non-zero
  std::vector<WorkdayActor> actors;      // at most 3, ascending by definition word 1
  std::vector<WorkdayDoor> doors;        // at most 4
  friend bool operator==(const WorkdayPublicSet&, const WorkdayPublicSet&) = default;
};

struct WorkdayBaseline {  // tag 35
  // Its equipment view is derived from the inventory and not written.
  HouseholdBaseline household;
  WorkdayInventory inventory;
  std::uint64_t final_revision = 0;
  friend bool operator==(const WorkdayBaseline&, const WorkdayBaseline&) = default;
};

struct ScopedPublicIdentity {  // tag 39
  std::uint64_t public_word_1 = 0, public_word_2 = 0;  // non-zero
  WorkdayPublicSet public_set;
  friend bool operator==(const ScopedPublicIdentity&, const ScopedPublicIdentity&) = default;
};

Status check_inventory_shape(const WorkdayInventory& inventory);  // "inventory shape"
Result<WorkdayInventory> decode_workday_inventory(WireCursor& cursor);  // "inventory entry bound"
Status encode_workday_inventory(Bytes& out, const WorkdayInventory& inventory);

// The household part's equipment view: revision words 1 and 2, the capacity and the entries
// without their values.
EquipmentView inventory_equipment_view(const WorkdayInventory& inventory);

// "workday public scope", "workday actor bound", "workday public actor", "workday door bound",
// "door pose", "workday door record".
Result<WorkdayPublicSet> decode_workday_public(WireCursor& cursor);
// Refuses more actors or doors than the decoder reads, with its bound texts.
Status encode_workday_public(Bytes& out, const WorkdayPublicSet& set);

// "baseline kernel", "workday baseline revisions" and the household baseline's own texts.
Result<WorkdayBaseline> decode_workday_baseline(WireCursor& cursor);
// "validated workday inventory" for an inventory that breaks its shape.
Status encode_workday_baseline(Bytes& out, const WorkdayBaseline& baseline);

Result<ScopedPublicIdentity> decode_scoped_public_identity(WireCursor& cursor);  // "scoped public identity"
Status encode_scoped_public_identity(Bytes& out, const ScopedPublicIdentity& message);

}  // namespace kq::protocol
