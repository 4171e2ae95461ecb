/*
 * Converts table commands, their results, table facts and public table lists to and from bytes,
 * and holds the rules for which field values may occur together. Decoders read all fields of a
 * record in wire order and then run its check, so the rules can compare fields freely. Records
 * nest: a terminal contains an original, and a facts status contains facts and, for one disclosure
 * value, a view with its pieces. Game number 1 or 2 selects the piece counts, states and pose
 * rules throughout.
 */
#include "kq/protocol/table_messages.h"

#include <array>

#include "kq/base/decode.h"
#include "kq/protocol/list_elements.h"

namespace kq::protocol {
namespace {

// The square of 500, so distances are compared without a square root.
constexpr std::int64_t kTableRadiusSquared = 250000;

// The edge counts as on the table: x 300 and z 400 give exactly 250000 and pass, while x 301 does
// not.
bool on_table(const TablePose& pose) {
  // Widened before multiplying, because two squares of -32768 add up to one more than a signed
  // 32-bit value holds.
  const std::int64_t x = pose.x, z = pose.z;
  return pose.quarter <= 3 && x * x + z * z <= kTableRadiusSquared;
}

bool at_rest(const TablePose& pose) { return pose == TablePose{}; }

// State 0 fits every game; states 1 to 4 belong to game 1, and 5 to 8 to game 2.
bool state_fits_game(std::uint8_t state, std::uint8_t game) {
  return state == 0 || (game == 1 && state >= 1 && state <= 4) ||
         (game == 2 && state >= 5 && state <= 8);
}

bool move_pose_valid(const TablePose& pose, std::uint8_t game) {
  return on_table(pose) && (!pose.face_up || game == 2);
}

}  // namespace

// Checks only the bit layout. Whether the position lies on the table is left to the checks of the
// enclosing records.
Result<TablePose> decode_table_pose(WireCursor& cursor) {
  TablePose pose;
  // The cast restores the sign of a coordinate sent as unsigned: 0xFFFF becomes -1.
  pose.x = static_cast<std::int16_t>(KQ_TRY(read_wire_u16(cursor)));
  pose.z = static_cast<std::int16_t>(KQ_TRY(read_wire_u16(cursor)));
  const std::uint8_t bits = KQ_TRY(read_wire_u8(cursor));
  // The low two bits are the quarter and the third is face_up, so 6 means quarter 2, face up.
  // Higher bits are refused, which leaves each pose one encoding.
  if (bits >= 8) return decode_failure("table pose bits");
  pose.quarter = bits & 0x03;
  pose.face_up = (bits & 0x04) != 0;
  return pose;
}

void encode_table_pose(Bytes& out, const TablePose& pose) {
  write_wire_u16(out, static_cast<std::uint16_t>(pose.x));
  write_wire_u16(out, static_cast<std::uint16_t>(pose.z));
  // The mask keeps a quarter above 3 from spilling into the face_up bit.
  out.push_back(static_cast<std::uint8_t>((pose.quarter & 0x03) | (pose.face_up ? 4 : 0)));
}

// The action decides which other operands may be set. Action 0 names a game but no move, actions 1
// and 2 name neither, and action 3 needs a full move.
Status check_table_operands(const TableOriginal& o) {
  const auto refuse = [] { return decode_failure("table operands"); };
  if (o.seat != 1 && o.seat != 2) return refuse();
  // Unused move fields must hold their defaults, so that leftover values cannot ride along with an
  // action that has no move.
  const bool no_move = o.move_word == 0 && o.piece == 0 && at_rest(o.from) && at_rest(o.to);
  switch (o.action) {
    case 0:
      if ((o.game == 1 || o.game == 2) && no_move) return ok();
      return refuse();
    case 1:
    case 2:
      if (o.game == 0 && no_move) return ok();
      return refuse();
    case 3:
      if (o.game != 1 && o.game != 2) return refuse();
      if (o.move_word == 0) return refuse();
      // Piece indexes start at 0, so the last valid one is 31 in game 1 and 27 in game 2.
      if (o.piece >= (o.game == 1 ? 32 : 28)) return refuse();
      if (!move_pose_valid(o.from, o.game) || !move_pose_valid(o.to, o.game)) return refuse();
      // The whole pose is compared, so turning a piece on the spot counts as a move, but changing
      // nothing does not.
      if (o.from == o.to) return refuse();
      return ok();
    default:
      return refuse();
  }
}

Result<TableOriginal> decode_table_original(WireCursor& cursor) {
  TableOriginal o;
  o.life = KQ_TRY(decode_command_kind(cursor, kTableCommandKind, "table original codec"));
  o.principal = KQ_TRY(decode_command_principal(cursor));
  o.seat = KQ_TRY(read_wire_u8(cursor));
  o.action = KQ_TRY(read_wire_u8(cursor));
  o.game = KQ_TRY(read_wire_u8(cursor));
  o.move_word = KQ_TRY(read_wire_u32(cursor));
  o.piece = KQ_TRY(read_wire_u8(cursor));
  o.from = KQ_TRY(decode_table_pose(cursor));
  o.to = KQ_TRY(decode_table_pose(cursor));
  KQ_TRY(check_table_operands(o));
  return o;
}

void encode_table_original(Bytes& out, const TableOriginal& o) {
  encode_command_kind(out, o.life, kTableCommandKind);
  encode_command_principal(out, o.principal);
  out.push_back(o.seat);
  out.push_back(o.action);
  out.push_back(o.game);
  write_wire_u32(out, o.move_word);
  out.push_back(o.piece);
  encode_table_pose(out, o.from);
  encode_table_pose(out, o.to);
}

// Each outcome allows its own set of reasons, and only outcome 0 carries results, both non-zero.
// accepted starts as false, so an unknown outcome or a zero first_word is refused without a branch
// of its own. second_word is not restricted.
Status check_table_terminal(const TableTerminal& t) {
  const bool results_zero = t.first_result == 0 && t.second_result == 0;
  bool accepted = false;
  if (t.first_word != 0) {
    switch (t.outcome) {
      case 0:
        accepted = t.reason == 0 && t.first_result != 0 && t.second_result != 0;
        break;
      case 1:
        accepted = t.reason == 7 && results_zero;
        break;
      case 2:
        accepted = t.reason == 0 && results_zero;
        break;
      case 3:
        accepted = (t.reason == 12 || t.reason == 27 || t.reason == 28 || t.reason == 29) &&
                   results_zero;
        break;
      default:
        break;
    }
  }
  if (!accepted) return decode_failure("table terminal");
  return ok();
}

Result<TableTerminal> decode_table_terminal(WireCursor& cursor) {
  TableTerminal t;
  // The embedded original is fully checked here, so a bad one is reported with its own phrase
  // before the outcome is read.
  t.original = KQ_TRY(decode_table_original(cursor));
  t.outcome = KQ_TRY(read_wire_u8(cursor));
  t.reason = KQ_TRY(read_wire_u8(cursor));
  t.first_word = KQ_TRY(read_wire_u64(cursor));
  t.second_word = KQ_TRY(read_wire_u64(cursor));
  t.first_result = KQ_TRY(read_wire_u32(cursor));
  t.second_result = KQ_TRY(read_wire_u32(cursor));
  KQ_TRY(check_table_terminal(t));
  return t;
}

void encode_table_terminal(Bytes& out, const TableTerminal& t) {
  encode_table_original(out, t.original);
  out.push_back(t.outcome);
  out.push_back(t.reason);
  write_wire_u64(out, t.first_word);
  write_wire_u64(out, t.second_word);
  write_wire_u32(out, t.first_result);
  write_wire_u32(out, t.second_result);
}

Status check_table_inspection_scope(const TableFacts& facts) {
  for (std::uint64_t word : facts.scope.words)
    if (word == 0) return decode_failure("table inspection scope");
  if (facts.table == 0 || (facts.game != 1 && facts.game != 2))
    return decode_failure("table inspection scope");
  return ok();
}

Result<TableFacts> decode_table_facts(WireCursor& cursor) {
  if (KQ_TRY(read_wire_u16(cursor)) != 1) return decode_failure("table facts codec");
  TableFacts facts;
  facts.scope = KQ_TRY(read_unit_scope(cursor));
  facts.table = KQ_TRY(read_wire_u64(cursor));
  facts.game = KQ_TRY(read_wire_u8(cursor));
  KQ_TRY(check_table_inspection_scope(facts));
  return facts;
}

void encode_table_facts(Bytes& out, const TableFacts& facts) {
  write_wire_u16(out, 1);
  write_unit_scope(out, facts.scope);
  write_wire_u64(out, facts.table);
  out.push_back(facts.game);
}

// Checks a view against the game of the facts around it. The layout fixes the number of pieces and
// how their indexes are judged.
Status check_table_view(const TableView& view, std::uint8_t game) {
  const auto refuse = [] { return decode_failure("table view"); };
  if (view.layout > 2 || (view.layout != 0 && view.layout_word == 0) || view.view_word == 0)
    return refuse();
  if (!state_fits_game(view.state, game)) return refuse();
  // Indexed by layout, which the first test has already limited to 0 to 2.
  const std::size_t expected[] = {0, 32, 28};
  if (view.pieces.size() != expected[view.layout]) return refuse();
  if (view.layout == 1) {
    for (std::size_t i = 0; i < view.pieces.size(); ++i) {
      const TablePiece& piece = view.pieces[i];
      // In layout 1 a piece's index must equal its place in the list, which rules out gaps and
      // duplicates without a table of seen indexes.
      if (!on_table(piece.pose) || piece.pose.face_up || piece.index != i) return refuse();
    }
  } else if (view.layout == 2) {
    std::array<bool, 28> seen{};
    for (const TablePiece& piece : view.pieces) {
      if (!on_table(piece.pose)) return refuse();
      // In layout 2, 255 may appear on several pieces as long as they lie face down. Indexes 0 to
      // 27 may each appear once, either way up.
      if (piece.index == 255) {
        if (piece.pose.face_up) return refuse();
      } else if (piece.index > 27 || seen[piece.index]) {
        return refuse();
      } else {
        seen[piece.index] = true;
      }
    }
  }
  return ok();
}

// Validates as it writes, so it also serves as the decoder's check. The view is checked after the
// facts are appended, so a refused view leaves those bytes in out.
Status encode_table_facts_status(Bytes& out, const TableFactsStatus& status) {
  KQ_TRY(check_table_inspection_scope(status.inspection));
  // Disclosure 0 must come with a view and a non-zero status_word; 1 to 3 must come without a
  // view.
  if (status.disclosure > 3 || (status.disclosure == 0) != status.view.has_value() ||
      (status.disclosure == 0 && status.status_word == 0))
    return decode_failure("table disclosure shape");
  encode_table_facts(out, status.inspection);
  write_wire_u64(out, status.status_word);
  out.push_back(status.disclosure);
  if (!status.view) return ok();
  const TableView& view = *status.view;
  KQ_TRY(check_table_view(view, status.inspection.game));
  out.push_back(view.layout);
  write_wire_u32(out, view.layout_word);
  write_wire_u32(out, view.view_word);
  out.push_back(view.state);
  out.push_back(static_cast<std::uint8_t>(view.pieces.size()));  // 0, 28 or 32 by the check
  for (const TablePiece& piece : view.pieces) {
    out.push_back(piece.index);
    encode_table_pose(out, piece.pose);
  }
  return ok();
}

Result<TableFactsStatus> decode_table_facts_status(WireCursor& cursor) {
  TableFactsStatus status;
  status.inspection = KQ_TRY(decode_table_facts(cursor));
  status.status_word = KQ_TRY(read_wire_u64(cursor));
  status.disclosure = KQ_TRY(read_wire_u8(cursor));
  if (status.disclosure >= 4) return decode_failure("table facts status");
  if (status.disclosure == 0) {
    TableView view;
    view.layout = KQ_TRY(read_wire_u8(cursor));
    view.layout_word = KQ_TRY(read_wire_u32(cursor));
    view.view_word = KQ_TRY(read_wire_u32(cursor));
    view.state = KQ_TRY(read_wire_u8(cursor));
    const std::uint8_t count = KQ_TRY(read_wire_u8(cursor));
    // This caps the list before it is read. The exact number for the layout is checked later, so 5
    // pieces pass here and are refused as a table view.
    if (count > 32) return decode_failure("table piece count");
    view.pieces = KQ_TRY(collect_list(cursor, count, [](WireCursor& c) -> Result<TablePiece> {
      TablePiece piece;
      piece.index = KQ_TRY(read_wire_u8(c));
      piece.pose = KQ_TRY(decode_table_pose(c));
      return piece;
    }));
    status.view = std::move(view);
  }
  // Encoding into a throwaway buffer runs the shape and view checks on the decoded value, so both
  // directions accept the same records.
  Bytes scratch;
  KQ_TRY(encode_table_facts_status(scratch, status));
  return status;
}

Result<std::vector<PublicTable>> decode_public_tables(WireCursor& cursor) {
  const std::uint8_t count = KQ_TRY(read_wire_u8(cursor));
  if (count >= 3) return decode_failure("public table count");
  std::vector<PublicTable> tables =
      KQ_TRY(collect_list(cursor, count, [](WireCursor& c) -> Result<PublicTable> {
        PublicTable table;
        table.game = KQ_TRY(read_wire_u8(c));
        table.table_word = KQ_TRY(read_wire_u32(c));
        table.state = KQ_TRY(read_wire_u8(c));
        return table;
      }));
  // The entries are judged after the whole list is read, so a truncated list is reported as such
  // first.
  for (const PublicTable& table : tables)
    if ((table.game != 1 && table.game != 2) || table.table_word == 0 ||
        !state_fits_game(table.state, table.game))
      return decode_failure("public table");
  // Games must strictly rise, which refuses duplicates as well as a wrong order; two tables can
  // only be game 1 and then game 2.
  for (std::size_t i = 1; i < tables.size(); ++i)
    if (tables[i].game <= tables[i - 1].game) return decode_failure("public table order");
  return tables;
}

// Only the count is checked here; the order and the field values are taken as the caller gives
// them.
Status encode_public_tables(Bytes& out, const std::vector<PublicTable>& tables) {
  KQ_TRY(encode_count_u8(out, tables.size(), 2, "public table count"));
  for (const PublicTable& table : tables) {
    out.push_back(table.game);
    write_wire_u32(out, table.table_word);
    out.push_back(table.state);
  }
  return ok();
}

// Numbers the 28 pairs with low no greater than high, row by row: 0 is (0, 0), 6 is (0, 6), 7 is
// (1, 1) and 27 is (6, 6). An index of 28 or more, including 255, gives no pair.
std::optional<std::pair<std::uint8_t, std::uint8_t>> domino_from_index(std::uint8_t index) {
  std::uint8_t n = 0;
  for (std::uint8_t low = 0; low <= 6; ++low)
    for (std::uint8_t high = low; high <= 6; ++high, ++n)
      if (n == index) return std::pair{low, high};
  return std::nullopt;
}

}  // namespace kq::protocol
