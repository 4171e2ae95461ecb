// The tabletop games of the inn: the two tables with their frames, seats and deal bands, the
// chess set in its starting layout, the double-six dominoes and where each dealt tile lies. One
// document compiled into the program, checked against the seats document.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/chain/producer_pin.h"
#include "kq/json/codec.h"

namespace kq::content {

class EmbeddedDocuments;

namespace tables {
using Pair = std::array<std::int32_t, 2>;
// load_tables accepts one board only: 8 squares a side of 80 mm each, centred on the frame's
// origin. The chess positions in piece_holds rest on those numbers.
struct Board {
  std::int32_t squares = 0;
  std::int32_t square_mm = 0;
  Pair centre_frame_mm{};
};
// The table's x and z axes as (east, north) vectors in millionths, so {1000000, 0} points due
// east. Together they must form a rotation, or the sides worked out for the seats would be
// mirrored or skewed.
struct Frame {
  Pair x_millionths{};
  Pair z_millionths{};
};
struct TableSeat {
  // Matches the id of a seat in the seats document and counts on across tables.
  std::uint8_t seat = 0;
  std::string source_id;
  std::string side;
};
// A strip along one side of the table where dealt tiles lie. The centre is in the table's frame,
// and both extents are full widths that must be positive.
struct Band {
  std::string side;
  Pair centre_frame_mm{};
  std::int32_t length_mm = 0;
  std::int32_t depth_mm = 0;
};
struct Table {
  std::uint8_t id = 0;
  std::string source_id;
  std::string label;
  std::string placement_id;
  // Must be 1 or 2.
  std::uint8_t cell = 0;
  // East, north and height in millimetres, each within 1000000 of zero. The height must equal
  // top_mm and be above floor_mm.
  std::array<std::int32_t, 3> centre{};
  std::int32_t floor_mm = 0;
  std::int32_t top_mm = 0;
  // At most 359, so a full turn is written as 0.
  std::uint16_t yaw_degrees = 0;
  std::int32_t play_radius_mm = 0;
  Frame frame;
  std::vector<TableSeat> seats;
  std::vector<Band> bands;
};
// Slot equals the piece's index in the list, and every other member follows from it; a piece off
// its starting square is refused.
struct ChessPiece {
  std::uint8_t slot = 0;
  std::string colour;
  std::string kind;
  std::int16_t x = 0;
  std::int16_t z = 0;
  std::uint8_t quarter = 0;
};
// x and z are the tile's centre in the table's frame. No table is named, because the same place is
// used on each table.
struct DealPlace {
  std::uint8_t slot = 0;
  std::string side;
  std::int16_t x = 0;
  std::int16_t z = 0;
  // Quarter turns, 0 to 3. Parity decides whether the tile's 52 mm or its 105 mm runs along x.
  std::uint8_t quarter = 0;
  std::string face;
};
struct Tables {
  std::string schema;
  Producer producer;
  std::uint8_t event = 0;
  Board board;
  Pair tile_mm{};
  std::vector<Table> tables;
  std::vector<ChessPiece> chess;
  // Entry i must equal the pair protocol::domino_from_index gives for i, so the list's order is
  // fixed as well as its content.
  std::vector<std::array<std::uint8_t, 2>> dominoes_set;
  std::vector<DealPlace> dominoes_deal;
};
}  // namespace tables

// In bytes, and inclusive: a text of exactly this size is still read.
inline constexpr std::size_t kTablesBound = 16384;

// Reads and checks a tables document; the seats document comes from `documents`.
Result<tables::Tables> load_tables(std::string_view text, EmbeddedDocuments& documents);

// A world position (east, north) in the frame of a table centred at (centre_east, centre_north),
// each coordinate rounded to the nearest millimetre, halves away from zero.
std::array<std::int64_t, 2> table_local_point(const tables::Frame& frame, std::int32_t centre_east,
                                              std::int32_t centre_north, std::int32_t east, std::int32_t north);

// The compiled-in document's text.
std::string_view compiled_tables_text();

}  // namespace kq::content

namespace kq::json {
// The Fields specialisations tie each struct to its JSON form. A struct can also be read from an
// array, where values are matched by place, so changing the order of a list changes what such an
// array means.
template <>
struct Fields<content::tables::Board> {
  using T = content::tables::Board;
  static constexpr std::string_view name = "Board";
  static constexpr auto list = FieldList{field("squares", &T::squares), field("square_mm", &T::square_mm),
                                          field("centre_frame_mm", &T::centre_frame_mm)};
};
template <>
struct Fields<content::tables::Frame> {
  using T = content::tables::Frame;
  static constexpr std::string_view name = "Frame";
  static constexpr auto list = FieldList{field("x_millionths", &T::x_millionths), field("z_millionths", &T::z_millionths)};
};
// As an array this reads [5, "tavern_table.002.stool.1", "south"]. The name and the number of
// fields appear in the error for a wrong length, which the tests compare.
template <>
struct Fields<content::tables::TableSeat> {
  using T = content::tables::TableSeat;
  static constexpr std::string_view name = "TableSeat";
  static constexpr auto list = FieldList{field("seat", &T::seat), field("source_id", &T::source_id), field("side", &T::side)};
};
template <>
struct Fields<content::tables::Band> {
  using T = content::tables::Band;
  static constexpr std::string_view name = "Band";
  static constexpr auto list = FieldList{field("side", &T::side), field("centre_frame_mm", &T::centre_frame_mm),
                                          field("length_mm", &T::length_mm), field("depth_mm", &T::depth_mm)};
};
template <>
struct Fields<content::tables::Table> {
  using T = content::tables::Table;
  static constexpr std::string_view name = "Table";
  static constexpr auto list = FieldList{
      field("id", &T::id),         field("source_id", &T::source_id), field("label", &T::label),
      field("placement_id", &T::placement_id), field("cell", &T::cell), field("centre", &T::centre),
      field("floor_mm", &T::floor_mm), field("top_mm", &T::top_mm), field("yaw_degrees", &T::yaw_degrees),
      field("play_radius_mm", &T::play_radius_mm), field("frame", &T::frame), field("seats", &T::seats),
      field("bands", &T::bands)};
};
template <>
struct Fields<content::tables::ChessPiece> {
  using T = content::tables::ChessPiece;
  static constexpr std::string_view name = "ChessPiece";
  static constexpr auto list = FieldList{field("slot", &T::slot), field("colour", &T::colour), field("kind", &T::kind),
                                          field("x", &T::x), field("z", &T::z), field("quarter", &T::quarter)};
};
template <>
struct Fields<content::tables::DealPlace> {
  using T = content::tables::DealPlace;
  static constexpr std::string_view name = "DealPlace";
  static constexpr auto list = FieldList{field("slot", &T::slot), field("side", &T::side), field("x", &T::x),
                                          field("z", &T::z), field("quarter", &T::quarter), field("face", &T::face)};
};
// A member added to Tables has to be listed here as well, or it is neither read nor written.
template <>
struct Fields<content::tables::Tables> {
  using T = content::tables::Tables;
  static constexpr std::string_view name = "Tables";
  static constexpr auto list = FieldList{
      field("schema", &T::schema), field("producer", &T::producer), field("event", &T::event),
      field("board", &T::board),   field("tile_mm", &T::tile_mm),   field("tables", &T::tables),
      field("chess", &T::chess),   field("dominoes_set", &T::dominoes_set),
      field("dominoes_deal", &T::dominoes_deal)};
};
}  // namespace kq::json
