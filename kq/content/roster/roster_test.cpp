/*
 * Checks the roster loader by comparing error texts, or the row count on success, for the
 * compiled-in document, edited copies of it and small texts written by hand. The editing helpers
 * treat the document as plain text, so their search strings must match its spacing and its CRLF
 * line ends exactly. `outcome` runs a text through load_roster with the compiled-in goods and
 * reduces the result to one string. Since the loader stops at the first broken rule, an expected
 * text can also fix the order in which rules are applied.
 */
#include "kq/content/roster/roster.h"

#include <gtest/gtest.h>

#include <string>

namespace kq::content {
namespace {

const GoodsRegistry& goods() {
  // Loaded on first use and shared; the tests only read it.
  static const GoodsRegistry registry = *load_goods_registry(compiled_goods_text());
  return registry;
}

std::string edited(std::string_view from, std::string_view to) {
  std::string text(compiled_roster_text());
  const auto at = text.find(from);
  // Text that is not found is reported and the document left unedited; without this a case could
  // quietly run on the unchanged text. The first occurrence alone is replaced.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The compiled-in roster with its last row (Jory's) replaced by `row` (nothing when empty).
std::string with_last_row(std::string_view row) {
  std::string text(compiled_roster_text());
  // The cut starts at the comma after unit 14 and ends before the line that closes the rows, so an
  // empty `row` leaves a valid list of eleven.
  const auto at = text.find(R"(,)" "\r\n" R"(    {"unit": 15)");
  const auto end = text.find("\r\n  ]");
  text.replace(at, end - at, row.empty() ? std::string() : "," + std::string(row));
  return text;
}

// The members of unit 6's quarry without the braces, in compact form, so a case can put them
// inside a wolf row as well as a hare's.
const std::string kHareQuarry =
    R"("spawn":[87500,41000,42000],"bounds_east":[82000,93000],"bounds_north":[33000,45000],)"
    R"("respawn_delay_ticks":7200,"spawn_windows":[[0,108000],[388800,518400]],)"
    R"("loot":{"good":"ingredient.hare","numerator":1,"denominator":8,"quantity":1},"reward":"damage_share")";

// A hare as unit 15 with the hare quarry, `from` in the quarry replaced by `to`.
std::string hare_15(std::string_view from = "", std::string_view to = "") {
  std::string quarry = kHareQuarry;
  // `from` has to occur in the quarry, since replace throws on a position past the end.
  if (!from.empty()) quarry.replace(quarry.find(from), from.size(), to);
  return R"({"unit":15,"kind":"hare","body":"hare","quarry":{)" + quarry + "}}";
}

// "ok 12" stands for a load with twelve rows; a failure gives the loader's text unchanged.
std::string outcome(const std::string& text) {
  const auto roster = load_roster(text, goods());
  if (!roster) return roster.error().text();
  return "ok " + std::to_string(roster->rows.size());
}

TEST(Roster, CompiledDocumentHoldsItsRows) {
  const auto roster = load_roster(compiled_roster_text(), goods());
  ASSERT_TRUE(roster) << roster.error().text();
  // Asserted, because the indexes up to 11 below would otherwise run past the end.
  ASSERT_EQ(roster->rows.size(), 12U);
  EXPECT_EQ(roster->night_hares, (std::array<std::uint8_t, 2>{4, 6}));
  EXPECT_EQ(find_staff_routine(*roster, 3), "cloverhollow_outfitter");
  EXPECT_EQ(find_staff_routine(*roster, 7), "cloverhollow_provisioner");
  EXPECT_EQ(find_staff_routine(*roster, 9), "cloverhollow_day_gate_warden");
  EXPECT_EQ(find_staff_routine(*roster, 15), "cloverhollow_smith");
  // 4 and 6 are creatures, 5 has no row and 16 lies beyond the last unit; the four give the same
  // empty answer.
  for (std::uint64_t unit : {4, 5, 6, 16}) EXPECT_EQ(find_staff_routine(*roster, unit), std::nullopt) << unit;
  EXPECT_EQ(find_staff_unit_by_routine(*roster, "cloverhollow_smith"), 15U);
  EXPECT_EQ(find_staff_unit_by_routine(*roster, "Cloverhollow_smith"), std::nullopt);
  // Indexes are not units: the rows start 3, 4, 6, so index 2 is unit 6, and index 10 is unit 14.
  EXPECT_EQ(roster->rows[2].quarry->spawn, (std::array<std::int32_t, 3>{87500, 41000, 42000}));
  EXPECT_EQ(roster->rows[10].quarry->spawn, (std::array<std::int32_t, 3>{86000, 34000, 42000}));
  EXPECT_EQ(roster->rows[11].name, "Jory Quenchside");
}

// These texts fail while the JSON is read, before any roster rule, apart from the last, which
// reads in full and then fails on its schema. Structs may be written as objects or as arrays by
// position, and both forms are covered.
TEST(Roster, Reading) {
  struct Case {
    std::string text;
    std::string result;
  };
  // The column is where the reader stopped. In the third case the list closes at column 31 after
  // one number; in the fourth, column 34 is the last digit of 256. The last case also shows that
  // an enum may be written as an object with a null value.
  const Case cases[] = {
      {"{}", "missing field `schema` at line 1 column 2"},
      {R"({"schema":"velquor.v4.roster/1","night_hares":[4,6]})", "missing field `rows` at line 1 column 52"},
      {R"({"schema":"x","night_hares":[4],"rows":[]})", "invalid length 1, expected an array of length 2 at line 1 column 31"},
      {R"({"schema":"x","night_hares":[4,256],"rows":[]})", "invalid value: integer `256`, expected u8 at line 1 column 34"},
      {R"({"schema":"x","night_hares":[4,6,8],"rows":[]})", "trailing characters at line 1 column 34"},
      {R"(["x",[4,6],[[3,"staff"]]])", "invalid length 2, expected struct Row with 6 elements at line 1 column 23"},
      {R"(["x",[4,6],[[4,"wolf","wolf",null,null,null,1]]])", "trailing characters at line 1 column 45"},
      {R"(["x",[4,6],[{"unit":4,"kind":"wolf","name":null,"name":"a"}]])", "duplicate field `name` at line 1 column 54"},
      {R"(["x",[4,6],[{"unit":4,"Kind":"wolf"}]])", "unknown field `Kind`, expected one of `unit`, `kind`, `body`, `name`, `routine`, `quarry` at line 1 column 28"},
      {R"(["x",[4,6],[{"unit":-1}]])", "invalid value: integer `-1`, expected u64 at line 1 column 22"},
      {R"(["x",[4,6],[{"unit":3.0}]])", "invalid type: floating point `3.0`, expected u64 at line 1 column 23"},
      {R"(["x",[4,6],[{"unit":4,"kind":"Wolf"}]])", "unknown variant `Wolf`, expected one of `staff`, `wolf`, `hare` at line 1 column 35"},
      {R"(["x",[4,6],[[6,"hare","hare",null,null,[[1,2,3],[1,2],[1,2],1,[],["g",1,65536,1],"damage_share"]]]])",
       "invalid value: integer `65536`, expected u16 at line 1 column 77"},
      {R"(["x",[4,6],[[6,"hare","hare",null,null,[[1,2,3],[1,2],[1,2],1,[],["g",1,2,1]]]]])",
       "invalid length 6, expected struct Quarry with 7 elements at line 1 column 77"},
      {R"(["x",[4,6],[[6,"hare","hare",null,null,[[1,2],[1,2],[1,2],1,[],["g",1,2,1],"damage_share"]]]])",
       "invalid length 2, expected an array of length 3 at line 1 column 45"},
      {R"(["x",[4,6],[[6,"hare","hare",null,null,[[1,2,3],[1,2],[1,2],1,[[0,1,2]],["g",1,2,1],"damage_share"]]]])",
       "trailing characters at line 1 column 69"},
      {R"(["velquor.v4.roster/2",[4,6],[[4,"wolf","wolf"],[6,"hare","hare",null,null,[[1,2,3],[1,2],[1,2],1,[],["g",1,2,1],{"damage_share":null}]]]])",
       "roster schema"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.result) << c.text;
}

TEST(Roster, Rules) {
  struct Case {
    std::string text;
    std::string result;
  };
  // Unit 15 stands twice here. The row count is tested before the rows, so the duplicate is never
  // reported.
  std::string thirteen = with_last_row(hare_15());
  // with_last_row keeps the closing line, so the second copy can go in just before it.
  thirteen.insert(thirteen.find("\r\n  ]"), "," + hare_15());
  // Many cases sit on either side of a limit: a window ending at 518400 passes and 518401 fails, a
  // roam of 100000 passes and 100001 fails, a delay of 3628800 passes and 3628801 fails. Cases
  // about quarry rules use unit 15, the one unit whose quarry is not fixed, so that no retained or
  // released row gets in the way. A night range of 4 to 7 fails because the compiled document has
  // six hares; its unit 15 is staff.
  const Case cases[] = {
      {std::string(compiled_roster_text()), "ok 12"},
      {edited("velquor.v4.roster/1", "velquor.v4.roster/2"), "roster schema"},
      {thirteen, "roster row count"},
      {with_last_row(R"({"unit":16,"kind":"hare","body":"hare"})"), "roster row 16: unit outside 3 to 15 or a player unit"},
      {edited(R"({"unit": 4, "kind": "wolf")", R"({"unit": 5, "kind": "wolf")"), "roster row 5: unit outside 3 to 15 or a player unit"},
      {edited(R"({"unit": 6, "kind": "hare")", R"({"unit": 4, "kind": "hare")"), "roster row 4: duplicate or out of order"},
      {edited(R"({"unit": 8, "kind": "wolf")", R"({"unit": 7, "kind": "wolf")"), "roster row 7: duplicate or out of order"},
      {edited(R"("body": "orla")", R"("body": "wolf")"), "roster row 7: body does not fit its kind"},
      {edited(R"("body": "orla")", R"("body": "oren")"), "roster changed a retained row: unit 7"},
      {edited(R"("body": "body", "name": "Lowen Hemlock")", R"("body": "orla", "name": "Lowen Hemlock")"),
       "roster changed a retained row: unit 3"},
      {edited("Lowen Hemlock", "Lowen Hemlock the Elder"), "ok 12"},
      {edited("Lowen Hemlock", std::string(49, 'L')), "roster row 3: a staff row has a name and no quarry"},
      {edited("Lowen Hemlock", "Lowen\\tHemlock"), "roster row 3: a staff row has a name and no quarry"},
      {edited(R"("name": "Lowen Hemlock", )", ""), "roster row 3: a staff row has a name and no quarry"},
      {edited(R"("routine": "cloverhollow_outfitter")", R"("routine": "cloverhollow outfitter")"), "roster row 3: routine reference"},
      {edited(R"(, "routine": "cloverhollow_outfitter")", ""), "roster row 3: a staff row names its routine"},
      {edited("cloverhollow_provisioner", "cloverhollow_outfitter"), "roster row 7: routine cloverhollow_outfitter is already row 3's"},
      {edited(R"("body": "wolf"})", R"("body": "wolf", "name": "Grey"})"),
       "roster row 4: a creature has no name or routine, and a hare its quarry"},
      {with_last_row(R"({"unit":15,"kind":"hare","body":"hare"})"),
       "roster row 15: a creature has no name or routine, and a hare its quarry"},
      {with_last_row(R"({"unit":15,"kind":"wolf","body":"wolf","quarry":{)" + kHareQuarry + "}}"),
       "roster row 15: a creature has no name or routine, and a hare its quarry"},
      {with_last_row(R"({"unit":15,"kind":"wolf","body":"wolf"})"), "roster row 15: only a hare or Jory's row may join the roster yet"},
      {edited("cloverhollow_smith", "cloverhollow_smithy"), "roster row 15: only a hare or Jory's row may join the roster yet"},
      {with_last_row(""), "ok 11"},
      {with_last_row(hare_15()), "ok 12"},
      {with_last_row(hare_15("[388800,518400]", "[108000,518400]")), "ok 12"},
      {with_last_row(hare_15("[388800,518400]", "[100000,518400]")), "roster row 15: spawn window bounds/order"},
      {with_last_row(hare_15("[388800,518400]", "[388800,518401]")), "roster row 15: spawn window bounds/order"},
      {with_last_row(hare_15("[388800,518400]", "[388800,388800]")), "roster row 15: spawn window bounds/order"},
      {with_last_row(hare_15("[[0,108000],[388800,518400]]", "[]")), "roster row 15: spawn window count"},
      {with_last_row(hare_15("[[0,108000],", "[[0,1],[2,3],[4,5],[6,108000],")), "roster row 15: spawn window count"},
      {with_last_row(hare_15("[[0,108000],", "[[0,1],[2,3],[6,108000],")), "ok 12"},
      {with_last_row(hare_15("[82000,93000]", "[82000,182000]")), "ok 12"},
      {with_last_row(hare_15("[82000,93000]", "[82000,182001]")), "roster row 15: roaming bounds"},
      {with_last_row(hare_15("[33000,45000]", "[45000,45000]")), "roster row 15: roaming bounds"},
      {with_last_row(hare_15("[82000,93000]", "[1000000,1000001]")), "roster row 15: roaming bounds"},
      {with_last_row(hare_15("[87500,41000,42000]", "[82000,45000,42000]")), "ok 12"},
      {with_last_row(hare_15("[87500,41000,42000]", "[81999,41000,42000]")), "roster row 15: spawn outside its bounds"},
      {with_last_row(hare_15("[87500,41000,42000]", "[87500,41000,1000001]")), "roster row 15: spawn outside its bounds"},
      {with_last_row(hare_15("7200", "1")), "ok 12"},
      {with_last_row(hare_15("7200", "3628800")), "ok 12"},
      {with_last_row(hare_15("7200", "0")), "roster row 15: respawn delay"},
      {with_last_row(hare_15("7200", "3628801")), "roster row 15: respawn delay"},
      {with_last_row(hare_15("ingredient.hare", "ingredient.fox")),
       "roster row 15: loot names a good missing from the registry: ingredient.fox"},
      {with_last_row(hare_15("ingredient.hare", "ingredient.trout")), "roster row 15: loot good ingredient.trout is not hunt loot"},
      {with_last_row(hare_15("ingredient.hare", "crafted_bow_i")), "roster row 15: loot good crafted_bow_i is not hunt loot"},
      {with_last_row(hare_15("ingredient.hare", "item.arrow")), "ok 12"},
      {with_last_row(hare_15(R"("numerator":1,"denominator":8)", R"("numerator":0,"denominator":1000)")), "ok 12"},
      {with_last_row(hare_15(R"("numerator":1,"denominator":8)", R"("numerator":0,"denominator":1001)")),
       "roster row 15: loot chance or quantity"},
      {with_last_row(hare_15(R"("numerator":1,"denominator":8)", R"("numerator":9,"denominator":8)")),
       "roster row 15: loot chance or quantity"},
      {with_last_row(hare_15(R"("numerator":1,"denominator":8)", R"("numerator":0,"denominator":0)")),
       "roster row 15: loot chance or quantity"},
      {with_last_row(hare_15(R"("quantity":1)", R"("quantity":2)")), "roster row 15: loot chance or quantity"},
      {edited("[88500, 44000, 42000]", "[88501, 44000, 42000]"), "roster changed a released row: unit 12"},
      {edited("[87500, 41000, 42000]", "[87501, 41000, 42000]"), "roster changed a retained row: unit 6"},
      {edited(R"({"unit": 9, "kind": "staff", "body": "oren", "name": "Oren Easthedge", "routine": "cloverhollow_day_gate_warden"},)"
              "\r\n",
              ""),
       "roster lacks retained row 9"},
      {edited(R"({"unit": 13, "kind")", R"({"unit": 16, "kind")"), "roster row 16: unit outside 3 to 15 or a player unit"},
      {edited(R"([4, 6])", R"([0, 2])"), "roster night hares 0 to 2: at least one, in order, and at most the 6 hare rows"},
      {edited(R"([4, 6])", R"([4, 7])"), "roster night hares 4 to 7: at least one, in order, and at most the 6 hare rows"},
      {edited(R"([4, 6])", R"([5, 4])"), "roster night hares 5 to 4: at least one, in order, and at most the 6 hare rows"},
      {edited(R"([4, 6])", R"([3, 6])"), "roster changed the released night hares 4 to 6"},
  };
  // Prints up to the last 600 characters, which is where an edit of unit 15 lies.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.result) << c.text.substr(c.text.size() > 600 ? c.text.size() - 600 : 0);
}

// Unit 10 here breaks a window rule and also differs from its released quarry. The window text
// shows that check_quarry runs before the comparison with the fixed row.
TEST(Roster, QuarryRulesComeBeforeTheReleasedRow) {
  std::string text(compiled_roster_text());
  // The inner find starts the search at unit 10; without it the edit could hit the earlier hare,
  // unit 6.
  const auto at = text.find("[388800, 518400]", text.find(R"({"unit": 10)"));
  text.replace(at, 6, "[100000");
  EXPECT_EQ(outcome(text), "roster row 10: spawn window bounds/order");
}

TEST(Roster, LacksReleasedRow) {
  // Unit 13 spans four lines; cut from its start to the start of unit 14.
  std::string text(compiled_roster_text());
  // The cut runs up to the next row's brace and so takes unit 13's comma with it, which keeps the
  // JSON valid.
  const auto from = text.find(R"({"unit": 13)");
  const auto to = text.find(R"({"unit": 14)");
  text.erase(from, to - from);
  // The eleven rows left still pass one by one, in rising order, so the gap shows up in the later
  // search for units 10 to 14.
  EXPECT_EQ(outcome(text), "roster lacks released row 13");
}

TEST(Roster, Bound) {
  std::string text(compiled_roster_text());
  // Trailing spaces are valid JSON whitespace, so the padded text loads at exactly 65536 bytes,
  // and one more space is refused for its size alone.
  text.resize(kRosterBound, ' ');
  EXPECT_EQ(outcome(text), "ok 12");
  text += ' ';
  EXPECT_EQ(outcome(text), "roster bound");
}

}  // namespace
}  // namespace kq::content
