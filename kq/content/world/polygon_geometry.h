// Exact integer plan geometry for water outlines, triangles, facings and table frames: every
// difference and product is formed in 128-bit integers, so no tolerance or rounding enters a
// verdict and no 32-bit input can overflow.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "kq/content/world/physical.h"

namespace kq::content::geometry {

using i128 = __int128;

struct Point128 {
  i128 east = 0;
  i128 north = 0;
  friend bool operator==(const Point128&, const Point128&) = default;
};

struct Segment {
  Point128 start;
  Point128 end;
};

inline Point128 widen(const PlanPoint& p) { return {p[0], p[1]}; }

i128 cross(const Point128& x, const Point128& y);
i128 dot(const Point128& x, const Point128& y);
// -1, 0 or +1: the side of `r` against the directed line p -> q (+1 left, counter-clockwise).
int orientation(const Point128& p, const Point128& q, const Point128& r);

// The closed segments share at least one point.
bool segments_intersect(const Point128& p1, const Point128& p2, const Point128& q1, const Point128& q2);

struct Location {
  enum class Kind : std::uint8_t { on_edge, inside, outside };
  Kind kind = Kind::outside;
  std::size_t edge = 0;  // for on_edge: the first edge holding the point
};
// Where `point` lies against the outline whose vertices are scaled by `k` (1 or 2).
Location locate_in_polygon(std::span<const PlanPoint> outline, const Point128& point, int k);

std::vector<Segment> water_polygon_segments(std::span<const PlanPoint> outline);

// At least three vertices, no vertex twice, no straight turn back, no two non-neighbouring edges
// meeting.
bool polygon_is_simple(std::span<const PlanPoint> outline);

// The points ordered by dot(point - origin, direction), smallest first.
void sort_by_direction(std::vector<Point128>& points, const Point128& origin, const Point128& direction);

// Some piece of P's boundary runs through Q's interior, or along Q's boundary in Q's direction.
bool boundary_enters_polygon(std::span<const PlanPoint> p, std::span<const PlanPoint> q);

// The areas of two simple counter-clockwise outlines share a part: identical, nested and
// crossing outlines overlap; outlines that touch at points or along opposite edges do not.
bool polygons_overlap(std::span<const PlanPoint> p, std::span<const PlanPoint> q);

// The closed outline and the closed triangle (east and north of its points) meet; touching
// counts.
bool water_overlaps_triangle(std::span<const PlanPoint> outline, const Point& t0, const Point& t1,
                             const Point& t2);

// (smallest east, smallest north), (largest east, largest north); zeros for an empty outline.
std::pair<PlanPoint, PlanPoint> polygon_bounds(std::span<const PlanPoint> outline);

// Sum of u(i) x u(i+1) over the edges: positive for a counter-clockwise outline.
i128 doubled_signed_area(std::span<const PlanPoint> outline);

}  // namespace kq::content::geometry
