/*
 * Pins the verdicts and exact messages of the physical record reader, the era rules, the water
 * rules and the render source selection. Most tests are tables: a row changes one small valid
 * input, and the loop compares the resulting text, with "passes" standing for success. Where a row
 * breaks two rules at once, the expected message fixes which check runs first. Boundary rows come
 * in pairs where possible, the last accepted value beside the first refused one.
 */
#include "kq/content/world/physical.h"

#include <gtest/gtest.h>

#include <string>

#include "kq/content/world/physical_rules.h"
#include "kq/content/world/render_source.h"
#include "kq/content/world/water.h"

namespace kq::content {
namespace {

// The positional form: schema, domain, spawn, five body numbers, walk speed, turn rate, expiry
// ticks, floors, solids. The values equal those of object_form, so both must encode to the same
// text.
constexpr const char* kArrayForm =
    R"(["velquor.v4.physical/1",{"east":[-5000,5000],"north":[-5000,5000]},[0,0,0],)"
    R"([300,1800,400,500,100],1400,180000,20,[[[0,0,0],[1000,0,0],[0,1000,0]]],[]])";

// Spells the members in the exact order and spacing that the encoder produces, since the result
// also serves as the expected canonical text. `extra` goes in before the closing brace and so must
// begin with a comma.
std::string object_form(const std::string& extra = "", const std::string& schema = "velquor.v4.physical/1") {
  return R"({"schema":")" + schema +
         R"(","domain":{"east":[-5000,5000],"north":[-5000,5000]},"spawn":[0,0,0],)"
         R"("body":{"half_width_mm":300,"clearance_height_mm":1800,"step_up_mm":400,"drop_mm":500,)"
         R"("wall_foot_allowance_mm":100},"walk_mm_s":1400,"turn_millidegrees_s":180000,)"
         R"("held_expiry_ticks":20,"floors":[[[0,0,0],[1000,0,0],[0,1000,0]]],"solids":[])" +
         extra + "}";
}

// Folds success and failure into one string, so a failed read shows its error text in the
// comparison instead of dereferencing an empty result.
std::string outcome(const Result<Physical>& result) {
  return result ? *encode_physical_rules(*result) : result.error().text();
}

TEST(PhysicalRecord, ReadsBothFormsAndEncodesCanonically) {
  const auto from_array = read_physical(kArrayForm);
  ASSERT_TRUE(from_array) << from_array.error().text();
  EXPECT_EQ(from_array->floors.size(), 1u);
  EXPECT_TRUE(from_array->climb.empty());
  EXPECT_FALSE(from_array->water.has_value());
  const std::string canonical = object_form();
  EXPECT_EQ(outcome(from_array), canonical);
  // An empty climb list, a null water and an unknown top-level member all vanish on encoding; the
  // next three lines show that they leave the canonical text unchanged.
  EXPECT_EQ(outcome(read_physical(object_form(R"(,"climb":[])"))), canonical);
  EXPECT_EQ(outcome(read_physical(object_form(R"(,"water":null)"))), canonical);
  EXPECT_EQ(outcome(read_physical(object_form(R"(,"note":{"deep":[[[1]]]})"))), canonical);
  // An empty water array is kept, unlike a null one, because present-but-empty must still reach
  // the rule that refuses it in version 3.
  EXPECT_TRUE(outcome(read_physical(object_form(R"(,"water":[])"))).ends_with(R"(,"water":[]})"));
  EXPECT_EQ(*encode_body_envelope(from_array->body),
            R"({"half_width_mm":300,"clearance_height_mm":1800,"step_up_mm":400,"drop_mm":500,)"
            R"("wall_foot_allowance_mm":100})");
  // The members are given in the other order, so the equality must not depend on the order of
  // keys.
  EXPECT_EQ(domain_to_value(from_array->domain),
            *json::parse_value(R"({"north":[-5000,5000],"east":[-5000,5000]})"));
}

TEST(PhysicalRecord, RefusesMalformedDocuments) {
  // Carries an extra `note` member inside the face. At the top level such a member is ignored, as
  // the test above shows; within a climb face, and within a water, the document is refused.
  const char* climb = R"(,"climb":[{"id":"c","ladder":true,"a":[0,0],"b":[600,0],"foot":0,)"
                      R"("top":800,"facing_mdeg":0,"top_out":false,"note":1}])";
  // Besides the nested notes, the rows try a null climb, an array form without solids, a triangle
  // of four points, a spawn of two numbers, twelve elements where nine are the base form, and text
  // after the closing brace.
  const std::string cases[] = {
      object_form(R"(,"climb":null)"),
      object_form(climb),
      object_form(R"(,"water":[{"id":"w","surface_mm":0,"polygon":[],"note":1}])"),
      R"(["velquor.v4.physical/1",{"east":[-5000,5000],"north":[-5000,5000]},[0,0,0],)"
      R"([300,1800,400,500,100],1400,180000,20,[]])",
      R"(["velquor.v4.physical/1",{"east":[-5000,5000],"north":[-5000,5000]},[0,0,0],)"
      R"([300,1800,400,500,100],1400,180000,20,[[[0,0,0],[1000,0,0],[0,1000,0],[0,0,0]]],[]])",
      R"(["velquor.v4.physical/1",{"east":[-5000,5000],"north":[-5000,5000]},[0,0],)"
      R"([300,1800,400,500,100],1400,180000,20,[],[]])",
      std::string(kArrayForm).replace(std::string(kArrayForm).size() - 1, 1, ",[],null,1]"),
      object_form() + "x",
  };
  // Only the refusal is checked, not its wording; the document is printed on failure because the
  // rows have no names.
  for (const auto& text : cases) EXPECT_FALSE(read_physical(text)) << text;
}

// Dereferences without a check, so it relies on object_form being readable, which the first test
// establishes. Its one floor triangle lies within a single grid cell.
Physical smallest() { return *read_physical(object_form()); }

std::string verdict(const Physical& p) {
  const auto checked = check_physical_era(p);
  return checked ? "passes" : checked.error().text();
}

// A face from the origin to `b` with foot 0, top 2000 and facing 0. The default end lies straight
// east at length 1000, which fits the heading and the wall limits, so a row can break one property
// at a time.
ClimbFace wall(std::string id, PlanPoint b = {1000, 0}) {
  return {std::move(id), false, {0, 0}, b, 0, 2000, 0, false};
}

TEST(PhysicalRules, RuleTable) {
  // `change` is a plain function pointer, so the lambdas in the table may not capture anything.
  struct Case {
    const char* name;
    void (*change)(Physical&);
    const char* text;
  };
  const Case cases[] = {
      {"smallest", [](Physical&) {}, "passes"},
      {"schema", [](Physical& p) { p.schema = "velquor.v4.physical/4"; }, "physical rule schema"},
      {"water before version 3", [](Physical& p) { p.water.emplace(); }, "water needs physical/3"},
      {"climb before version 3", [](Physical& p) { p.climb.push_back(wall("c")); }, "climb faces need physical/3"},
      {"empty climb before version 3", [](Physical& p) { p.climb.clear(); }, "passes"},
      {"empty water in version 3",
       [](Physical& p) {
         p.schema = "velquor.v4.physical/3";
         // Makes the optional hold an empty vector, which differs from having no water at all.
         p.water.emplace();
       },
       "physical water array is empty"},
      {"inverted domain with water: the water rule comes first",
       [](Physical& p) {
         p.schema = "velquor.v4.physical/3";
         // The numeric check would refuse this domain too. Expecting the water message proves that
         // water is judged before the numbers.
         p.domain.east = {5000, -5000};
         p.water = std::vector<Water>{{"w", 0, {{0, 0}, {10, 0}, {10, 10}}}};
       },
       "physical water outside the domain"},
      {"climb face bound",
       [](Physical& p) {
         p.schema = "velquor.v4.physical/3";
         // All 4097 faces share one id, so the second would fail as a repeat; the bound message
         // shows that the count is tested before any id.
         p.climb.assign(4097, wall("same"));
       },
       "climb face bound"},
      {"repeated climb id",
       [](Physical& p) {
         p.schema = "velquor.v4.physical/3";
         p.climb = {wall("a"), wall("a")};
       },
       "climb face id"},
      {"climb id not ASCII, shape bad too",
       [](Physical& p) {
         p.schema = "velquor.v4.physical/3";
         // The id ends in two bytes above 0x7F and the face is only 1 long. The id message must
         // win over the shape message.
         p.climb = {wall("caf\xc3\xa9", {1, 0})};
       },
       "climb face id"},
      {"climb id of 65 bytes",
       [](Physical& p) {
         p.schema = "velquor.v4.physical/3";
         // One byte over the limit of 64.
         p.climb = {wall(std::string(65, 'a'))};
       },
       "climb face id"},
      {"ladder of 559",
       [](Physical& p) {
         p.schema = "velquor.v4.physical/3";
         // One below the shortest ladder; the next row uses 560, the first accepted length. A wall
         // of 560 would be refused, as walls start at 600.
         p.climb = {wall("l", {559, 0})};
         p.climb[0].ladder = true;
       },
       "climb face shape"},
      {"ladder of 560",
       [](Physical& p) {
         p.schema = "velquor.v4.physical/3";
         p.climb = {wall("l", {560, 0})};
         p.climb[0].ladder = true;
       },
       "passes"},
      {"wall of floored length 600",
       [](Physical& p) {
         p.schema = "velquor.v4.physical/3";
         // 600 x 600 + 1 = 360001, whose floored root is 600, so the length limit sees exactly its
         // minimum. Facing 0 is still accepted though the run is slightly off straight east.
         p.climb = {wall("w", {600, 1})};
       },
       "passes"},
      {"wall of 60001",
       [](Physical& p) {
         p.schema = "velquor.v4.physical/3";
         // The floored length is 60001, one over the longest wall.
         p.climb = {wall("w", {60001, 0})};
       },
       "climb face shape"},
      {"top at foot + 699",
       [](Physical& p) {
         p.schema = "velquor.v4.physical/3";
         p.climb = {wall("w")};
         // The foot is 0, so the top is also the height: 699 misses the minimum rise of 700.
         p.climb[0].top = 699;
       },
       "climb face shape"},
      {"top at foot + 30000",
       [](Physical& p) {
         p.schema = "velquor.v4.physical/3";
         p.climb = {wall("w")};
         // The largest rise accepted, as the upper limit is inclusive.
         p.climb[0].top = 30000;
       },
       "passes"},
      {"facing 360000",
       [](Physical& p) {
         p.schema = "velquor.v4.physical/3";
         p.climb = {wall("w")};
         // A full turn must be written as 0; 359999 is the largest facing in range.
         p.climb[0].facing_mdeg = 360000;
       },
       "climb face shape"},
      {"domain of no width", [](Physical& p) { p.domain.east = {5, 5}; }, "physical numeric domain"},
      {"half width 2001", [](Physical& p) { p.body.half_width_mm = 2001; }, "physical numeric domain"},
      {"allowance equal to clearance",
       [](Physical& p) { p.body.wall_foot_allowance_mm = p.body.clearance_height_mm; },
       "physical numeric domain"},
      {"turn rate 0", [](Physical& p) { p.turn_millidegrees_s = 0; }, "physical numeric domain"},
      {"step up -1", [](Physical& p) { p.body.step_up_mm = -1; }, "physical numeric domain"},
      {"spawn exactly a half width from the edge", [](Physical& p) { p.spawn = {4700, -4700, 9}; }, "passes"},
      {"spawn one more", [](Physical& p) { p.spawn = {4701, 0, 0}; }, "spawn outside support domain"},
      {"solid coordinate out of range after floors passed",
       [](Physical& p) { p.solids = {{{{0, 0, 0}, {0, 0, 1000001}, {0, 0, 0}}}}; },
       "physical coordinate"},
      {"exactly a million cells",
       [](Physical& p) {
         // 1000 x 1000 cells; the floor already reserves one, so this floor takes its place.
         p.floors = {{{{-1000000, -1000000, 0}, {999999, -1000000, 0}, {0, 999999, 0}}}};
       },
       "passes"},
      {"one cell more",
       [](Physical& p) {
         // The first floor fills the reservation to exactly 1000000 cells, and the small second
         // one raises it to 1000001.
         p.floors = {{{{-1000000, -1000000, 0}, {999999, -1000000, 0}, {0, 999999, 0}}},
                     {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}};
       },
       "physical spatial reservation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a fresh record, so no change leaks into the next row.
    Physical p = smallest();
    c.change(p);
    EXPECT_EQ(verdict(p), c.text);
  }
  EXPECT_TRUE(match_physical_schema("velquor.v4.physical/2"));
  // The schema is compared whole, so a trailing space makes it unknown.
  EXPECT_FALSE(match_physical_schema("velquor.v4.physical/2 "));
}

TEST(GridCells, FloorDivision) {
  // The worked example: east cells -1, 1, 0 and north cells 0, 0, 1 reserve 3 x 2.
  Physical p = smallest();
  // Rounding toward zero would put east -1 in cell 0 and give 2 x 2 cells. The total below would
  // then be 4 x 166667 = 666668, and the expected refusal would not appear.
  p.floors = {{{{-1, 0, 0}, {3999, 0, 0}, {0, 2000, 0}}}};
  p.solids.assign(166666, p.floors[0]);  // 6 + 166666 x 6 = 1,000,002 cells
  EXPECT_EQ(verdict(p), "physical spatial reservation");
  // Taking one solid away crosses the limit downward, which also shows that floors and solids
  // share one total.
  p.solids.pop_back();  // 999,996 cells
  EXPECT_EQ(verdict(p), "passes");
}

// Calls the water check directly, past the schema and numeric checks, so a row needs no whole
// record. The default domain equals that of object_form.
std::string water_verdict(const std::vector<Water>& waters, Domain domain = {{-5000, 5000}, {-5000, 5000}}) {
  const auto checked = check_physical_water(waters, domain);
  return checked ? "passes" : checked.error().text();
}

// Starts at the south-west corner and runs counter-clockwise, the direction the water rule
// demands.
std::vector<PlanPoint> square(std::int32_t e, std::int32_t n, std::int32_t side) {
  return {{e, n}, {e + side, n}, {e + side, n + side}, {e, n + side}};
}

TEST(PhysicalWater, RuleTable) {
  const auto sq = square(0, 0, 1000);
  // The same corners in clockwise order, so that only the direction can cause the refusal.
  std::vector<PlanPoint> reversed(sq.rbegin(), sq.rend());
  // Wide enough to hold the million-cell polygon, which in the default domain would lie outside.
  const Domain kilometre{{-1000000, 1000000}, {-1000000, 1000000}};
  // `domain` comes last with a default, so only the rows that need another domain name it.
  struct Case {
    const char* name;
    std::vector<Water> waters;
    std::string text;
    Domain domain = {{-5000, 5000}, {-5000, 5000}};
  };
  // Some rows break two rules: the 65 vertices are all the same point, yet the shape message is
  // expected, so the count is tested before simplicity. In the bow tie the first and third edges
  // cross at (500,500). Squares that share a side or a corner pass, while identical outlines at
  // different surface heights still overlap, as only the plan counts.
  const std::vector<Case> cases = {
      {"one square", {{"pond-1", 0, sq}}, "passes"},
      {"ids", {{"a.b_c", 0, sq}, {"0", 0, square(2000, 0, 1000)}}, "passes"},
      {"upper case id", {{"Pond", 0, sq}}, "physical water id"},
      {"id with a space", {{"pond 1", 0, sq}}, "physical water id"},
      {"empty id", {{"", 0, sq}}, "physical water id"},
      {"id of 65 bytes", {{std::string(65, 'a'), 0, sq}}, "physical water id"},
      {"repeated id", {{"a", 0, sq}, {"a", 0, square(2000, 0, 1000)}}, "physical water id"},
      {"surface -1000000", {{"a", -1000000, sq}}, "passes"},
      {"surface 1000001", {{"a", 1000001, sq}}, "physical water shape"},
      {"two vertices", {{"a", 0, {{0, 0}, {1, 0}}}}, "physical water shape"},
      {"65 vertices", {{"a", 0, std::vector<PlanPoint>(65, {0, 0})}}, "physical water shape"},
      {"vertex on the domain's edge", {{"a", 0, square(4000, 4000, 1000)}}, "passes"},
      {"vertex a millimetre beyond", {{"a", 0, square(4001, 4000, 1000)}}, "physical water outside the domain"},
      {"clockwise", {{"a", 0, reversed}}, "physical water polygon is not simple and counter-clockwise"},
      {"bow tie", {{"a", 0, {{0, 0}, {1000, 1000}, {1000, 0}, {0, 1000}}}},
       "physical water polygon is not simple and counter-clockwise"},
      {"repeated vertex", {{"a", 0, {{0, 0}, {1000, 0}, {0, 0}, {0, 1000}}}},
       "physical water polygon is not simple and counter-clockwise"},
      {"a million cells", {{"a", 0, {{-1000000, -1000000}, {999999, -1000000}, {999999, 999999}, {-1000000, 999999}}}},
       "passes", kilometre},
      {"a million cells and one more",
       {{"a", 0, {{-1000000, -1000000}, {999999, -1000000}, {999999, 999999}, {-1000000, 999999}}},
        {"b", 0, square(999999, 999999, 1)}},
       "physical water spatial reservation", kilometre},
      {"sharing a side", {{"a", 0, sq}, {"b", 0, square(1000, 0, 1000)}}, "passes"},
      {"touching at a corner", {{"a", 0, sq}, {"b", 0, square(1000, 1000, 1000)}}, "passes"},
      {"identical at other heights", {{"a", 0, sq}, {"b", 500, sq}}, "physical waters overlap"},
      {"nested", {{"a", 0, sq}, {"b", 0, square(100, 100, 10)}}, "physical waters overlap"},
      {"crossing", {{"a", 0, sq}, {"b", 0, square(500, 500, 1000)}}, "physical waters overlap"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(water_verdict(c.waters, c.domain), c.text);
  }
  EXPECT_EQ(water_verdict({}), "physical water array is empty");
  std::vector<Water> many;
  // Sixteen squares of side 500 per row at a pitch of 600 leave gaps of 100, so none overlap. The
  // first 256 end at 4500 in both directions and stay inside the domain.
  for (int i = 0; i < 257; ++i) many.push_back({"w" + std::to_string(i), 0, square(-5000 + (i % 16) * 600, -5000 + (i / 16) * 600, 500)});
  EXPECT_EQ(water_verdict(std::vector<Water>(many.begin(), many.begin() + 256)), "passes");
  // The last square starts a seventeenth row and reaches north 5100, beyond the domain. The bound
  // message shows that the count is tested first.
  EXPECT_EQ(water_verdict(many), "physical water bound");
}

TEST(RenderSourceSelection, RuleTable) {
  const auto group = [](std::uint32_t node, std::uint32_t mesh, std::uint32_t primitive,
                        std::vector<json::U32Pair> ranges) {
    return SourceFaces{node, mesh, primitive, std::move(ranges)};
  };
  // Hides the function of the same name above for the rest of this test.
  const auto verdict = [](const std::vector<SourceFaces>& groups) {
    const auto checked = check_render_source_selection(groups);
    return checked ? std::string("passes") : checked.error().text();
  };
  std::vector<SourceFaces> eighteen;
  for (std::uint32_t i = 0; i < 18; ++i) {
    std::vector<json::U32Pair> ranges;
    // Single-face ranges at even positions leave a gap between neighbours, so they are in order
    // and only their number is at stake.
    for (std::uint32_t r = 0; r < (i < 15 ? 18u : 17u); ++r) ranges.push_back({r * 2, r * 2});
    // The rising node number keeps the groups in order.
    eighteen.push_back(group(i, 0, 0, ranges));
  }
  EXPECT_EQ(verdict(eighteen), "passes");  // 15 x 18 + 3 x 17 = 321 ranges
  // The last range so far is 32 to 32, so this one keeps the order and the refusal comes from the
  // 322nd range alone.
  eighteen.back().ranges.push_back({100, 100});
  EXPECT_EQ(verdict(eighteen), "render source selection reservation");
  EXPECT_EQ(verdict({}), "render source selection reservation");
  // The nineteen groups are also repeats of each other, but the count is reported before the
  // order.
  EXPECT_EQ(verdict(std::vector<SourceFaces>(19, group(0, 0, 0, {{0, 0}}))), "render source selection reservation");
  EXPECT_EQ(verdict({group(0, 0, 0, {{0, 9}}), group(0, 0, 1, {{0, 9}})}), "passes");
  // The mesh falls from 1 to 0 while the primitive rises from 0 to 5, so the mesh must outrank the
  // primitive in the order.
  EXPECT_EQ(verdict({group(0, 1, 0, {{0, 9}}), group(0, 0, 5, {{0, 9}})}),
            "render source group order or empty selection");
  // Equal keys are refused even when the ranges would continue each other: the order is strict.
  EXPECT_EQ(verdict({group(1, 1, 1, {{0, 9}}), group(1, 1, 1, {{10, 19}})}),
            "render source group order or empty selection");
  EXPECT_EQ(verdict({group(0, 0, 0, {})}), "render source group order or empty selection");
  // Ranges that follow on directly are accepted and need not be merged.
  EXPECT_EQ(verdict({group(0, 0, 0, {{0, 9}, {10, 19}})}), "passes");
  // Both ends of a range are inclusive, so face 9 would be selected twice here.
  EXPECT_EQ(verdict({group(0, 0, 0, {{0, 9}, {9, 19}})}), "render source range order or reservation");
  EXPECT_EQ(verdict({group(0, 0, 0, {{5, 4}})}), "render source range order or reservation");
  // With inclusive ends this range holds 500000 faces; the next line adds one more and is refused.
  EXPECT_EQ(verdict({group(0, 0, 0, {{0, 499999}})}), "passes");
  EXPECT_EQ(verdict({group(0, 0, 0, {{0, 500000}})}), "render source range order or reservation");
}

}  // namespace
}  // namespace kq::content
