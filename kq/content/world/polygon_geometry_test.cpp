/*
 * Checks the plan-geometry predicates in two ways: written cases fix the edge conventions and the
 * behaviour at extreme 32-bit coordinates, and generated small-grid cases are compared with the
 * answers of a shapely script. The generated test first collects a text line and our own verdict
 * for each case, then sends all the lines through a single external process and matches the
 * answers by position. The case list and the script's output must therefore keep the same order
 * and length. The script is run by /usr/bin/python3 and found through KQ_SOURCE_DIR, or from the
 * working directory when that is unset.
 */
#include "kq/content/world/polygon_geometry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kq/platform/temp_dir.h"

namespace kq::content::geometry {
namespace {

using Outline = std::vector<PlanPoint>;

Point128 pt(std::int64_t e, std::int64_t n) { return {e, n}; }

// kMax - kMin is 4294967295, which does not fit 32 signed bits, so cases built from these two show
// whether a predicate widens before it subtracts.
constexpr std::int32_t kMin = INT32_MIN;
constexpr std::int32_t kMax = INT32_MAX;

TEST(PolygonGeometry, SegmentCases) {
  struct Case {
    Point128 p1, p2, q1, q2;
    bool meet;
  };
  const Case cases[] = {
      {pt(0, 0), pt(10, 0), pt(10, 0), pt(20, 5), true},   // shared endpoint
      {pt(0, 0), pt(10, 0), pt(5, 0), pt(5, 5), true},     // endpoint on the other segment
      {pt(0, 0), pt(10, 0), pt(5, 0), pt(15, 0), true},    // collinear overlap
      {pt(0, 0), pt(10, 0), pt(11, 0), pt(20, 0), false},  // collinear with a gap
      // Differences of 2^32 and products near 2^64: beyond 64-bit arithmetic.
      {pt(kMin, kMin), pt(kMax, kMax), pt(kMin, kMax), pt(kMax, kMin), true},
      {pt(kMin, kMin), pt(0, 0), pt(1, 1), pt(kMax, kMax), false},
      {pt(kMin, kMin), pt(kMax, kMax - 1), pt(kMax, kMax), pt(kMax, kMax), false},
      {pt(kMin, kMax), pt(kMax, kMax), pt(kMax, kMin), pt(kMax, kMax), true},
  };
  // Each pair is asked in both orders, because the answer must not depend on which segment is
  // named first.
  for (const auto& c : cases) {
    EXPECT_EQ(segments_intersect(c.p1, c.p2, c.q1, c.q2), c.meet);
    EXPECT_EQ(segments_intersect(c.q1, c.q2, c.p1, c.p2), c.meet);
  }
}

TEST(PolygonGeometry, LocateSimpleAndBounds) {
  const Outline square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(locate_in_polygon(square, pt(5, 0), 1).kind, Location::Kind::on_edge);
  // The corner lies on edge 0, from (0, 0) to (10, 0), and also on the closing edge 3. The
  // expected index is 0, the lower of the two.
  const auto corner = locate_in_polygon(square, pt(0, 0), 1);
  EXPECT_EQ(corner.kind, Location::Kind::on_edge);
  EXPECT_EQ(corner.edge, 0u);
  EXPECT_EQ(locate_in_polygon(square, pt(5, 5), 1).kind, Location::Kind::inside);
  EXPECT_EQ(locate_in_polygon(square, pt(15, 5), 1).kind, Location::Kind::outside);
  // Level with the top edge but west of its end: lying on the line through an edge is not enough
  // to be on the edge, nor may that line upset the inside test.
  EXPECT_EQ(locate_in_polygon(square, pt(-1, 10), 1).kind, Location::Kind::outside);
  // The last argument is the denominator of the point, not of the outline. (19, 10) over 2 is
  // (9.5, 5), inside the square, and (20, 10) over 2 is (10, 5), on its east edge.
  EXPECT_EQ(locate_in_polygon(square, pt(19, 10), 2).kind, Location::Kind::inside);
  EXPECT_EQ(locate_in_polygon(square, pt(20, 10), 2).kind, Location::Kind::on_edge);
  EXPECT_EQ(locate_in_polygon({}, pt(0, 0), 1).kind, Location::Kind::outside);

  // A vertex in the middle of a straight side keeps an outline simple. The refusals below are a
  // side folding back on itself, two crossing sides, a vertex visited twice, and fewer than three
  // vertices.
  EXPECT_TRUE(polygon_is_simple(Outline{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}));
  EXPECT_FALSE(polygon_is_simple(Outline{{0, 0}, {10, 0}, {5, 0}, {5, 10}}));
  EXPECT_FALSE(polygon_is_simple(Outline{{0, 0}, {10, 10}, {10, 0}, {0, 10}}));
  EXPECT_FALSE(polygon_is_simple(Outline{{0, 0}, {10, 0}, {0, 0}, {0, 10}}));
  EXPECT_FALSE(polygon_is_simple(Outline{{0, 0}, {10, 0}}));

  const Outline huge = {{kMin, kMin}, {kMax, kMin}, {kMax, kMax}, {kMin, kMax}};
  EXPECT_TRUE(polygon_is_simple(huge));
  // kMax is widened before the subtraction, which would overflow in 32 bits. The side is 2^32 - 1,
  // so twice its square lies just below 2^65 and needs the 128-bit area.
  const i128 side = i128{kMax} - kMin;
  EXPECT_TRUE(doubled_signed_area(huge) == 2 * side * side);
  EXPECT_EQ(locate_in_polygon(huge, pt(kMax, 0), 1).kind, Location::Kind::on_edge);
  // The numerator passes 32 bits although the point itself does not: (2 * kMax - 1) / 2 is half a
  // unit west of the east edge.
  EXPECT_EQ(locate_in_polygon(huge, pt(i128{kMax} * 2 - 1, 0), 2).kind, Location::Kind::inside);

  EXPECT_EQ(polygon_bounds({}), (std::pair<PlanPoint, PlanPoint>{{0, 0}, {0, 0}}));
  EXPECT_EQ(polygon_bounds(Outline{{3, -1}, {-2, 7}}), (std::pair<PlanPoint, PlanPoint>{{-2, -1}, {3, 7}}));
  std::vector<Point128> points = {pt(5, 5), pt(0, 0), pt(2, 2)};
  // The points come out by their advance along the diagonal from (0, 0) towards (1, 1).
  sort_by_direction(points, pt(0, 0), pt(1, 1));
  EXPECT_EQ(points, (std::vector<Point128>{pt(0, 0), pt(2, 2), pt(5, 5)}));
}

TEST(PolygonGeometry, OverlapAndTriangleCases) {
  const Outline p = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const Outline beside = {{10, 0}, {20, 0}, {20, 10}, {10, 10}};
  const Outline corner = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  const Outline inner = {{2, 2}, {4, 2}, {4, 4}, {2, 4}};
  const Outline shifted_start = {{10, 10}, {0, 10}, {0, 0}, {10, 0}};
  // Overlap means common area: a shared side or a shared corner does not count. Equal outlines and
  // one inside the other do count, although in neither case do any sides properly cross.
  EXPECT_FALSE(polygons_overlap(p, beside));
  EXPECT_FALSE(polygons_overlap(p, corner));
  EXPECT_TRUE(polygons_overlap(p, p));
  EXPECT_TRUE(polygons_overlap(p, shifted_start));
  EXPECT_TRUE(polygons_overlap(p, inner));
  EXPECT_TRUE(polygons_overlap(inner, p));

  // The two halves of the full coordinate range share the whole line east = 0 and still do not
  // overlap.
  const Outline huge_left = {{kMin, kMin}, {0, kMin}, {0, kMax}, {kMin, kMax}};
  const Outline huge_right = {{0, kMin}, {kMax, kMin}, {kMax, kMax}, {0, kMax}};
  EXPECT_FALSE(polygons_overlap(huge_left, huge_right));
  // The unit square has its east side on the border of huge_left, yet its area is inside, so
  // touching a border must not hide an overlap.
  EXPECT_TRUE(polygons_overlap(huge_left, Outline{{-1, -1}, {0, -1}, {0, 0}, {-1, 0}}));

  const Point z{0, 0, 0};
  // Here touching is enough, unlike in polygons_overlap: this triangle meets the square only at
  // (10, 0), and moving that vertex to 11 breaks the contact. The third triangle contains the
  // whole square without any side crossing, and the fourth has no area and lies on the line of the
  // south edge, away from it.
  EXPECT_TRUE(water_overlaps_triangle(p, {10, 0, 0}, {20, 0, 0}, {20, 10, 0}));
  EXPECT_FALSE(water_overlaps_triangle(p, {11, 0, 0}, {20, 0, 0}, {20, 10, 0}));
  EXPECT_TRUE(water_overlaps_triangle(p, {-100, -100, 0}, {100, -100, 0}, {0, 100, 0}));
  EXPECT_FALSE(water_overlaps_triangle(p, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}));
  EXPECT_TRUE(water_overlaps_triangle(p, {kMin, kMin, 0}, {kMax, kMin, 0}, {0, kMax, 0}));
  (void)z;
}

// ---- agreement with shapely on generated small-grid cases ----

class Cases {
 public:
  // Adds to both lists at once, so index i is the same case in each; the comparison with the
  // script relies on that.
  void add(std::string line, std::string ours) {
    lines_.push_back(std::move(line));
    ours_.push_back(std::move(ours));
  }
  const std::vector<std::string>& lines() const { return lines_; }
  const std::vector<std::string>& ours() const { return ours_; }

 private:
  std::vector<std::string> lines_;
  std::vector<std::string> ours_;
};

// The vertex count comes first, so a reader knows where one outline ends when another or a point
// follows on the same line. The triangle (0, 0), (4, 0), (0, 3) becomes "3 0 0 4 0 0 3".
std::string outline_words(const Outline& outline) {
  std::string words = std::to_string(outline.size());
  for (const auto& [e, n] : outline) words += " " + std::to_string(e) + " " + std::to_string(n);
  return words;
}

std::string flag(bool b) { return b ? "1" : "0"; }

std::string location_word(Location::Kind kind) {
  switch (kind) {
    case Location::Kind::on_edge: return "on_edge";
    case Location::Kind::inside: return "inside";
    case Location::Kind::outside: return "outside";
  }
  // Reached only by a value outside the three enumerators; the empty word then stands as our
  // verdict.
  return "";
}

// Runs every case through one shapely process; gives one "verdict class" line per case.
std::vector<std::string> reference_verdicts(const std::vector<std::string>& lines) {
  platform::testing::TempDir dir;
  const auto input = dir / "cases.txt";
  const auto output = dir / "verdicts.txt";
  {
    // The inner scope closes the stream, which flushes the cases to disk before the process opens
    // the file.
    std::ofstream out(input);
    for (const auto& line : lines) out << line << '\n';
  }
  const char* source = std::getenv("KQ_SOURCE_DIR");
  const std::string script = std::string(source ? source : ".") + "/kq/content/world/geometry_reference.py";
  const std::string command =
      "/usr/bin/python3 '" + script + "' < '" + input.string() + "' > '" + output.string() + "'";
  // A failed run gives an empty list, which the caller's size check turns into a test failure.
  if (std::system(command.c_str()) != 0) return {};
  std::vector<std::string> verdicts;
  std::ifstream in(output);
  for (std::string line; std::getline(in, line);) verdicts.push_back(line);
  return verdicts;
}

// With only 81 grid points, repeated vertices, crossings and collinear runs are common. The result
// need not be simple.
Outline random_outline(std::mt19937& rng, int min_vertices, int max_vertices) {
  std::uniform_int_distribution<int> count(min_vertices, max_vertices);
  std::uniform_int_distribution<int> coordinate(0, 8);
  Outline outline(static_cast<std::size_t>(count(rng)));
  for (auto& p : outline) p = {coordinate(rng), coordinate(rng)};
  return outline;
}

// A simple counter-clockwise outline: a rectangle, or a random outline that is simple.
Outline random_region(std::mt19937& rng) {
  std::uniform_int_distribution<int> coordinate(0, 8);
  if (rng() % 2 == 0) {
    int e0 = coordinate(rng), e1 = coordinate(rng), n0 = coordinate(rng), n1 = coordinate(rng);
    // Equal coordinates would give a rectangle without area, so one of them moves a step and stays
    // within 0 to 8: 3 and 3 become 3 and 4, while 8 and 8 become 8 and 7, which the swap below
    // puts in order.
    if (e0 == e1) e1 = e0 == 8 ? 7 : e0 + 1;
    if (n0 == n1) n1 = n0 == 8 ? 7 : n0 + 1;
    if (e0 > e1) std::swap(e0, e1);
    if (n0 > n1) std::swap(n0, n1);
    return {{e0, n0}, {e1, n0}, {e1, n1}, {e0, n1}};
  }
  for (;;) {
    Outline outline = random_outline(rng, 3, 6);
    if (!polygon_is_simple(outline)) continue;
    // Reversing the vertices flips the sign of the area, so a clockwise outline is kept rather
    // than redrawn. An area of zero passes neither test and the loop draws again.
    if (doubled_signed_area(outline) < 0) std::reverse(outline.begin(), outline.end());
    if (doubled_signed_area(outline) > 0) return outline;
  }
}

// Works on its own copy and reduces `by` modulo the size, so a raw random number will do. The
// outline must not be empty.
Outline rotated(Outline outline, std::size_t by) {
  std::rotate(outline.begin(), outline.begin() + static_cast<std::ptrdiff_t>(by % outline.size()), outline.end());
  return outline;
}

TEST(PolygonGeometry, AgreesWithShapelyOnGeneratedGridCases) {
  std::mt19937 rng(20261219);
  std::uniform_int_distribution<int> coordinate(0, 8);
  const auto c = [&] { return std::int64_t{coordinate(rng)}; };
  Cases cases;
  // Cases per predicate, 15000 in all for the five loops; the share of special cases at the end is
  // measured against it too.
  constexpr int kEach = 3000;

  for (int i = 0; i < kEach; ++i) {
    const Point128 p1 = pt(c(), c()), p2 = pt(c(), c()), q1 = pt(c(), c());
    // Every third pair lies on one line, and every third one more starts on the first segment,
    // so collinear and touching pairs are common.
    Point128 q2 = pt(c(), c());
    Point128 q1_used = q1;
    // Two equal points give no direction, so such a pair keeps its random second segment.
    if (i % 3 == 0 && !(p1 == p2)) {
      const auto along = [&](std::int64_t t) {
        return pt(static_cast<std::int64_t>(p1.east + (p2.east - p1.east) * t),
                  static_cast<std::int64_t>(p1.north + (p2.north - p1.north) * t));
      };
      // The cast comes before the subtraction, so a draw of 0 becomes -1 and not a huge unsigned
      // number. Steps 0 and 1 are the ends of the first segment, -1 and 2 lie beyond them, and the
      // coordinates may thus leave 0 to 8: from 0 to 8, step 2 is 16.
      q1_used = along(static_cast<std::int64_t>(rng() % 4) - 1);
      q2 = along(static_cast<std::int64_t>(rng() % 4) - 1);
    } else if (i % 3 == 1) {
      q1_used = rng() % 2 == 0 ? p1 : p2;
    }
    std::ostringstream line;
    // The casts are needed because standard streams have no output for 128-bit integers; the
    // values here are small enough to fit.
    line << "seg " << static_cast<long>(p1.east) << ' ' << static_cast<long>(p1.north) << ' '
         << static_cast<long>(p2.east) << ' ' << static_cast<long>(p2.north) << ' '
         << static_cast<long>(q1_used.east) << ' ' << static_cast<long>(q1_used.north) << ' '
         << static_cast<long>(q2.east) << ' ' << static_cast<long>(q2.north);
    cases.add(line.str(), flag(segments_intersect(p1, p2, q1_used, q2)));
  }
  for (int i = 0; i < kEach; ++i) {
    // Taken from random_outline and not from random_region, which would yield only simple outlines
    // and leave the negative answer untested.
    const Outline outline = random_outline(rng, 3, 6);
    cases.add("simple " + outline_words(outline), flag(polygon_is_simple(outline)));
  }
  for (int i = 0; i < kEach; ++i) {
    const Outline p = random_region(rng);
    Outline q;
    switch (i % 4) {
      case 0: q = rotated(p, rng()); break;  // the same outline from another start
      default: q = random_region(rng); break;
    }
    cases.add("overlap " + outline_words(p) + " " + outline_words(q), flag(polygons_overlap(p, q)));
  }
  for (int i = 0; i < kEach; ++i) {
    const Outline outline = random_region(rng);
    // Vertices are drawn independently, so one can come up twice and leave a triangle without
    // area.
    const auto vertex = [&] {
      const auto& v = outline[rng() % outline.size()];
      return Point{v[0], v[1], 0};
    };
    const auto anywhere = [&] { return Point{coordinate(rng), coordinate(rng), 0}; };
    // A third are made of the outline's own vertices, a third share one vertex with it.
    const Point t0 = i % 3 == 2 ? anywhere() : vertex();
    const Point t1 = i % 3 == 0 ? vertex() : anywhere();
    const Point t2 = i % 3 == 0 ? vertex() : anywhere();
    std::ostringstream line;
    line << "triangle " << outline_words(outline) << ' ' << t0[0] << ' ' << t0[1] << ' ' << t1[0]
         << ' ' << t1[1] << ' ' << t2[0] << ' ' << t2[1];
    cases.add(line.str(), flag(water_overlaps_triangle(outline, t0, t1, t2)));
  }
  for (int i = 0; i < kEach; ++i) {
    const Outline outline = random_region(rng);
    Point128 point = pt(c(), c());
    // A third are vertices, a third points halfway along an edge where that is a grid point.
    const std::size_t k = rng() % outline.size();
    const Point128 a = widen(outline[k]);
    // The modulus closes the ring: after the last vertex comes the first.
    const Point128 b = widen(outline[(k + 1) % outline.size()]);
    if (i % 3 == 0) point = a;
    // From (0, 0) to (4, 2) the point is (2, 1). From (0, 0) to (3, 2) the middle is off the grid
    // and the end (3, 2) is used, so the point is on the outline either way.
    if (i % 3 == 1) point = ((a.east + b.east) % 2 == 0 && (a.north + b.north) % 2 == 0)
                                ? pt(static_cast<std::int64_t>((a.east + b.east) / 2),
                                     static_cast<std::int64_t>((a.north + b.north) / 2))
                                : b;
    std::ostringstream line;
    line << "locate " << outline_words(outline) << ' ' << static_cast<long>(point.east) << ' '
         << static_cast<long>(point.north);
    cases.add(line.str(), location_word(locate_in_polygon(outline, point, 1).kind));
  }

  const auto verdicts = reference_verdicts(cases.lines());
  // Must stop the test here, since the loop below indexes the cases by the verdicts' positions.
  ASSERT_EQ(verdicts.size(), cases.lines().size()) << "the shapely reference did not run";
  std::map<std::string, std::map<std::string, int>> classes;
  int disagreements = 0;
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    // A line without a space serves whole as both verdict and class, because npos + 1 wraps to 0.
    const auto space = verdicts[i].find(' ');
    const std::string verdict = verdicts[i].substr(0, space);
    const std::string kind = verdicts[i].substr(space + 1);
    const std::string predicate = cases.lines()[i].substr(0, cases.lines()[i].find(' '));
    ++classes[predicate][kind];
    // The count rises only on a mismatch, as the right side is evaluated only then. Printing ends
    // after ten, but counting goes on.
    if (verdict != cases.ours()[i] && ++disagreements <= 10) {
      ADD_FAILURE() << cases.lines()[i] << ": ours " << cases.ours()[i] << ", shapely " << verdict;
    }
  }
  EXPECT_EQ(disagreements, 0);
  for (const auto& [predicate, kinds] : classes) {
    std::string summary;
    int special = 0;
    for (const auto& [kind, count] : kinds) {
      summary += " " + kind + "=" + std::to_string(count);
      if (kind == "touching" || kind == "collinear" || kind == "identical" || kind == "nested") special += count;
    }
    std::printf("%s:%s\n", predicate.c_str(), summary.c_str());
    // Guards the generator rather than the predicates: with 3000 cases, at least 1000 must be in
    // one of the special classes. Outlines tested for simplicity are exempt.
    if (predicate != "simple") {
      EXPECT_GE(special * 3, kEach) << predicate << ": fewer than a third of the cases are touching, "
                                    << "collinear, identical or nested";
    }
  }
}

}  // namespace
}  // namespace kq::content::geometry
