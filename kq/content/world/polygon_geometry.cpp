/*
 * Decides how plan outlines lie against points, triangles and each other using only signs of cross
 * and dot products. Orientation and the closed-segment test are the base; point location adds a
 * crossing count, and the overlap tests combine them. Outlines are open vertex lists whose last
 * edge runs back to the first vertex, hence the index wrap in the loops. Polygon overlap expects
 * simple, counter-clockwise outlines, because it reads from an edge's direction on which side the
 * interior lies.
 */
#include "kq/content/world/polygon_geometry.h"

#include <algorithm>

namespace kq::content::geometry {

namespace {

Point128 operator-(const Point128& a, const Point128& b) { return {a.east - b.east, a.north - b.north}; }
Point128 operator+(const Point128& a, const Point128& b) { return {a.east + b.east, a.north + b.north}; }
// Scaling the outline by 2 lets a midpoint be given as the sum of its two ends, without a
// fraction.
Point128 scaled(const PlanPoint& p, int k) { return {i128{p[0]} * k, i128{p[1]} * k}; }

int sign(i128 v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Tests the closed bounding box only; it means "on the segment" just for points already known to
// be on the line.
bool in_box(const Point128& r, const Point128& p, const Point128& q) {
  return std::min(p.east, q.east) <= r.east && r.east <= std::max(p.east, q.east) &&
         std::min(p.north, q.north) <= r.north && r.north <= std::max(p.north, q.north);
}

// r lies on the closed segment p-q.
bool on_segment(const Point128& r, const Point128& p, const Point128& q) {
  return cross(q - p, r - p) == 0 && in_box(r, p, q);
}

}  // namespace

// Positive when y points to the left of x: east (1,0) against north (0,1) gives 1.
i128 cross(const Point128& x, const Point128& y) { return x.east * y.north - x.north * y.east; }
i128 dot(const Point128& x, const Point128& y) { return x.east * y.east + x.north * y.north; }

int orientation(const Point128& p, const Point128& q, const Point128& r) {
  return sign(cross(q - p, r - p));
}

bool segments_intersect(const Point128& p1, const Point128& p2, const Point128& q1, const Point128& q2) {
  const int o1 = orientation(q1, q2, p1);
  const int o2 = orientation(q1, q2, p2);
  const int o3 = orientation(p1, p2, q1);
  const int o4 = orientation(p1, p2, q2);
  // Each segment's ends fall on different sides of the other, or one end lies on its line, so they
  // meet.
  if (o1 != o2 && o3 != o4) return true;
  // Left for collinear segments and those of zero length. For (0,0)-(2,0) and (1,0)-(3,0) all four
  // orientations are 0, and the box test finds (1,0) on the first segment.
  return (o3 == 0 && in_box(q1, p1, p2)) || (o4 == 0 && in_box(q2, p1, p2)) ||
         (o1 == 0 && in_box(p1, q1, q2)) || (o2 == 0 && in_box(p2, q1, q2));
}

// `point` must already be multiplied by `k`. Edges are tried first, so the parity count sees only
// points off the outline. An empty outline gives outside.
Location locate_in_polygon(std::span<const PlanPoint> outline, const Point128& point, int k) {
  const std::size_t n = outline.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point128 start = scaled(outline[i], k);
    const Point128 end = scaled(outline[(i + 1) % n], k);
    if (on_segment(point, start, end)) return {Location::Kind::on_edge, i};
  }
  std::size_t crossings = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point128 start = scaled(outline[i], k);
    const Point128 end = scaled(outline[(i + 1) % n], k);
    // Treating an edge as half-open in north counts a vertex at the point's height once where the
    // boundary passes through, and skips level edges.
    if ((start.north > point.north) == (end.north > point.north)) continue;
    const i128 c = cross(end - start, point - start);
    // Counts crossings east of the point without a division: the point must be left of a rising
    // edge or right of a falling one.
    if (end.north > start.north ? c > 0 : c < 0) ++crossings;
  }
  return {crossings % 2 == 1 ? Location::Kind::inside : Location::Kind::outside, 0};
}

// Edge i starts at vertex i; polygon_is_simple relies on this to tell which edges are neighbours.
std::vector<Segment> water_polygon_segments(std::span<const PlanPoint> outline) {
  std::vector<Segment> segments;
  segments.reserve(outline.size());
  for (std::size_t i = 0; i < outline.size(); ++i) {
    segments.push_back({widen(outline[i]), widen(outline[(i + 1) % outline.size()])});
  }
  return segments;
}

bool polygon_is_simple(std::span<const PlanPoint> outline) {
  const std::size_t n = outline.size();
  if (n < 3) return false;
  std::vector<PlanPoint> sorted(outline.begin(), outline.end());
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const Point128 a = widen(outline[i]);
    const Point128 b = widen(outline[(i + 1) % n]);
    const Point128 c = widen(outline[(i + 2) % n]);
    // Refuses an edge that folds back over the one before: (0,0), (4,0), (2,0) gives cross 0 and
    // dot -8. A vertex in the middle of a straight run has a positive dot and is allowed.
    if (cross(b - a, c - a) == 0 && dot(c - b, b - a) < 0) return false;
  }
  const auto edges = water_polygon_segments(outline);
  for (std::size_t i = 0; i < n; ++i) {
    // Neighbouring edges share a vertex and would be reported as meeting, so the scan starts two
    // further on; the fold test above covers them.
    for (std::size_t j = i + 2; j < n; ++j) {
      // The first and last edges are neighbours too, through vertex 0.
      if (i == 0 && j == n - 1) continue;
      if (segments_intersect(edges[i].start, edges[i].end, edges[j].start, edges[j].end)) return false;
    }
  }
  return true;
}

// `origin` is held by reference during the sort, so it must not refer to an element of `points`.
void sort_by_direction(std::vector<Point128>& points, const Point128& origin, const Point128& direction) {
  std::sort(points.begin(), points.end(), [&](const Point128& x, const Point128& y) {
    return dot(x - origin, direction) < dot(y - origin, direction);
  });
}

// Expects that no edges properly cross, which polygons_overlap rules out first. An edge of P can
// then change its position against Q only at a vertex of Q, so cutting there leaves pieces that
// one midpoint can judge.
bool boundary_enters_polygon(std::span<const PlanPoint> p, std::span<const PlanPoint> q) {
  const std::size_t n = p.size();
  const std::size_t m = q.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point128 start = widen(p[i]);
    const Point128 end = widen(p[(i + 1) % n]);
    std::vector<Point128> points{start, end};
    for (const auto& vertex : q) {
      const Point128 v = widen(vertex);
      if (on_segment(v, start, end)) points.push_back(v);
    }
    sort_by_direction(points, start, end - start);
    // The points lie on one line, so equal ones are adjacent after the sort; a repeat would make a
    // piece of no length.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    for (std::size_t s = 0; s + 1 < points.size(); ++s) {
      // The sum of the two ends is twice the midpoint, matched by the scale of 2.
      const Location where = locate_in_polygon(q, points[s] + points[s + 1], 2);
      if (where.kind == Location::Kind::inside) return true;
      if (where.kind == Location::Kind::on_edge) {
        const Point128 q_start = widen(q[where.edge]);
        const Point128 q_end = widen(q[(where.edge + 1) % m]);
        // Both interiors lie left of their edges, so edges running the same way have shared area
        // beside them. Squares side by side run their common side in opposite directions and do
        // not count.
        if (dot(end - start, q_end - q_start) > 0) return true;
      }
    }
  }
  return false;
}

bool polygons_overlap(std::span<const PlanPoint> p, std::span<const PlanPoint> q) {
  const std::size_t n = p.size();
  const std::size_t m = q.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point128 a = widen(p[i]);
    const Point128 b = widen(p[(i + 1) % n]);
    for (std::size_t j = 1; j <= m; ++j) {
      const Point128 c = widen(q[j - 1]);
      const Point128 d = widen(q[j % m]);
      const int oc = orientation(a, b, c);
      const int od = orientation(a, b, d);
      const int oa = orientation(c, d, a);
      const int ob = orientation(c, d, b);
      // Needs all four orientations to be non-zero, so mere touching is left to the boundary walk.
      if (oc != 0 && od != 0 && oc != od && oa != 0 && ob != 0 && oa != ob) return true;
    }
  }
  // Both directions are needed: with nested outlines only the inner boundary enters the other
  // polygon.
  return boundary_enters_polygon(p, q) || boundary_enters_polygon(q, p);
}

bool water_overlaps_triangle(std::span<const PlanPoint> outline, const Point& t0, const Point& t1,
                             const Point& t2) {
  const Point128 a{t0[0], t0[1]};
  const Point128 b{t1[0], t1[1]};
  const Point128 c{t2[0], t2[1]};
  for (const Point128& t : {a, b, c}) {
    // Finds a triangle lying wholly inside the outline, where no edges meet.
    if (locate_in_polygon(outline, t, 1).kind == Location::Kind::inside) return true;
  }
  const std::size_t n = outline.size();
  for (std::size_t i = 1; i <= n; ++i) {
    const Point128 u = widen(outline[i - 1]);
    const Point128 v = widen(outline[i % n]);
    if (segments_intersect(u, v, a, b) || segments_intersect(u, v, b, c) ||
        segments_intersect(u, v, c, a)) {
      return true;
    }
  }
  const int d = sign(cross(b - a, c - a));
  // A triangle without area cannot contain the outline, and any contact was found above; the test
  // on n guards the access to the first vertex.
  if (d == 0 || n == 0) return false;
  const Point128 u0 = widen(outline[0]);
  // No edges meet at this point, so one vertex speaks for the whole outline. Multiplying by d
  // makes the test hold for clockwise triangles too.
  return sign(cross(b - a, u0 - a)) * d >= 0 && sign(cross(c - b, u0 - b)) * d >= 0 &&
         sign(cross(a - c, u0 - c)) * d >= 0;
}

std::pair<PlanPoint, PlanPoint> polygon_bounds(std::span<const PlanPoint> outline) {
  // Zeros also describe a single point at the origin, so a caller that must tell the two apart has
  // to look at the outline itself.
  if (outline.empty()) return {{0, 0}, {0, 0}};
  PlanPoint low = outline[0];
  PlanPoint high = outline[0];
  for (const auto& p : outline) {
    low = {std::min(low[0], p[0]), std::min(low[1], p[1])};
    high = {std::max(high[0], p[0]), std::max(high[1], p[1])};
  }
  return {low, high};
}

// Left doubled to stay an integer: a square of side 1000 gives 2000000, or -2000000 when reversed.
// The sign tells the direction only for simple outlines, as the two halves of a bow tie can cancel
// to 0.
i128 doubled_signed_area(std::span<const PlanPoint> outline) {
  i128 sum = 0;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const Point128 u = widen(outline[i]);
    const Point128 v = widen(outline[(i + 1) % outline.size()]);
    sum += u.east * v.north - v.east * u.north;
  }
  return sum;
}

}  // namespace kq::content::geometry
