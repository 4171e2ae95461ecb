// The operation (the operands of commands of kinds 1 and 6) and its terminal fields, and the
// equipment view: a bounded list of equipment items with their custody.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct Operation {
  std::optional<std::uint64_t> life;
  std::array<std::uint64_t, 10> words{};  // operation words 1 to 10; word 6 not 0
  std::uint8_t mode = 0;                  // kind 1: 0 or 1; kind 6: 0 or 2
  friend bool operator==(const Operation&, const Operation&) = default;
};

struct TerminalFields {
  Operation operation;
  std::uint8_t status = 0;  // at most 9
  std::uint64_t value = 0;  // not 0
  std::array<std::uint64_t, 4> results{};
  std::uint8_t result_mode = 0;
  friend bool operator==(const TerminalFields&, const TerminalFields&) = default;
};

struct EquipmentItem {
  std::uint64_t identity = 0;
  std::uint16_t kind = 0;  // at most 255
  std::uint64_t word = 0;
  bool custody = false;
  friend bool operator==(const EquipmentItem&, const EquipmentItem&) = default;
};

struct EquipmentView {
  std::uint64_t word_1 = 0, word_2 = 0;
  std::uint16_t capacity = 1;        // 1 to 32
  std::vector<EquipmentItem> items;  // at most 16
  friend bool operator==(const EquipmentView&, const EquipmentView&) = default;
};

// "operation codec", "operation range".
Result<Operation> decode_operation(WireCursor& cursor, std::uint16_t kind);
void encode_operation(Bytes& out, const Operation& operation, std::uint16_t kind);
Result<TerminalFields> decode_terminal_fields(WireCursor& cursor, std::uint16_t kind);  // "terminal fields"
void encode_terminal_fields(Bytes& out, const TerminalFields& fields, std::uint16_t kind);

// "equipment view bound", "equipment item", "equipment custody shape".
Result<EquipmentView> decode_equipment_view(WireCursor& cursor);
// Refuses more than 16 items with "equipment view bound".
Status encode_equipment_view(Bytes& out, const EquipmentView& view);

}  // namespace kq::protocol
