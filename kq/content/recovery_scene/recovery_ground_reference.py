#!/usr/bin/python3
"""Writes the compiled-in recovery ground completion (recovery_ground.json) of the reference content
and the solid triangle the predecessor scene must hold at index 1500 (recovery_ground_solid.json).

The completion adds 106 floor triangles beside two ground tiles, "joined:fitted_ground_81" (48
source triangles from 10 to 127) and "joined:fitted_ground_82" (58 from 10 to 132); its floors lie
between east -6000 and 0, north 0 and 32000, up 42000 and 42384. The document is one line of
compact JSON followed by CR LF. The values are deterministic.
"""
import hashlib
import json


def digest(label):
    return hashlib.sha256(label.encode()).hexdigest()


def spread(count, low, high):
    return sorted(set(low + (i * (high - low)) // (count - 1) for i in range(count)))


def floors():
    out = []
    for i in range(106):
        e = -6000 + (i % 53) * 110
        n = 1000 + (i // 53) * 15000 + (i % 7) * 1000
        u = 42000 + (i * 29) % 385
        out.append([[e, n, u], [e + 100, n, u], [e, n + 900, min(u + 1, 42384)]])
    return out


def main():
    tiles = [
        {"placement_id": "joined:fitted_ground_81", "model_sha256": digest("fitted_ground_81"),
         "source_triangles": spread(48, 10, 127)},
        {"placement_id": "joined:fitted_ground_82", "model_sha256": digest("fitted_ground_82"),
         "source_triangles": spread(58, 10, 132)},
    ]
    assert len(tiles[0]["source_triangles"]) == 48 and len(tiles[1]["source_triangles"]) == 58
    ground = {"schema": "velquor.v4.recovery-ground-completion/1",
              "source_physical_sha256": digest("recovery source physical"), "tiles": tiles, "floors": floors()}
    with open("recovery_ground.json", "wb") as f:
        f.write((json.dumps(ground, separators=(",", ":")) + "\r\n").encode())
    with open("recovery_ground_solid.json", "wb") as f:
        f.write((json.dumps([[-5200, 26100, 42385], [-4800, 26100, 42385], [-5200, 26500, 44435]]) + "\n").encode())


if __name__ == "__main__":
    main()
