"""Independent verdicts for the plan geometry tests, from shapely.

Reads one case per line from standard input and writes one line per case: the verdict (0 or 1,
or for `locate` one of on_edge, inside, outside), a space and the case's class.

  seg x1 y1 x2 y2 x3 y3 x4 y4      closed segments share a point
  simple n x y ...                 the outline is a simple ring without a repeated vertex
  overlap n x y ... m x y ...      the interiors of two outlines share a part
  triangle n x y ... x y x y x y   the closed outline and the closed triangle meet
  locate n x y ... px py           where the point lies against the outline
"""
import sys

from shapely.geometry import LinearRing, LineString, Point, Polygon


def points(values):
    return [(values[i], values[i + 1]) for i in range(0, len(values), 2)]


def closed(pts):
    """The closed shape of one to three points: a point, a segment, or a triangle."""
    unique = list(dict.fromkeys(pts))
    if len(unique) == 1:
        return Point(unique[0])
    if len(pts) == 3 and Polygon(pts).area > 0:
        return Polygon(pts)
    return LineString(sorted(unique))


def orientation(p, q, r):
    c = (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])
    return (c > 0) - (c < 0)


def segment(values):
    p1, p2, q1, q2 = points(values)
    a, b = closed([p1, p2]), closed([q1, q2])
    meets = a.intersects(b)
    if all(orientation(*t) == 0 for t in [(q1, q2, p1), (q1, q2, p2), (p1, p2, q1), (p1, p2, q2)]):
        kind = "collinear"
    elif not meets:
        kind = "disjoint"
    elif a.crosses(b):
        kind = "crossing"
    else:
        kind = "touching"
    return int(meets), kind


def simple(values):
    pts = points(values[1:])
    if len(set(pts)) != len(pts):
        return 0, "repeated"
    ring = LinearRing(pts)
    collinear = any(orientation(pts[i], pts[(i + 1) % len(pts)], pts[(i + 2) % len(pts)]) == 0
                    for i in range(len(pts)))
    return int(ring.is_simple), "collinear" if collinear else "plain"


def split(values):
    n = values[0]
    first = points(values[1:1 + 2 * n])
    rest = values[1 + 2 * n:]
    return first, rest


def overlap(values):
    p, rest = split(values)
    q = points(rest[1:])
    a, b = Polygon(p), Polygon(q)
    interiors_meet = a.relate_pattern(b, "T********")
    if a.equals(b):
        kind = "identical"
    elif a.contains(b) or b.contains(a):
        kind = "nested"
    elif a.touches(b):
        kind = "touching"
    elif a.disjoint(b):
        kind = "disjoint"
    else:
        kind = "overlapping"
    return int(interiors_meet), kind


def triangle(values):
    outline, rest = split(values)
    shape = Polygon(outline)
    t = closed(points(rest))
    meets = shape.intersects(t)
    if not meets:
        kind = "disjoint"
    elif shape.touches(t):
        kind = "touching"
    elif shape.contains(t) or (isinstance(t, Polygon) and t.contains(shape)):
        kind = "nested"
    else:
        kind = "overlapping"
    return int(meets), kind


def locate(values):
    outline, rest = split(values)
    shape = Polygon(outline)
    point = Point(rest[0], rest[1])
    if shape.boundary.intersects(point):
        return "on_edge", "touching"
    return ("inside", "inside") if shape.contains(point) else ("outside", "outside")


HANDLERS = {"seg": segment, "simple": simple, "overlap": overlap, "triangle": triangle, "locate": locate}

for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    verdict, kind = HANDLERS[words[0]]([int(w) for w in words[1:]])
    print(verdict, kind)
