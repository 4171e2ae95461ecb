/*
 * Parses the tables document and refuses it at the first broken rule with a short error text.
 * load_tables drives the checks: values of the whole document first, then each table's fields, its
 * seats against the seats document and its bands, and last the chess layout, the domino set and
 * the deal. Seats are placed by turning their world positions into the table's frame with
 * table_local_point, while bands, pieces and tiles are already given in frame millimetres.
 * Rectangle tests double the centres instead of halving the extents, so integer arithmetic loses
 * no half millimetre.
 */
#include "kq/content/tables/tables.h"

#include <algorithm>

#include "kq/content/chain/embedded_documents.h"
#include "kq/content/chain/text_rules.h"
#include "kq/content/tables/tables_document.h"
#include "kq/content/world/polygon_geometry.h"
#include "kq/protocol/table_messages.h"

namespace kq::content {

namespace {

using geometry::dot;
using geometry::i128;
using geometry::Point128;
using geometry::widen;
using tables::Band;
using tables::Pair;
using tables::Table;

// The order is part of the format: band b must lie on side b, and deal slot k belongs to side k /
// 7, so slot 13 is east and slot 14 is north.
constexpr std::array<std::string_view, 4> kSides = {"south", "east", "north", "west"};
constexpr std::array<std::string_view, 8> kBackRank = {"rook", "knight", "bishop", "queen",
                                                       "king", "bishop", "knight", "rook"};

// v must not be the lowest 64-bit value, whose negation overflows. Callers pass values derived
// from 32-bit fields, which stay far from it.
std::int64_t abs64(std::int64_t v) { return v < 0 ? -v : v; }

// The side a frame point lies towards; ties go to north or south.
std::string_view direction(std::int64_t x, std::int64_t z) {
  // The strict comparison sends ties on: (5, -5) is south, and so is the origin, because z > 0
  // fails there.
  if (abs64(x) > abs64(z)) return x > 0 ? "east" : "west";
  return z > 0 ? "north" : "south";
}

bool is_north_or_south(std::string_view side) { return side == "south" || side == "north"; }

// A rectangle in frame coordinates: centre and full extents along x and z. The members hold
// 32-bit values, so their sums and doubled differences fit 64 bits; only squares need more.
struct Rect {
  std::int64_t x, z, extent_x, extent_z;
};

// A band's length runs along its table edge, which is the x axis for south and north and the z
// axis for east and west.
Rect band_rect(const Band& b) {
  const bool along_x = is_north_or_south(b.side);
  return {b.centre_frame_mm[0], b.centre_frame_mm[1], along_x ? b.length_mm : b.depth_mm,
          along_x ? b.depth_mm : b.length_mm};
}

// An even quarter keeps tile_mm as given, 52 along x and 105 along z; an odd one swaps them. Only
// parity counts here, so the range of quarter is left to check_deal.
Rect tile_rect(const tables::DealPlace& d, const Pair& tile) {
  const bool even = d.quarter % 2 == 0;
  return {d.x, d.z, even ? tile[0] : tile[1], even ? tile[1] : tile[0]};
}

// Touching edges count as overlap. Two 52 mm wide tiles in one row overlap at 52 mm between
// centres (104 <= 104) but not at 53 (106 > 104).
bool overlap(const Rect& a, const Rect& b) {
  return abs64(2 * (a.x - b.x)) <= a.extent_x + b.extent_x && abs64(2 * (a.z - b.z)) <= a.extent_z + b.extent_z;
}

// Unlike overlap, touching is fine here: a tile may lie flush with the band's edge.
bool inside(const Rect& tile, const Rect& band) {
  return 2 * abs64(tile.x - band.x) + tile.extent_x <= band.extent_x &&
         2 * abs64(tile.z - band.z) + tile.extent_z <= band.extent_z;
}

// Axes are in millionths, so a unit vector has a squared length near 10^12, held to 0.1 percent,
// and the dot product must be near zero. The last two conditions want z to be x turned a quarter,
// (c, s) giving (-s, c), within 2 millionths. They turn away a mirrored frame, which would pass
// the length and dot tests.
bool is_rotation(const tables::Frame& f) {
  // Squared norms and the dot product of two 32-bit vectors can pass 64 bits.
  const Point128 x = widen(f.x_millionths);
  const Point128 z = widen(f.z_millionths);
  const auto unit = [](const Point128& v) {
    const i128 n = dot(v, v);
    return n >= 999000000000 && n <= 1001000000000;
  };
  const i128 cosine = dot(x, z);
  return unit(x) && unit(z) && cosine >= -2000000 && cosine <= 2000000 &&
         abs64(std::int64_t{f.x_millionths[0]} - f.z_millionths[1]) <= 2 &&
         abs64(std::int64_t{f.z_millionths[0]} + f.x_millionths[1]) <= 2;
}

// p is the table's place counted from 1 and `earlier` holds the rows before it. Source and
// placement ids must be unique among the tables, while labels may repeat.
bool table_fields_hold(const Table& t, std::size_t p, std::span<const Table> earlier) {
  if (t.id != p || !is_content_id(t.source_id)) return false;
  for (const Table& e : earlier) {
    if (e.source_id == t.source_id || e.placement_id == t.placement_id) return false;
  }
  if (!is_printable(t.label, 32) || !is_printable(t.placement_id, 128) || (t.cell != 1 && t.cell != 2)) return false;
  if (std::ranges::any_of(t.centre, [](std::int32_t v) { return abs64(v) > 1000000; })) return false;
  return t.top_mm == t.centre[2] && t.floor_mm < t.centre[2] && t.yaw_degrees <= 359 && t.play_radius_mm == 500 &&
         is_rotation(t.frame);
}

Status check_table_seats(const Table& t, std::size_t p, const Seats& seats) {
  const std::string at = "table " + std::to_string(t.id);
  bool numbered = t.seats.size() == 4;
  // Seats are numbered on through the tables: table 1 has 1 to 4 and, with p = 2, table 2 has 5 to
  // 8. The flag in the loop condition keeps a list of the wrong length from being indexed.
  for (std::size_t i = 0; numbered && i < 4; ++i) numbered = t.seats[i].seat == 4 * p - 3 + i;
  if (!numbered) return fail(at + " seats");
  for (std::size_t i = 0; i < t.seats.size(); ++i) {
    const tables::TableSeat& ts = t.seats[i];
    const std::string seat_at = at + " seat " + std::to_string(ts.seat);
    const auto match = std::ranges::find(seats.seats, ts.seat, &seats::Seat::id);
    if (match == seats.seats.end()) return fail(seat_at);
    const bool known_side = std::ranges::find(kSides, ts.side) != kSides.end();
    const bool side_repeated =
        std::any_of(t.seats.begin(), t.seats.begin() + static_cast<std::ptrdiff_t>(i),
                    [&](const tables::TableSeat& e) { return e.side == ts.side; });
    // The stated side must agree with where the seat really lies: a local point of (0, -650) is
    // south. As sides may not repeat, the four seats take one side each.
    const auto local = table_local_point(t.frame, t.centre[0], t.centre[1], match->point[0], match->point[1]);
    if (match->kind != SeatKind::sit || match->source_id != ts.source_id || match->placement_id != t.placement_id ||
        !known_side || side_repeated || direction(local[0], local[1]) != ts.side) {
      return fail(seat_at);
    }
  }
  return ok();
}

Status check_table_bands(const Table& t) {
  const std::string at = "table " + std::to_string(t.id) + " bands";
  if (t.bands.size() != 4) return fail(at);
  for (std::size_t b = 0; b < 4; ++b) {
    const Band& band = t.bands[b];
    if (band.side != kSides[b] || band.length_mm <= 0 || band.depth_mm <= 0) return fail(at);
    const Rect r = band_rect(band);
    for (std::int64_t sx : {-1, 1}) {
      for (std::int64_t sz : {-1, 1}) {
        // Corners are in doubled millimetres, so the limit 1000000 is (2 * 500) squared: each
        // corner lies within the 500 mm play radius.
        const Point128 corner{2 * r.x + sx * r.extent_x, 2 * r.z + sz * r.extent_z};
        if (dot(corner, corner) > 1000000) return fail(at);
      }
    }
    if (direction(r.x, r.z) != band.side) return fail(at);
    for (std::size_t e = 0; e < b; ++e) {
      if (overlap(r, band_rect(t.bands[e]))) return fail(at);
    }
  }
  return ok();
}

// Slots 0 to 15 are ivory, 16 to 31 ebony, back rank before pawns in both. Square centres run from
// -280 to 280 in steps of 80. Slot 19 is an ebony queen at x = 3 * 80 - 280 = -40, z = 7 * 80 -
// 280 = 280.
bool piece_holds(const tables::ChessPiece& piece, std::size_t i) {
  const bool ivory = i < 16;
  const bool pawn = i % 16 >= 8;
  const std::int64_t rank = ivory ? (pawn ? 1 : 0) : (pawn ? 6 : 7);
  return piece.slot == i && piece.colour == (ivory ? "ivory" : "ebony") &&
         piece.kind == (pawn ? std::string_view("pawn") : kBackRank[i % 8]) &&
         piece.x == static_cast<std::int64_t>(i % 8) * 80 - 280 && piece.z == rank * 80 - 280 &&
         piece.quarter == (ivory ? 0 : 2);
}

// Expects tile_mm and the bands to have been checked already, since it builds its rectangles from
// them.
Status check_deal(const tables::Tables& doc) {
  if (doc.dominoes_deal.size() != 28) return fail("tables dominoes deal count");
  for (std::size_t k = 0; k < doc.dominoes_deal.size(); ++k) {
    const tables::DealPlace& d = doc.dominoes_deal[k];
    const std::string at = "tables dominoes deal slot " + std::to_string(k);
    const Rect tile = tile_rect(d, doc.tile_mm);
    for (std::size_t e = 0; e < k; ++e) {
      if (overlap(tile, tile_rect(doc.dominoes_deal[e], doc.tile_mm))) return fail(at);
    }
    if (d.slot != k || d.side != kSides[k / 7] || d.face != "down" || d.quarter > 3 ||
        std::int64_t{d.x} * d.x + std::int64_t{d.z} * d.z > 250000) {
      return fail(at);
    }
    // One deal serves both tables, so a tile must fit a band of its side on each of them.
    for (const Table& t : doc.tables) {
      const bool held = std::ranges::any_of(t.bands, [&](const Band& b) { return b.side == d.side && inside(tile, band_rect(b)); });
      if (!held) return fail(at);
    }
  }
  return ok();
}

}  // namespace

std::string_view compiled_tables_text() {
  return {reinterpret_cast<const char*>(kTablesDocument), sizeof kTablesDocument};
}

std::array<std::int64_t, 2> table_local_point(const tables::Frame& frame, std::int32_t centre_east,
                                              std::int32_t centre_north, std::int32_t east, std::int32_t north) {
  // Widened before subtracting, because the difference of two 32-bit values can need 33 bits.
  const Point128 d{i128{east} - centre_east, i128{north} - centre_north};
  // Each sum of products is below 2^65 in magnitude, so its millionth fits 64 bits.
  const auto round = [](i128 v) { return static_cast<std::int64_t>((v + (v < 0 ? -500000 : 500000)) / 1000000); };
  return {round(dot(widen(frame.x_millionths), d)), round(dot(widen(frame.z_millionths), d))};
}

Result<tables::Tables> load_tables(std::string_view text, EmbeddedDocuments& documents) {
  // Tested before parsing, so an oversized text costs no parse.
  if (text.size() > kTablesBound) return fail("tables bound");
  tables::Tables doc = KQ_TRY(json::read<tables::Tables>(text));
  if (doc.schema != "velquor.v4.tables/1") return fail("tables schema");
  if (!producer_pin_holds(doc.producer)) return fail("tables producer pin");
  if (doc.event != 52) return fail("tables event");
  if (doc.board.squares != 8 || doc.board.square_mm != 80 || doc.board.centre_frame_mm != Pair{0, 0}) {
    return fail("tables board");
  }
  if (doc.tile_mm != Pair{52, 105}) return fail("tables tile");
  if (doc.tables.size() != 2) return fail("tables row count");
  // Fetched only after the row count holds, so an error in the document's own header values is
  // reported ahead of one in the seats document.
  const Seats* seats = KQ_TRY(documents.seats());
  for (std::size_t i = 0; i < doc.tables.size(); ++i) {
    const Table& t = doc.tables[i];
    // The message carries the id found in the row, not its place: with the two rows swapped, the
    // first one is refused as table 2.
    if (!table_fields_hold(t, i + 1, std::span(doc.tables).first(i))) return fail("table " + std::to_string(t.id));
    KQ_TRY(check_table_seats(t, i + 1, *seats));
    KQ_TRY(check_table_bands(t));
  }
  if (doc.chess.size() != 32) return fail("tables chess count");
  for (std::size_t i = 0; i < doc.chess.size(); ++i) {
    if (!piece_holds(doc.chess[i], i)) return fail("tables chess slot " + std::to_string(doc.chess[i].slot));
  }
  bool set_holds = doc.dominoes_set.size() == 28;
  for (std::size_t i = 0; set_holds && i < 28; ++i) {
    // Index 0 to 6 are the dominoes with a blank half, so index 7 is {1, 1}. The pair must match
    // in order too: {1, 0} is refused at index 1.
    const auto domino = protocol::domino_from_index(static_cast<std::uint8_t>(i));
    set_holds = domino && doc.dominoes_set[i] == std::array<std::uint8_t, 2>{domino->first, domino->second};
  }
  if (!set_holds) return fail("tables dominoes set");
  KQ_TRY(check_deal(doc));
  return doc;
}

}  // namespace kq::content
