/*
 * Tests the loader against the document compiled into the program. The rule tests parse that
 * document into a struct, change one thing, write it back as JSON and compare the loader's answer
 * with an expected text. Because loading stops at the first broken rule, the expected texts also
 * fix the order of the checks. The remaining tests cover known values, the frame arithmetic at its
 * extremes, the size bound and errors that come from the seats document.
 */
#include "kq/content/tables/tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "kq/content/chain/embedded_documents.h"

namespace kq::content {
namespace {

// Parses without load_tables' checks and returns a fresh value, so a test can alter it freely. The
// dereference relies on the compiled text being readable JSON of the right shape.
tables::Tables compiled() { return *json::read<tables::Tables>(compiled_tables_text()); }

// Folds success and failure into one string, so a single comparison covers both. Each call builds
// its own EmbeddedDocuments, which keeps one case's seats text from reaching the next.
std::string outcome(std::string_view text, EmbeddedTexts texts = EmbeddedDocuments::compiled_texts()) {
  EmbeddedDocuments documents(texts);
  const auto loaded = load_tables(text, documents);
  return loaded ? "ok" : loaded.error().text();
}

TEST(Tables, CompiledDocumentHoldsItsValues) {
  EmbeddedDocuments documents(EmbeddedDocuments::compiled_texts());
  const auto loaded = load_tables(compiled_tables_text(), documents);
  ASSERT_TRUE(loaded) << loaded.error().text();
  ASSERT_EQ(loaded->tables.size(), 2U);
  EXPECT_EQ(loaded->tables[1].placement_id, "cloverhollow.object.cloverhollow.inn.tavern_table.002.0.5746c7f03197");
  EXPECT_EQ(loaded->tables[0].seats[3].source_id, "tavern_table.001.stool.4");
  EXPECT_EQ(loaded->chess[4].kind, "king");
  // Slot 19 is ebony, since 19 >= 16, and 19 % 8 = 3 is the queen's file; its x is 3 * 80 - 280 =
  // -40.
  EXPECT_EQ(loaded->chess[19].kind, "queen");
  EXPECT_EQ(loaded->chess[19].x, -40);
  // Slot 31 is an ebony pawn on rank 6: 6 * 80 - 280 = 200.
  EXPECT_EQ(loaded->chess[31].z, 200);
  EXPECT_EQ(loaded->dominoes_set[7], (std::array<std::uint8_t, 2>{1, 1}));
  // Slot 13 is the last of the east tiles (13 / 7 = 1) and slot 27 the last of the west ones (27 /
  // 7 = 3).
  EXPECT_EQ(loaded->dominoes_deal[13].z, 180);
  EXPECT_EQ(loaded->dominoes_deal[27].z, -180);
}

TEST(Tables, LocalPoint) {
  const tables::Tables doc = compiled();
  // The seat is 505 mm west and 409 mm south of the centre; the rotated frame turns that into a
  // point straight south, 650 mm out.
  EXPECT_EQ(table_local_point(doc.tables[0].frame, 23995, 2340, 23490, 1931), (std::array<std::int64_t, 2>{0, -650}));
  EXPECT_EQ(table_local_point(doc.tables[1].frame, 25470, 6810, 25832, 7376), (std::array<std::int64_t, 2>{-212, 638}));
  // Exact at the extremes of the 32-bit range.
  const tables::Frame unit{{1000000, 0}, {0, 1000000}};
  // The difference is 2^32 - 1, which no 32-bit subtraction could hold.
  EXPECT_EQ(table_local_point(unit, -2147483647 - 1, 0, 2147483647, 0), (std::array<std::int64_t, 2>{4294967295, 0}));
  // Sums of products that pass 64 bits before they are rounded to millimetres.
  const tables::Frame wide{{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}};
  // Both differences are 2^32 - 1. The x sum is -(2^64 - 2^32), about -18446744069414.58 millions,
  // and rounds to -18446744069415. The z factors add up to -1, leaving -4294967295, which rounds
  // to -4295.
  EXPECT_EQ(table_local_point(wide, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX),
            (std::array<std::int64_t, 2>{-18446744069415, -4295}));
}

TEST(Tables, Rules) {
  // One change to a valid document and the exact text it must produce; "ok" marks changes that the
  // rules allow.
  struct Case {
    std::function<void(tables::Tables&)> change;
    std::string result;
  };
  const Case cases[] = {
      {[](auto& t) { t.schema = "VELQUOR.V4.TABLES/1"; }, "tables schema"},
      {[](auto& t) { t.producer.commit[3] = 'C'; }, "tables producer pin"},
      {[](auto& t) { t.producer.bytes = 0; }, "tables producer pin"},
      {[](auto& t) { t.event = 0; }, "tables event"},
      {[](auto& t) { t.board.square_mm = 81; }, "tables board"},
      {[](auto& t) { t.tile_mm = {105, 52}; }, "tables tile"},
      {[](auto& t) { t.tables.push_back(t.tables[0]); }, "tables row count"},
      {[](auto& t) { std::swap(t.tables[0], t.tables[1]); }, "table 2"},
      {[](auto& t) { t.tables[1].id = 7; }, "table 7"},
      {[](auto& t) { t.tables[1].placement_id = t.tables[0].placement_id; }, "table 2"},
      {[](auto& t) { t.tables[1].label = t.tables[0].label; }, "ok"},
      {[](auto& t) { t.tables[0].floor_mm = t.tables[0].centre[2]; }, "table 1"},
      {[](auto& t) { t.tables[0].top_mm += 1; }, "table 1"},
      {[](auto& t) { t.tables[0].cell = 3; }, "table 1"},
      {[](auto& t) { t.tables[0].yaw_degrees = 360; }, "table 1"},
      {[](auto& t) { t.tables[0].frame.z_millionths = {-t.tables[0].frame.z_millionths[0], -t.tables[0].frame.z_millionths[1]}; }, "table 1"},
      // Axes whose squared lengths pass 64 bits.
      {[](auto& t) { t.tables[0].frame.x_millionths = {INT32_MIN, INT32_MIN}; }, "table 1"},
      {[](auto& t) { t.tables[1].frame.z_millionths = {INT32_MIN, INT32_MIN}; }, "table 2"},
      {[](auto& t) { t.tables[0].seats[0].side = "South"; }, "table 1 seat 1"},
      {[](auto& t) { std::swap(t.tables[0].seats[0], t.tables[0].seats[1]); }, "table 1 seats"},
      {[](auto& t) { t.tables[0].seats.push_back(t.tables[0].seats[0]); }, "table 1 seats"},
      {[](auto& t) { t.tables[0].seats[1].source_id = "tavern_table.001.stool.9"; }, "table 1 seat 2"},
      {[](auto& t) { std::swap(t.tables[0].seats[0].side, t.tables[0].seats[2].side); }, "table 1 seat 1"},
      {[](auto& t) { std::swap(t.tables[0].bands[0], t.tables[0].bands[1]); }, "table 1 bands"},
      {[](auto& t) { t.tables[0].bands.pop_back(); }, "table 1 bands"},
      {[](auto& t) { t.tables[1].bands[2].depth_mm = 0; }, "table 2 bands"},
      {[](auto& t) { t.tables[0].bands[0].centre_frame_mm[1] = -400; }, "table 1 bands"},
      // An east band far out on its side, whose corners' squared distances pass 64 bits.
      {[](auto& t) { t.tables[0].bands[1].centre_frame_mm = {1550000000, 0}; }, "table 1 bands"},
      // Bands that each lie in the circle on their own side but overlap.
      {[](auto& t) {
         // Each band passes the circle and side tests alone, so only the overlap test can refuse
         // this pair.
         t.tables[0].bands[0].centre_frame_mm = {0, -200};
         // Depth 400 about z = -200 spans z from -400 to 0, reaching the line on which the east
         // band is centred.
         t.tables[0].bands[0].depth_mm = 400;
         t.tables[0].bands[1].centre_frame_mm = {250, 0};
       },
       "table 1 bands"},
      {[](auto& t) { t.chess.pop_back(); }, "tables chess count"},
      {[](auto& t) { t.chess[3].slot = 7; }, "tables chess slot 7"},
      {[](auto& t) { std::swap(t.chess[3].kind, t.chess[4].kind); }, "tables chess slot 3"},
      {[](auto& t) { t.chess[20].quarter = 0; }, "tables chess slot 20"},
      {[](auto& t) { t.dominoes_set[1] = {1, 0}; }, "tables dominoes set"},
      {[](auto& t) { t.dominoes_set.pop_back(); }, "tables dominoes set"},
      {[](auto& t) { t.dominoes_deal.pop_back(); }, "tables dominoes deal count"},
      {[](auto& t) { t.dominoes_deal[7].quarter = 0; }, "tables dominoes deal slot 7"},
      {[](auto& t) { t.dominoes_deal[1].x = -128; }, "tables dominoes deal slot 1"},
      {[](auto& t) { t.dominoes_deal[1].x = -127; }, "ok"},
      {[](auto& t) { t.dominoes_deal[5].face = "up"; }, "tables dominoes deal slot 5"},
      {[](auto& t) { t.dominoes_deal[5].quarter = 4; }, "tables dominoes deal slot 5"},
      {[](auto& t) { t.dominoes_deal[9].slot = 8; }, "tables dominoes deal slot 9"},
      {[](auto& t) { t.tables[1].bands[0].length_mm = 300; }, "tables dominoes deal slot 0"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Parsed anew for each case, so changes never add up.
    tables::Tables doc = compiled();
    cases[i].change(doc);
    // The index is printed on a mismatch, since several cases expect the same text and it alone
    // would not tell them apart.
    EXPECT_EQ(outcome(json::write_canonical(doc)), cases[i].result) << i;
  }
}

TEST(Tables, ReadingAndTheSeatsDocument) {
  std::string large(compiled_tables_text());
  // Pads with spaces to exactly the bound. Trailing white space is accepted, so this text loads,
  // while four more bytes of it are refused for size before any parsing.
  large.resize(kTablesBound, ' ');
  EXPECT_EQ(outcome(large + " \t\r\n"), "tables bound");
  EXPECT_EQ(outcome(large), "ok");
  // The reported place is where the extra object starts: the compiled text ends with a line break,
  // so that is the first column of a new line.
  EXPECT_EQ(outcome(std::string(compiled_tables_text()) + "{}"), "trailing characters at line 154 column 1");
  std::string seat_array = json::write_canonical(compiled());
  const std::string seat = R"({"seat":5,"source_id":"tavern_table.002.stool.1","side":"south"})";
  const auto at = seat_array.find(seat);
  // Without a match, replace would be called with npos and throw std::out_of_range instead of
  // failing cleanly.
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(outcome(std::string(seat_array).replace(at, seat.size(), R"([5,"tavern_table.002.stool.1","south"])")), "ok");
  // Only the start is compared, because the position in the text follows it.
  EXPECT_TRUE(outcome(std::string(seat_array).replace(at, seat.size(), R"([5,"tavern_table.002.stool.1"])"))
                  .starts_with("invalid length 2, expected struct TableSeat with 3 elements"));
  // Three tables fail before the seats are needed; with two, the seats document's error is the result.
  EmbeddedTexts texts = EmbeddedDocuments::compiled_texts();
  // An array where nine fields are expected, so reading the seats document fails as soon as it is
  // asked for.
  texts.seats = "[]";
  tables::Tables three = compiled();
  three.tables.push_back(three.tables[0]);
  EXPECT_EQ(outcome(json::write_canonical(three), texts), "tables row count");
  EXPECT_EQ(outcome(compiled_tables_text(), texts), "invalid length 0, expected struct Seats with 9 elements at line 1 column 2");
  // A stool that the seats document makes a bed is refused.
  Seats beds = *json::read<Seats>(EmbeddedDocuments::compiled_texts().seats);
  // Index 2 is the third stool of table 1. The rest of its record still matches, so the refusal
  // comes from the kind alone.
  beds.seats[2].kind = SeatKind::sleep;
  const std::string bed_text = json::write_canonical(beds);
  texts.seats = bed_text;
  EXPECT_EQ(outcome(compiled_tables_text(), texts), "table 1 seat 3");
}

}  // namespace
}  // namespace kq::content
