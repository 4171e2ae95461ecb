/*
 * Tests the append check in two ways: with hand-written cases, and with 3000 generated ones whose
 * verdicts are compared with those of a Python script that uses shapely. Both start from a
 * Scenario, which holds the states before and after, the selection and the provenance entries as
 * text, and which passes as constructed. A test changes some of these and calls run(), which joins
 * the entries into the selection's provenance and gives the check's result. Where a whole error
 * text is compared, a case also fails if a rule with a different text refuses first.
 */
#include "kq/content/traversal/water_appends.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>

#include "kq/content/traversal/traversal_test_support.h"
#include "kq/content/world/polygon_geometry.h"
#include "kq/platform/temp_dir.h"

namespace kq::content::traversal {
namespace {

using namespace testing;

// Hides the fixture function of the same name, which the using directive would otherwise bring in,
// and adds the size.
Triangle flat(std::int32_t e, std::int32_t n, std::int32_t u, std::int32_t size = 10) {
  return {{{e, n, u}, {e + size, n, u}, {e, n + size, u}}};
}

// A predecessor far from the water, and an era that appends rows to it and one water surface.
struct Scenario {
  Physical before;
  Physical after;
  Selection selection = selection_with("[]");
  std::uint64_t kept_floors = 0;
  std::uint64_t kept_solids = 0;
  std::vector<std::string> entries;

  // The predecessor's rows start at 5000 and beyond, while the pond covers 0 to 100 at height 0,
  // so no solid meets the water until a test moves one there. The single water entry declares
  // exactly the one new surface.
  Scenario() {
    before.schema = "velquor.v4.physical/3";
    before.floors = {flat(5000, 5000, 0), flat(5100, 5000, 0), flat(5200, 5000, 0)};
    before.solids = {flat(6000, 6000, 0), flat(6100, 6000, 0), flat(6200, 6000, 0), flat(6300, 6000, 0)};
    after = before;
    after.water = std::vector<Water>{{"pond", 0, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}}};
    kept_floors = before.floors.size();
    kept_solids = before.solids.size();
    entries.push_back(R"({"append":"water","appended":[0,1],"bed":{"solids":[]}})");
  }
  // Entry, rows and appended total are added together, but the range inside the entry is the
  // caller's, so a test can make it disagree with the row count.
  void append_solids(std::string_view entry, std::vector<Triangle> rows) {
    entries.push_back(std::string(entry));
    after.solids.insert(after.solids.end(), rows.begin(), rows.end());
    selection.appended.solids += rows.size();
  }
  void append_floors(std::string_view entry, std::vector<Triangle> rows) {
    entries.push_back(std::string(entry));
    after.floors.insert(after.floors.end(), rows.begin(), rows.end());
    selection.appended.floors += rows.size();
  }
  // Rebuilds the provenance from `entries` at each call, so a test may change an entry and run the
  // same scenario again.
  Status run() {
    std::string provenance = "[";
    for (const auto& e : entries) provenance += (provenance.size() > 1 ? "," : "") + e;
    selection.provenance = value(provenance + "]");
    return check_traversal_appends(before, after, selection, kept_floors, kept_solids);
  }
};

std::vector<Triangle> rows(std::size_t count, std::int32_t at = 7000) {
  std::vector<Triangle> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(flat(at + 20 * static_cast<std::int32_t>(i), 7000, 0));
  return out;
}

std::string error_of(const Status& status) { return status ? "" : status.error().text(); }

constexpr std::string_view kSolid = "water era appends a solid that is no inn bed's or furnishing's";
constexpr std::string_view kFloor = "water era appends a floor that is no region's";
constexpr std::string_view kForge = "water era forge solids are not its interior boxes";
constexpr std::string_view kShape = "water era changes more than its waters";
constexpr std::string_view kProvenance = "water era provenance";
constexpr std::string_view kMet = "water era polygon is met by a solid other than its bed";

// Has to agree with the numbers in box_rows(): the check reads this text and compares its twelve
// triangles with the rows made there.
constexpr std::string_view kBox = "[7000,7000,7100,7100,0,50]";

std::vector<Triangle> box_rows() {
  const auto t = box_triangles({7000, 7000, 7100, 7100, 0, 50});
  return {t.begin(), t.end()};
}

// Runs each list of solid entries through a fresh Scenario. The roles have to come as bed,
// furnishing, region, forge, and the ranges have to follow on from 0 without gaps.
TEST(TraversalWaterAppends, SolidRolesTileInTheirOrder) {
  const std::string inn = R"({"inn_doors":{"withdrawn":{"floors":[],"solids":[]}}})";
  const std::string region = R"({"region":{}})";
  const std::string forge = std::string(R"({"forge":{"boxes":{"oven":)") + std::string(kBox) + "}}}";
  struct Case {
    const char* name;
    std::vector<std::string> markers;
    std::vector<std::pair<std::string, std::size_t>> solids;
    std::string_view expected;
  };
  // The first case takes 2 beds, 1 furnishing, 1 region solid and 12 box triangles, so its ranges
  // end at 16. In the last, the region's solid after the forge is refused inside the loop, before
  // the forge rows are compared.
  const Case cases[] = {
      {"every role in order", {inn, region, forge},
       {{R"({"append":"solids","appended":[0,2],"role":"inn_bed"})", 2},
        {R"({"append":"solids","appended":[2,3],"role":"inn_furnishing"})", 1},
        {R"({"append":"solids","appended":[3,4],"role":"region"})", 1},
        {R"({"append":"solids","appended":[4,16],"role":"forge","box":"oven"})", 12}},
       ""},
      {"a bed after the region", {region},
       {{R"({"append":"solids","appended":[0,1],"role":"region"})", 1},
        {R"({"append":"solids","appended":[1,2],"role":"inn_bed"})", 1}},
       kSolid},
      {"furnishing without inn doors", {},
       {{R"({"append":"solids","appended":[0,1],"role":"inn_furnishing"})", 1}}, kSolid},
      {"two region entries", {region, region},
       {{R"({"append":"solids","appended":[0,1],"role":"region"})", 1}}, kSolid},
      {"beds tiling 0 to 10", {},
       {{R"({"append":"solids","appended":[0,4],"role":"inn_bed"})", 4},
        {R"({"append":"solids","appended":[4,10],"role":"inn_bed"})", 6}},
       ""},
      {"beds with a gap", {},
       {{R"({"append":"solids","appended":[0,4],"role":"inn_bed"})", 4},
        {R"({"append":"solids","appended":[5,10],"role":"inn_bed"})", 6}},
       kSolid},
      {"an empty bed range", {},
       {{R"({"append":"solids","appended":[0,4],"role":"inn_bed"})", 4},
        {R"({"append":"solids","appended":[4,4],"role":"inn_bed"})", 0}},
       kSolid},
      {"a range that is no pair of integers", {},
       {{R"({"append":"solids","appended":[0,-4],"role":"inn_bed"})", 4}}, kProvenance},
      {"an unknown role", {}, {{R"({"append":"solids","appended":[0,1],"role":"attic"})", 1}}, kSolid},
      {"an unreadable forge box", {region, R"({"forge":{"boxes":{"oven":[1,2,3]}}})"},
       {{R"({"append":"solids","appended":[0,12],"role":"forge","box":"oven"})", 12}}, kSolid},
      {"a forge box of 13 rows", {region, forge},
       {{R"({"append":"solids","appended":[0,13],"role":"forge","box":"oven"})", 13}}, kSolid},
      {"a forge marker without forge rows", {region, forge}, {}, kForge},
      {"forge boxes that are not the last rows", {region, forge},
       {{R"({"append":"solids","appended":[0,12],"role":"forge","box":"oven"})", 12},
        {R"({"append":"solids","appended":[12,13],"role":"region"})", 1}},
       kSolid},
  };
  for (const auto& c : cases) {
    Scenario s;
    for (const auto& m : c.markers) s.entries.push_back(m);
    for (const auto& [entry, count] : c.solids) {
      const bool forge_rows = entry.find("forge") != std::string::npos && count == 12;
      s.append_solids(entry, forge_rows ? box_rows() : rows(count));
    }
    EXPECT_EQ(error_of(s.run()), c.expected) << c.name;
  }
}

TEST(TraversalWaterAppends, ForgeRowsMustBeItsBoxes) {
  const std::string forge = std::string(R"({"forge":{"boxes":{"oven":)") + std::string(kBox) + "}}}";
  Scenario s;
  // The water entry is copied from the old list before the assignment replaces it.
  s.entries = {R"({"region":1})", forge, s.entries.front()};
  auto moved = box_rows();
  // One corner is raised by 1 while roles, ranges and counts stay right, so the row comparison is
  // the only thing left to refuse it.
  moved[5][0][2] += 1;
  s.append_solids(R"({"append":"solids","appended":[0,12],"role":"forge","box":"oven"})", moved);
  EXPECT_EQ(error_of(s.run()), kForge);
}

TEST(TraversalWaterAppends, FloorsWithdrawalsAndShape) {
  {
    Scenario s;
    s.entries.push_back(R"({"region":1})");
    s.append_floors(R"({"append":"floors","appended":[0,2],"role":"region"})", rows(2));
    EXPECT_EQ(error_of(s.run()), "");
  }
  {
    Scenario s;
    s.entries.push_back(R"({"region":1})");
    s.entries.push_back(R"({"region":2})");
    s.append_floors(R"({"append":"floors","appended":[0,2],"role":"region"})", rows(2));
    EXPECT_EQ(error_of(s.run()), kFloor);
  }
  {
    // Without an inn doors marker nothing may be withdrawn.
    Scenario s;
    s.selection.withdrawn.solids = {{3, 3}};
    s.after.solids.pop_back();
    s.kept_solids = 3;
    EXPECT_EQ(error_of(s.run()), kShape);
    // With one, its `withdrawn` repeats the selection's.
    s.entries.push_back(R"({"inn_doors":{"withdrawn":{"floors":[],"solids":[[3,3]]}}})");
    EXPECT_EQ(error_of(s.run()), "");
    // 3.0 is another JSON value than the 3 written from the selection.
    s.entries.back() = R"({"inn_doors":{"withdrawn":{"floors":[],"solids":[[3,3.0]]}}})";
    EXPECT_EQ(error_of(s.run()), kShape);
  }
  {
    Scenario s;
    s.after.schema = "velquor.v4.physical/2";
    EXPECT_EQ(error_of(s.run()), kShape);
  }
  {
    Scenario s;
    std::swap(s.after.floors[0], s.after.floors[1]);
    EXPECT_EQ(error_of(s.run()), kShape);
  }
  {
    Scenario s;
    s.selection.kept_solid = {{0, 0}};
    EXPECT_EQ(error_of(s.run()), kShape);
  }
  {
    Scenario s;
    // A missing bed fails in the conversion to row ranges, whose own error passes through, so the
    // test looks for a part of it.
    s.entries = {R"({"append":"water","appended":[0,1]})"};
    const auto status = s.run();
    ASSERT_FALSE(status.has_value());
    EXPECT_NE(status.error().text().find("invalid type"), std::string::npos) << status.error().text();
  }
  {
    Scenario s;
    // Two surfaces are declared and one is there; with no entry at all, the one new surface stays
    // undeclared.
    s.entries = {R"({"append":"water","appended":[0,2],"bed":{"solids":[]}})"};
    EXPECT_EQ(error_of(s.run()), kProvenance);
    s.entries = {};
    EXPECT_EQ(error_of(s.run()), kProvenance);
  }
}

// The pond lies at 0, so 2000 is the first height out of reach. At -500 the solid lies below the
// surface and is still refused.
TEST(TraversalWaterAppends, HeightOfASolidOverTheWater) {
  for (const auto& [up, expected] : std::vector<std::pair<std::int32_t, std::string_view>>{
           {2000, ""}, {1999, kMet}, {-500, kMet}}) {
    Scenario s;
    // Changed in both states, or the kept rows would differ and another rule would refuse first.
    s.before.solids[1] = flat(50, 50, up);
    s.after.solids[1] = flat(50, 50, up);
    EXPECT_EQ(error_of(s.run()), expected) << up;
    // The same solid named as the water's bed is allowed.
    s.entries.front() = R"({"append":"water","appended":[0,1],"bed":{"solids":[[1,1]]}})";
    EXPECT_EQ(error_of(s.run()), "") << up;
  }
  // A surface near the top of the range holds its threshold at the largest height.
  Scenario high;
  // 2147483000 + 2000 is above the 32-bit maximum, so the threshold is held at 2147483647, and a
  // solid at 2147483646 is still one below it.
  high.after.water->front().surface_mm = 2147483000;
  high.append_solids(R"({"append":"solids","appended":[0,1],"role":"inn_bed"})", {flat(50, 50, 2147483646)});
  EXPECT_EQ(error_of(high.run()), kMet);
}

// ---- generated cases against shapely ----

using Outline = std::vector<PlanPoint>;

// Draws a rectangle or a simple polygon of 3 to 6 points, drawing a polygon again if it crosses
// itself or has no area. The grid of 0 to 8 is small, so shared edges and touching corners come up
// often.
Outline random_region(std::mt19937& rng) {
  std::uniform_int_distribution<int> coordinate(0, 8);
  if (rng() % 2 == 0) {
    int e0 = coordinate(rng), e1 = coordinate(rng), n0 = coordinate(rng), n1 = coordinate(rng);
    if (e0 == e1) e1 = e0 == 8 ? 7 : e0 + 1;
    if (n0 == n1) n1 = n0 == 8 ? 7 : n0 + 1;
    if (e0 > e1) std::swap(e0, e1);
    if (n0 > n1) std::swap(n0, n1);
    return {{e0, n0}, {e1, n0}, {e1, n1}, {e0, n1}};
  }
  for (;;) {
    std::uniform_int_distribution<int> count(3, 6);
    Outline outline(static_cast<std::size_t>(count(rng)));
    for (auto& p : outline) p = {coordinate(rng), coordinate(rng)};
    if (!geometry::polygon_is_simple(outline)) continue;
    if (geometry::doubled_signed_area(outline) < 0) std::reverse(outline.begin(), outline.end());
    if (geometry::doubled_signed_area(outline) > 0) return outline;
  }
}

std::vector<std::string> reference_verdicts(const std::vector<std::string>& lines) {
  platform::testing::TempDir dir;
  const auto input = dir / "cases.txt";
  const auto output = dir / "verdicts.txt";
  {
    // The inner block closes the file, so that every line is written before the script reads it.
    std::ofstream out(input);
    for (const auto& line : lines) out << line << '\n';
  }
  const char* source = std::getenv("KQ_SOURCE_DIR");
  const std::string script =
      std::string(source ? source : ".") + "/kq/content/traversal/water_appends_reference.py";
  const std::string command =
      "/usr/bin/python3 '" + script + "' < '" + input.string() + "' > '" + output.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::vector<std::string> verdicts;
  std::ifstream in(output);
  for (std::string line; std::getline(in, line);) verdicts.push_back(line);
  return verdicts;
}

// Writes the number of ranges and then both ends of each: {1, 2} and {4, 4} become `2 1 2 4 4`.
std::string ranges_text(const std::vector<RowRange>& ranges) {
  std::string out = std::to_string(ranges.size());
  for (const auto& [a, b] : ranges) out += " " + std::to_string(a) + " " + std::to_string(b);
  return out;
}

TEST(TraversalWaterAppends, SolidTestAgreesWithShapelyOnGeneratedCases) {
  std::mt19937 rng(20261219);
  std::uniform_int_distribution<int> coordinate(0, 8);
  std::uniform_int_distribution<int> height_pick(0, 3);
  constexpr int kCases = 3000;
  std::vector<std::string> lines;
  std::vector<bool> refused;
  for (int i = 0; i < kCases; ++i) {
    Scenario s;
    const Outline outline = random_region(rng);
    const std::int32_t surface = static_cast<std::int32_t>(rng() % 3) * 1000 - 1000;
    s.after.water->front().polygon = outline;
    s.after.water->front().surface_mm = surface;
    s.before.solids.clear();
    const std::size_t count = 2 + rng() % 5;
    for (std::size_t k = 0; k < count; ++k) {
      // The threshold is surface + 2000, so these lie one below it, on it, well below it and well
      // above it.
      const std::int32_t lows[] = {surface + 1999, surface + 2000, surface - 300, surface + 5000};
      const std::int32_t low = lows[height_pick(rng)];
      Triangle t;
      for (auto& p : t) p = {coordinate(rng), coordinate(rng), low + static_cast<std::int32_t>(rng() % 2) * 3000};
      // Puts one corner back at `low`, as all three may have been raised by 3000 and the lowest
      // one decides.
      t[rng() % 3][2] = low;
      s.before.solids.push_back(t);
    }
    std::vector<RowRange> withdrawn;
    if (rng() % 2 == 0) {
      // The remainder is at most count - a - 1, so the range ends within the list: of 4 solids
      // with a = 2, it ends at 2 or 3.
      const std::uint64_t a = rng() % count;
      withdrawn.push_back({a, a + rng() % (count - a)});
    }
    std::vector<RowRange> bed;
    if (rng() % 3 != 0) {
      const std::uint64_t a = rng() % count;
      bed.push_back({a, a + rng() % (count - a)});
    }
    s.selection.withdrawn.solids = withdrawn;
    const auto kept = apply_row_changes(s.before.solids, withdrawn, {});
    ASSERT_TRUE(kept.has_value());
    s.after.solids = *kept;
    s.kept_solids = kept->size();
    s.entries = {R"({"inn_doors":{"withdrawn":)" + json::write_value(rows_to_value(s.selection.withdrawn)) + "}}",
                 R"({"append":"water","appended":[0,1],"bed":{"solids":)" +
                     json::write_value(rows_to_value({.floors = {}, .solids = bed}).find("solids") ? *rows_to_value({.floors = {}, .solids = bed}).find("solids") : json::Value()) + "}}"};
    const auto status = s.run();
    // A refusal with another text means that the scenario itself is wrong, not that the two
    // overlap tests disagree.
    ASSERT_TRUE(status || status.error().text() == kMet) << status.error().text();
    refused.push_back(!status.has_value());

    // One case a line: the outline, the surface, the solids before the withdrawal, then the
    // withdrawn and bed ranges, whose indices refer to those solids.
    std::string line = std::to_string(outline.size());
    for (const auto& p : outline) line += " " + std::to_string(p[0]) + " " + std::to_string(p[1]);
    line += " " + std::to_string(surface) + " " + std::to_string(count);
    for (const auto& t : s.before.solids) {
      for (const auto& p : t) line += " " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    }
    line += " " + ranges_text(withdrawn) + " " + ranges_text(bed);
    lines.push_back(line);
  }
  const auto verdicts = reference_verdicts(lines);
  ASSERT_EQ(verdicts.size(), lines.size()) << "the shapely reference did not run";
  std::map<std::string, int> classes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A verdict starts with 1 where a refusal is expected; the text from its third character on
    // names a class that is only counted and printed.
    const bool expected = verdicts[i][0] == '1';
    classes[verdicts[i].substr(2)]++;
    EXPECT_EQ(refused[i], expected) << lines[i] << " -> " << verdicts[i];
  }
  for (const auto& [kind, n] : classes) std::printf("  %s: %d\n", kind.c_str(), n);
}

}  // namespace
}  // namespace kq::content::traversal
