#!/usr/bin/python3
"""Writes the compiled-in depot terms (depot_terms.json) of the reference content.

The terms name the village depot (number 1, home cell 2, 24 slots), one policy row for each of
the goods 0 to 6 of the goods registry, the geometry of using a locker contact and the two
contacts, one at each locker wall of the depot additions. The document is JSON indented by two
spaces with CR LF line ends. `producer_sha256` names the producer of the depot content; the
depot additions carry the same value.
"""
import hashlib
import json


def main():
    items = [
        (0, "bracers", True, 1, 1),
        (1, "wrist_cuffs", True, 1, 1),
        (2, "item.coin", False, 0, 4294967295),
        (3, "item.arrow", True, 100, 20),
        (4, "crafted_greatsword_i", True, 1, 1),
        (5, "ingredient.hare", False, 0, 20),
        (6, "dish.sourdough_round", False, 0, 20),
    ]
    contacts = [
        (1, "cloverhollow.depot.locker_wall.001.use",
         "cloverhollow.object.cloverhollow.depot.locker_wall.001.0.34ba6b769db9",
         [-28221, 859, 43360], [-27434, 998, 42310]),
        (2, "cloverhollow.depot.locker_wall.002.use",
         "cloverhollow.object.cloverhollow.depot.locker_wall.002.0.cfab75a92043",
         [-27683, -2194, 43360], [-26896, -2055, 42310]),
    ]
    terms = {
        "schema": "velquor.v4.depot-terms/1",
        "producer_sha256": hashlib.sha256(b"cloverhollow depot producer 1").hexdigest(),
        "depot": 1,
        "home_cell": 2,
        "capacity": 24,
        "items": [{"definition": d, "source_id": s, "eligible": e, "depot_limit": dl, "pack_limit": pl}
                  for d, s, e, dl, pl in items],
        "contact_radius_mm": 200,
        "floor_tolerance_mm": 25,
        "reference_height_mm": 1050,
        "reach_mm": 1050,
        "vertical_tolerance_mm": 250,
        "minimum_facing_milli": 500,
        "body_half_width_mm": 280,
        "body_height_mm": 2000,
        "wall_foot_allowance_mm": 120,
        "contacts": [{"id": i, "source_id": s, "placement_id": p, "point": point, "approach": approach,
                      "facing_millionths": [-984808, -173648]}
                     for i, s, p, point, approach in contacts],
    }
    text = json.dumps(terms, indent=2) + "\n"
    with open("depot_terms.json", "wb") as f:
        f.write(text.replace("\n", "\r\n").encode())


if __name__ == "__main__":
    main()
