/*
 * Pins down how traversal records are read and rewritten: era and selection documents, inclusive
 * row ranges, withdrawals and appends of rows, conversions to and from JSON values, pin paths and
 * provenance lookups. The tests share only constants and small builders, so their order does not
 * matter. Tables set accepted forms beside near misses, so a reader that grows more lenient is
 * noticed as well as one that grows stricter.
 */
#include "kq/content/traversal/traversal_records.h"

#include <gtest/gtest.h>

namespace kq::content::traversal {
namespace {

constexpr std::string_view kPin = R"({"path":"p","sha256":"aa","bytes":1})";

// `extra` is spliced in just before the closing brace, so it has to begin with a comma.
std::string era_text(std::string_view extra = "") {
  return std::string(R"({"schema":"velquor.v4.traversal-era/1","predecessor":)") + std::string(kPin) +
         R"(,"presentation":)" + std::string(kPin) + R"(,"selection":)" + std::string(kPin) +
         std::string(extra) + "}";
}

// Ten elements and no closing bracket, so that a case can end the array or add the eleventh, which
// is read as `climb`.
constexpr std::string_view kSelectionHead =
    R"(["velquor.v4.traversal-selection/1","story","ab",[[],[]],[],[3,0],[4,5],[],[],false)";

TEST(TraversalRecords, EraDocumentForms) {
  EXPECT_TRUE(read_traversal_era(era_text()).has_value());
  const auto extra = read_traversal_era(era_text(R"(,"note":1)"));
  ASSERT_FALSE(extra.has_value());
  EXPECT_NE(extra.error().text().find("unknown field `note`"), std::string::npos) << extra.error().text();
  const std::string array = "[\"velquor.v4.traversal-era/1\"," + std::string(kPin) + "," +
                            std::string(kPin) + "," + std::string(kPin) + "]";
  EXPECT_TRUE(read_traversal_era(array).has_value());
  const auto longer = read_traversal_era(array.substr(0, array.size() - 1) + ",1]");
  ASSERT_FALSE(longer.has_value());
  EXPECT_NE(longer.error().text().find("trailing characters"), std::string::npos) << longer.error().text();
}

TEST(TraversalRecords, SelectionArrayFormsAndValues) {
  struct Case {
    std::string text;
    bool reads;
    std::string error_part;
  };
  const std::string head(kSelectionHead);
  // The eleventh element may be left out or null, but the tenth may not be missing. The refused
  // values are a count written as 1.0, a range of three numbers, a negative row and a number in
  // place of the boolean.
  const Case cases[] = {
      {head + "]", true, ""},
      {head + ",null]", true, ""},
      {head + R"(,{"kind":1}])", true, ""},
      {R"(["velquor.v4.traversal-selection/1","story","ab",[[],[]],[],[3,0],[4,5],[],[]])", false,
       "struct Selection with 11 elements"},
      {head + ",null,1]", false, "trailing characters"},
      {R"(["s","t","ab",[[],[]],[],{"floors":1.0,"solids":0},[4,5],[],[],false])", false, ""},
      {R"(["s","t","ab",[[[1,2,3]],[]],[],[3,0],[4,5],[],[],false])", false, ""},
      {R"(["s","t","ab",[[[-1,2]],[]],[],[3,0],[4,5],[],[],false])", false, ""},
      {R"(["s","t","ab",[[],[]],[],[3,0],[4,5],[],[],1])", false, ""},
  };
  for (const auto& c : cases) {
    const auto s = read_traversal_selection(c.text);
    EXPECT_EQ(s.has_value(), c.reads) << c.text;
    if (!s && !c.error_part.empty()) {
      EXPECT_NE(s.error().text().find(c.error_part), std::string::npos) << s.error().text();
    }
  }
  const auto s = read_traversal_selection(head + ",null]");
  ASSERT_TRUE(s.has_value());
  EXPECT_FALSE(s->climb.has_value());
  EXPECT_EQ(s->appended.floors, 3u);
  EXPECT_EQ(s->appended.solids, 0u);
  EXPECT_EQ(s->totals.solids, 5u);
}

TEST(TraversalRecords, ExpandRowRanges) {
  struct Case {
    std::vector<RowRange> ranges;
    std::uint64_t count;
    std::optional<std::vector<std::uint64_t>> expected;
  };
  // Both ends of a range belong to it: {1, 4} gives 1, 2, 3 and 4, so it fits a count of 5 but not
  // of 4. Ranges {3, 5} and {5, 6} overlap because they share row 5.
  const Case cases[] = {
      {{{0, 0}, {1, 4}}, 5, std::vector<std::uint64_t>{0, 1, 2, 3, 4}},
      {{{0, 0}, {1, 4}}, 4, std::nullopt},
      {{{3, 5}, {5, 6}}, 10, std::nullopt},  // overlap
      {{{5, 6}, {3, 4}}, 10, std::nullopt},  // descending
      {{{3, 2}}, 10, std::nullopt},
      {{{0, 0}}, 0, std::nullopt},
      {{}, 0, std::vector<std::uint64_t>{}},
      {{{2, 3}, {4, 4}, {7, 7}}, 8, std::vector<std::uint64_t>{2, 3, 4, 7}},
  };
  for (const auto& c : cases) {
    const auto got = expand_row_ranges(c.ranges, c.count);
    if (!c.expected) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().text(), "traversal row ranges");
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, *c.expected);
    }
  }
}

Triangle row(std::int32_t n) { return {{{n, 0, 0}, {0, n, 0}, {0, 0, n}}}; }

TEST(TraversalRecords, ApplyRowChangesClosesUpAndAppendsLast) {
  const std::vector<Triangle> rows{row(0), row(1), row(2), row(3), row(4)};
  // Rows 1 and 2 go, leaving 0, 3 and 4 in order before the appended 10 and 11.
  const std::vector<RowRange> withdrawn{{1, 2}};
  const std::vector<Triangle> appended{row(10), row(11)};
  const auto got = apply_row_changes(rows, withdrawn, appended);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (std::vector<Triangle>{row(0), row(3), row(4), row(10), row(11)}));
  const std::vector<RowRange> beyond{{4, 5}};
  EXPECT_FALSE(apply_row_changes(rows, beyond, appended).has_value());
}

TEST(TraversalRecords, ValueConversions) {
  const auto ranges = value_to_row_ranges(*json::parse_value("[[1,2],[4,4]]"));
  ASSERT_TRUE(ranges.has_value());
  EXPECT_EQ(*ranges, (std::vector<RowRange>{{1, 2}, {4, 4}}));
  // 2.0 is refused although its value is whole: a row index has to be written as an integer.
  for (const char* bad : {"[[1,2.0]]", "[[1,2,3]]", "[[-1,2]]", "null", "[1,2]"}) {
    EXPECT_FALSE(value_to_row_ranges(*json::parse_value(bad)).has_value()) << bad;
  }
  const auto box = value_to_box(*json::parse_value("[1,-2,3,4,-2147483648,2147483647]"));
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ((*box)[4], -2147483648);
  // Six integers are needed, and 2147483648 is one more than a signed 32-bit coordinate holds.
  for (const char* bad : {"[1,2,3,4,5]", "[1,2,3,4,5,6,7]", "[1,2,3,4,5,6.5]", "[1,2,3,4,5,2147483648]"}) {
    EXPECT_FALSE(value_to_box(*json::parse_value(bad)).has_value()) << bad;
  }
  Rows rows{.floors = {{1, 2}}, .solids = {}};
  EXPECT_EQ(json::write_value(rows_to_value(rows)), R"({"floors":[[1,2]],"solids":[]})");
}

TEST(TraversalRecords, PrefixPinPaths) {
  // A pin needs a text `path` along with `sha256` and `bytes`. `body` is one, and the walk stops
  // there, so `inner` keeps its path. The list item has no `sha256` and `odd` has a number as
  // path, so neither is a pin, but the walk goes on inside `odd` and reaches `pin`.
  json::Value v = *json::parse_value(
      R"({"body":{"path":"b.glb","sha256":"x","bytes":2,"inner":{"path":"q","sha256":"y","bytes":1}},)"
      R"("list":[{"path":"c","bytes":1}],"odd":{"path":7,"sha256":"z","bytes":1,)"
      R"("pin":{"path":"d","sha256":"w","bytes":3}}})");
  prefix_pin_paths(v, "prev");
  EXPECT_EQ(json::write_value(v),
            R"({"body":{"bytes":2,"inner":{"bytes":1,"path":"q","sha256":"y"},"path":"prev/b.glb","sha256":"x"},)"
            R"("list":[{"bytes":1,"path":"c"}],"odd":{"bytes":1,"path":7,)"
            R"("pin":{"bytes":3,"path":"prev/d","sha256":"w"},"sha256":"z"}})");
}

TEST(TraversalRecords, ProvenanceEntries) {
  Selection s;
  // Two entries carry `books`, so it has no single entry; the bare 5 is passed over.
  s.provenance = *json::parse_value(R"([{"books":1},{"books":2,"rest":3},5,{"region":4}])");
  EXPECT_EQ(entries_carrying(s, "books").size(), 2u);
  EXPECT_EQ(single_entry(s, "books"), nullptr);
  ASSERT_NE(single_entry(s, "rest"), nullptr);
  EXPECT_EQ(*single_entry(s, "rest"), json::Value(3));
  // Provenance that is an object, not an array, has no entries even when the key is there.
  s.provenance = *json::parse_value(R"({"books":{"x":1}})");
  EXPECT_EQ(single_entry(s, "books"), nullptr);
  EXPECT_TRUE(entries_carrying(s, "books").empty());
  EXPECT_TRUE(begins_with(json::Value("M-25 and more"), "M-25"));
  EXPECT_FALSE(begins_with(json::Value("M-2"), "M-25"));
  EXPECT_FALSE(begins_with(json::Value(25), "M-25"));
}

}  // namespace
}  // namespace kq::content::traversal
