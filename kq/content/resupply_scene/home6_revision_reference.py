#!/usr/bin/python3
"""Writes the compiled-in Home 6 door revision (home6_door_revision.json) of the reference content.

The structure is fixed: four model changes (shell frames, shell facade, west and east entry), 184
solid changes at strictly increasing indices from 11993 to 12720, 8 floor changes at 2900 to 2907,
and ten triangle changes of each entry leaf (doors 5 and 6) that move only east coordinates. Every
coordinate lies between -1040 and 49286. The values are deterministic, so the file never changes
unless this script does.
"""
import hashlib
import json
import sys

PRODUCER = hashlib.sha256(b"cloverhollow bank_home_6 producer manifest v4").hexdigest()


def digest(label):
    return hashlib.sha256(label.encode()).hexdigest()


def triangle(seed, east_shift=0):
    # Three points in the Home 6 block: east 40000..48000, north 20000..28000, up 0..4000.
    e = 40000 + (seed * 37) % 8000
    n = 20000 + (seed * 53) % 8000
    u = (seed * 71) % 4000
    return [[e + east_shift, n, u], [e + 400 + east_shift, n, u], [e + east_shift, n + 300, u + 900]]


def leaf_triangle(seed, east_shift=0):
    e = (seed * 13) % 800
    return [[e + east_shift, 0, 0], [e + 100 + east_shift, 0, 0], [e + east_shift, 0, 2000]]


def change(index, before, after):
    return {"index": index, "before": before, "after": after}


def model(name, suffix, size, after_size):
    stem = "models/home6/" + name
    return {
        "placement_id": "cloverhollow.object.bank_home_6." + name + ".0." + suffix,
        "before": {"path": stem + ".glb", "sha256": digest(stem + " before"), "bytes": size},
        "after": {"path": stem + ".v2.glb", "sha256": digest(stem + " after"), "bytes": after_size},
    }


def revision():
    assets = [
        model("shell.frames", "3f1a9c0b7d24", 48212, 48216),
        model("shell.facade", "a80e5b21c9f3", 91544, 91544),
        model("entry.west", "0c47d9e8a615", 15380, 15380),
        model("entry.east", "e95b30f4d2a7", 15388, 15388),
    ]
    # 184 indices from 11993 to 12720, strictly increasing: every fourth, then the last two.
    indices = [11993 + 4 * i for i in range(182)] + [12718, 12720]
    assert len(indices) == 184 and indices[0] == 11993 and indices[-1] == 12720
    solids = [change(i, triangle(i), triangle(i, 20 + i % 7)) for i in indices]
    floors = [change(i, triangle(i), triangle(i, -15)) for i in range(2900, 2908)]
    doors = []
    for door in (5, 6):
        doors.append({"id": door, "triangles": [
            change(j, leaf_triangle(door * 16 + j), leaf_triangle(door * 16 + j, 30 + j)) for j in range(10)]})
    return {"schema": "velquor.v4.home6-door-revision/1", "producer_manifest_sha256": PRODUCER,
            "assets": assets, "solids": solids, "floors": floors, "doors": doors}


def main():
    text = json.dumps(revision(), indent=2) + "\n"
    out = sys.argv[1] if len(sys.argv) > 1 else "home6_door_revision.json"
    with open(out, "wb") as f:
        f.write(text.replace("\n", "\r\n").encode())
    with open(out.replace(".json", "_pin.txt"), "w") as f:
        f.write(PRODUCER)


if __name__ == "__main__":
    main()
