"""Independent verdicts for the water era's solid test, from shapely.

One case per line: "n x y ...  s  k e n u e n u e n u ...  w first last ...  b first last ... "
that is, the new water outline (n points), its surface height, the predecessor's k solids (nine
integers each), the withdrawn solid ranges and the bed ranges (inclusive, predecessor indexes).
Prints per case "1 class" when a solid that is no bed reaches into the water (its lowest point
less than 2000 mm above the surface and its closed triangle meeting the closed outline), else
"0 class".
"""
import sys

from shapely.geometry import LineString, Point, Polygon


def closed(pts):
    unique = list(dict.fromkeys(pts))
    if len(unique) == 1:
        return Point(unique[0])
    if len(pts) == 3 and Polygon(pts).area > 0:
        return Polygon(pts)
    return LineString(sorted(unique))


def take(words, count):
    return [int(w) for w in words[:count]], words[count:]


def ranges(words):
    (n,), words = take(words, 1)
    values, words = take(words, 2 * n)
    return [(values[i], values[i + 1]) for i in range(0, 2 * n, 2)], words


def verdict(words):
    (n,), words = take(words, 1)
    outline, words = take(words, 2 * n)
    (surface,), words = take(words, 1)
    (k,), words = take(words, 1)
    flat, words = take(words, 9 * k)
    withdrawn, words = ranges(words)
    beds, words = ranges(words)
    solids = [flat[9 * i:9 * i + 9] for i in range(k)]
    gone = {i for a, b in withdrawn for i in range(a, b + 1)}
    new_index = {}
    for i in range(k):
        if i not in gone:
            new_index[i] = len(new_index)
    bed = {new_index[i] for a, b in beds for i in range(a, b + 1) if i in new_index}
    kept = [s for i, s in enumerate(solids) if i not in gone]
    water = Polygon([(outline[i], outline[i + 1]) for i in range(0, 2 * n, 2)])
    threshold = min(surface + 2000, 2**31 - 1)
    met = low = bedded = False
    for j, s in enumerate(kept):
        triangle = closed([(s[0], s[1]), (s[3], s[4]), (s[6], s[7])])
        if not water.intersects(triangle):
            continue
        if j in bed:
            bedded = True
        elif min(s[2], s[5], s[8]) >= threshold:
            low = True
        else:
            met = True
    if met:
        kind = "touching" if all(not water.intersects(closed([(s[0], s[1]), (s[3], s[4]), (s[6], s[7])]))
                                 or water.touches(closed([(s[0], s[1]), (s[3], s[4]), (s[6], s[7])]))
                                 or j in bed or min(s[2], s[5], s[8]) >= threshold
                                 for j, s in enumerate(kept)) else "overlapping"
    else:
        kind = "bed" if bedded else ("high" if low else "clear")
    return int(met), kind


for line in sys.stdin:
    words = line.split()
    if words:
        print(*verdict(words))
