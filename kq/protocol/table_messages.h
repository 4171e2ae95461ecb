// The table family: chess (game 1, 32 pieces) and dominoes (game 2, the 28 tiles of the
// double-six set). The table command (kind 16) and its terminal, the table facts message
// (tag 69) that names a table, the table facts status (tag 70) with an optional view of the
// pieces, the public tables of the combat public set, and the domino numbering.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/command_head.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

inline constexpr std::uint16_t kTableCommandKind = 16;

// Five bytes: x, z (signed 16-bit), then quarter in bits 0-1 and face_up in bit 2.
struct TablePose {
  std::int16_t x = 0;
  std::int16_t z = 0;
  std::uint8_t quarter = 0;
  bool face_up = false;
  friend bool operator==(const TablePose&, const TablePose&) = default;
};

struct TableOriginal {
  std::optional<std::uint64_t> life;
  CommandPrincipal principal;
  std::uint8_t seat = 1;
  std::uint8_t action = 0;
  std::uint8_t game = 0;
  std::uint32_t move_word = 0;
  std::uint8_t piece = 0;
  TablePose from;
  TablePose to;
  friend bool operator==(const TableOriginal&, const TableOriginal&) = default;
};

struct TableTerminal {
  TableOriginal original;
  std::uint8_t outcome = 0;
  std::uint8_t reason = 0;
  std::uint64_t first_word = 0;
  std::uint64_t second_word = 0;
  std::uint32_t first_result = 0;
  std::uint32_t second_result = 0;
  friend bool operator==(const TableTerminal&, const TableTerminal&) = default;
};

// The body of tag 69 (behind a format word 1 that is not stored).
struct TableFacts {
  UnitScope scope;
  std::uint64_t table = 0;
  std::uint8_t game = 1;
  friend bool operator==(const TableFacts&, const TableFacts&) = default;
};

struct TablePiece {
  std::uint8_t index = 0;
  TablePose pose;
  friend bool operator==(const TablePiece&, const TablePiece&) = default;
};

struct TableView {
  std::uint8_t layout = 0;  // 0 none, 1 chess, 2 dominoes
  std::uint32_t layout_word = 0;
  std::uint32_t view_word = 0;
  std::uint8_t state = 0;
  std::vector<TablePiece> pieces;  // at most 32
  friend bool operator==(const TableView&, const TableView&) = default;
};

// The body of tag 70.
struct TableFactsStatus {
  TableFacts inspection;
  std::uint64_t status_word = 0;
  std::uint8_t disclosure = 0;     // 0: a view follows
  std::optional<TableView> view;
  friend bool operator==(const TableFactsStatus&, const TableFactsStatus&) = default;
};

struct PublicTable {
  std::uint8_t game = 1;
  std::uint32_t table_word = 0;
  std::uint8_t state = 0;
  friend bool operator==(const PublicTable&, const PublicTable&) = default;
};

Result<TablePose> decode_table_pose(WireCursor& cursor);  // "table pose bits"
void encode_table_pose(Bytes& out, const TablePose& pose);

Result<TableOriginal> decode_table_original(WireCursor& cursor);
void encode_table_original(Bytes& out, const TableOriginal& original);
Status check_table_operands(const TableOriginal& original);  // "table operands"

Result<TableTerminal> decode_table_terminal(WireCursor& cursor);
void encode_table_terminal(Bytes& out, const TableTerminal& terminal);
Status check_table_terminal(const TableTerminal& terminal);  // "table terminal"

Result<TableFacts> decode_table_facts(WireCursor& cursor);
void encode_table_facts(Bytes& out, const TableFacts& facts);
Status check_table_inspection_scope(const TableFacts& facts);  // "table inspection scope"

// Decodes, then validates by encoding into a scratch buffer.
Result<TableFactsStatus> decode_table_facts_status(WireCursor& cursor);
// "table inspection scope", "table disclosure shape" or "table view".
Status encode_table_facts_status(Bytes& out, const TableFactsStatus& status);
Status check_table_view(const TableView& view, std::uint8_t game);  // "table view"

// Count 0 to 2; "public table count", "public table", "public table order".
Result<std::vector<PublicTable>> decode_public_tables(WireCursor& cursor);
// Writes the list unchecked but refuses more than two elements with "public table count".
Status encode_public_tables(Bytes& out, const std::vector<PublicTable>& tables);

// The (low, high) pips of a domino number 0 to 27, low first then high, low never above high.
std::optional<std::pair<std::uint8_t, std::uint8_t>> domino_from_index(std::uint8_t index);

}  // namespace kq::protocol
