/*
 * Exercises load_seats on the compiled document and on altered copies of it. Most cases start from
 * a parsed copy, break one rule, write the copy back to text and compare the error, so writing and
 * reading are covered as well. The remaining tests pin known values of the compiled rows and work
 * on raw text for the size bound, the array form and a parse error.
 */
#include "kq/content/seats/seats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace kq::content {
namespace {

// Reads the document without load_seats, so the rules are not applied here, and gives each caller
// its own copy to change.
Seats compiled() { return *json::read<Seats>(compiled_seats_text()); }

// Folds both results into one string, so a table row can expect either "ok" or an exact error
// text.
std::string outcome(std::string_view text) {
  const auto loaded = load_seats(text);
  return loaded ? "ok" : loaded.error().text();
}

TEST(Seats, CompiledDocumentHoldsItsSeats) {
  const auto loaded = load_seats(compiled_seats_text());
  ASSERT_TRUE(loaded) << loaded.error().text();
  ASSERT_EQ(loaded->seats.size(), 11U);
  const seats::Seat& first = loaded->seats[0];
  EXPECT_EQ(first.approach, (std::array<std::int32_t, 3>{22868, 1427, 42310}));
  // From approach {22868, 1427} with facing {776954, 629557}, 800 mm adds 621.56 and 503.65, which
  // round to 622 and 504.
  EXPECT_EQ(seat_front_point(first), (std::array<std::int64_t, 2>{23490, 1931}));
  EXPECT_EQ(loaded->seats[3].staff->station, "work_crescent_dice");
  EXPECT_EQ(loaded->seats[6].point, (std::array<std::int32_t, 3>{25832, 7376, 43360}));
  EXPECT_EQ(loaded->seats[10].label, "Bed in guest room 3");
  EXPECT_EQ(loaded->seats[10].kind, SeatKind::sleep);
}

TEST(Seats, Rules) {
  struct Case {
    std::function<void(Seats&)> change;
    std::string result;
  };
  // Where a limit has two sides, the table holds the last accepted value next to the first refused
  // one, such as a point moved by 1 mm and by 2 mm. A changed row must still pass the checks that
  // run before the one it aims at, or another error would come first.
  const Case cases[] = {
      {[](Seats& s) { s.schema = "velquor.v4.seats/2"; }, "seats schema"},
      {[](Seats& s) { s.producer.commit[0] = 'A'; }, "seats producer pin"},
      {[](Seats& s) { s.producer.sha256.pop_back(); }, "seats producer pin"},
      {[](Seats& s) { s.producer.bytes = 0; }, "seats producer pin"},
      {[](Seats& s) { s.reach_mm = 1000; }, "seats contact rule"},
      {[](Seats& s) { s.minimum_facing_milli = 501; }, "seats contact rule"},
      {[](Seats& s) { s.seats.clear(); }, "seats row count"},
      {[](Seats& s) {
         // Grows the 11 rows to 32, one more than the limit of 31. Each copy takes the new size as
         // its id, so the ids stay in order and the count is what is wrong.
         while (s.seats.size() < 32) {
           s.seats.push_back(s.seats.back());
           s.seats.back().id = static_cast<std::uint8_t>(s.seats.size());
         }
       },
       "seats row count"},
      {[](Seats& s) { std::swap(s.seats[1], s.seats[2]); }, "seat 3 contact"},
      {[](Seats& s) { s.seats[0].source_id = "tavern table"; }, "seat 1 contact"},
      {[](Seats& s) { s.seats[0].label = std::string(33, 'x'); }, "seat 1 contact"},
      {[](Seats& s) { s.seats[0].placement_id = ""; }, "seat 1 contact"},
      {[](Seats& s) { s.seats[0].rest[0] = 1000001; }, "seat 1 contact"},
      {[](Seats& s) { s.seats[9].facing_millionths = {999000, 0}; }, "seat 10 contact"},
      {[](Seats& s) { s.seats[9].rest_facing_millionths = {0, -1000499}; }, "ok"},
      {[](Seats& s) { s.seats[9].rest_facing_millionths = {0, -1000500}; }, "seat 10 contact"},
      {[](Seats& s) { s.seats[9].rest_facing_millionths = {INT32_MIN, INT32_MIN}; }, "seat 10 contact"},
      {[](Seats& s) { s.seats[0].point[0] += 1; }, "ok"},
      {[](Seats& s) { s.seats[0].point[0] += 2; }, "seat 1 contact"},
      {[](Seats& s) { s.seats[0].point[1] -= 2; }, "seat 1 contact"},
      {[](Seats& s) { s.seats[0].point[2] += 1; }, "seat 1 contact"},
      {[](Seats& s) { s.seats[0].floor_under_rest_mm += 1; }, "seat 1 contact"},
      {[](Seats& s) { s.seats[0].rest[2] = s.seats[0].approach[2]; }, "seat 1 contact"},
      {[](Seats& s) { s.seats[9].staff = seats::Staff{"cloverhollow_smith", "work_smithy"}; }, "seat 10 staff"},
      {[](Seats& s) { s.seats[5].staff = s.seats[3].staff; }, "seat 6 staff"},
      {[](Seats& s) { s.seats[5].staff = seats::Staff{"cloverhollow_provisioner", "work_bar"}; }, "ok"},
      {[](Seats& s) { s.seats[5].staff = seats::Staff{"cloverhollow_provisioner", "work bar"}; }, "seat 6 staff"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // A fresh copy for each case keeps one change from leaking into the next; the index printed on
    // failure identifies the row.
    Seats doc = compiled();
    cases[i].change(doc);
    EXPECT_EQ(outcome(json::write_canonical(doc)), cases[i].result) << i;
  }
}

TEST(Seats, Reading) {
  std::string large(compiled_seats_text());
  // Trailing spaces are legal JSON whitespace, so the text can be padded to exactly 16384 bytes
  // and still load; one more byte is refused before parsing.
  large.resize(kSeatsBound, ' ');
  EXPECT_EQ(outcome(large), "ok");
  EXPECT_EQ(outcome(large + " "), "seats bound");
  // The array form of a seat may leave off its staff; a staff entry needs both members.
  std::string text = json::write_canonical(compiled());
  // The search relies on the canonical form having no spaces. Replacing up to the first closing
  // brace works because seat 1 has no staff; a nested staff object would end the match too early.
  const auto at = text.find(R"({"id":1,)");
  text.replace(at, text.find('}', at) - at + 1,
               R"([1,"tavern_table.001.stool.1","Stool at the south table","sit","cloverhollow.object.cloverhollow.inn.tavern_table.001.0.c15e8f99c5a3",[23490,1931,43360],[22868,1427,42310],[776954,629557],[23490,1931,42900],[776954,629557],42310])");
  EXPECT_EQ(outcome(text), "ok");
  // The schema "x" would be refused too, but parsing comes first, so the bad kind is reported. The
  // literals join into a single line, which is why the column is counted across all of them.
  EXPECT_EQ(outcome(R"({"schema":"x","producer":["r","c","p","s",1],"contact_radius_mm":1,"floor_tolerance_mm":1,)"
                    R"("reference_height_mm":1,"reach_mm":1,"vertical_tolerance_mm":1,"minimum_facing_milli":1,)"
                    R"("seats":[[1,"s","l","stand"]]})"),
            "unknown variant `stand`, expected `sit` or `sleep` at line 1 column 205");
}

}  // namespace
}  // namespace kq::content
