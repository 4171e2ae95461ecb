// The depot family: the depot command (kind 11) and its terminal, the depot facts message
// (tag 57) that names a depot contact, and the depot facts status (tag 58) that adds a
// disclosure and, when disclosed, the rows of the depot's store.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/command_head.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

inline constexpr std::uint16_t kDepotCommandKind = 11;

struct DepotOriginal {
  std::optional<std::uint64_t> life;
  CommandPrincipal principal;
  std::uint16_t depot = 1;
  std::uint8_t contact = 1;
  std::uint8_t direction = 0;
  std::uint64_t operand1 = 0, operand2 = 0, operand3 = 0, operand4 = 0, operand5 = 0;
  std::uint32_t operand6 = 0;
  friend bool operator==(const DepotOriginal&, const DepotOriginal&) = default;
};

struct DepotTerminal {
  DepotOriginal original;
  std::uint8_t status = 0;
  std::uint8_t reason = 0;
  std::uint64_t value = 0;
  std::uint64_t outcome1 = 0, outcome2 = 0, outcome3 = 0;
  friend bool operator==(const DepotTerminal&, const DepotTerminal&) = default;
};

// The body of tag 57.
struct DepotFacts {
  UnitScope scope;
  std::uint64_t inspection = 0;
  std::uint16_t depot = 1;
  std::uint8_t contact = 1;
  friend bool operator==(const DepotFacts&, const DepotFacts&) = default;
};

struct DepotRow {
  std::uint64_t key = 0;
  std::uint16_t definition = 0;  // below 256
  std::uint64_t row_word = 0;
  std::uint32_t count = 0;
  friend bool operator==(const DepotRow&, const DepotRow&) = default;
};

struct DepotStore {
  std::uint64_t store_word = 0;
  std::vector<DepotRow> rows;  // at most 24, keys strictly ascending
  friend bool operator==(const DepotStore&, const DepotStore&) = default;
};

struct DepotView {
  std::uint64_t scope_word = 0;  // equals word 2 (of 1 to 11) of the inspection's scope
  std::uint64_t home_cell = 2;
  std::uint64_t view_word = 0;
  DepotStore store;  // capacity 24 on the wire
  friend bool operator==(const DepotView&, const DepotView&) = default;
};

// The body of tag 58.
struct DepotFactsStatus {
  DepotFacts inspection_scope;
  std::uint64_t status_word1 = 0;
  std::uint64_t status_word2 = 0;
  std::uint8_t disclosure = 0;
  std::optional<DepotView> view;  // present exactly with disclosure 0
  friend bool operator==(const DepotFactsStatus&, const DepotFactsStatus&) = default;
};

Result<DepotOriginal> decode_depot_original(WireCursor& cursor);
void encode_depot_original(Bytes& out, const DepotOriginal& original);
Result<DepotTerminal> decode_depot_terminal(WireCursor& cursor);  // "depot terminal"
void encode_depot_terminal(Bytes& out, const DepotTerminal& terminal);

Result<DepotFacts> decode_depot_facts(WireCursor& cursor);
void encode_depot_facts(Bytes& out, const DepotFacts& facts);
Status check_depot_inspection_scope(const DepotFacts& facts);  // "depot inspection scope"

Result<DepotStore> decode_depot_store(WireCursor& cursor);
Status check_depot_store(const DepotStore& store);  // "depot store shape/definition"
Status encode_depot_store(Bytes& out, const DepotStore& store);

Result<DepotFactsStatus> decode_depot_facts_status(WireCursor& cursor);
Status encode_depot_facts_status(Bytes& out, const DepotFactsStatus& status);

}  // namespace kq::protocol
