"""Writes workday doors documents in their compact form, independently of the program's writer.

Input, one case a line: the schema as x and its hexadecimal bytes, then for every door the fields
id, placement_index, placement_id (x and its hexadecimal bytes), owner_cell, east, north, up,
closed_yaw, open_delta, the triangle count and 9 integers per triangle, all separated by
spaces. Output: one line a case, the encoding as hexadecimal bytes.
"""
import sys

SHORT = {0x08: b"\\b", 0x09: b"\\t", 0x0A: b"\\n", 0x0C: b"\\f", 0x0D: b"\\r",
         0x22: b'\\"', 0x5C: b"\\\\"}


def text(raw):
    out = bytearray(b'"')
    for byte in raw:
        if byte in SHORT:
            out += SHORT[byte]
        elif byte < 0x20:
            out += b"\\u00%02x" % byte
        else:
            out.append(byte)
    return bytes(out + b'"')


def integers(values):
    return b"[" + b",".join(b"%d" % v for v in values) + b"]"


def door(fields):
    ident, index, pid, cell, east, north, up, yaw, delta, count = fields[:10]
    coords = [int(v) for v in fields[10:10 + 9 * int(count)]]
    triangles = []
    for t in range(int(count)):
        c = coords[9 * t:9 * t + 9]
        triangles.append(b"[" + b",".join(integers(c[3 * p:3 * p + 3]) for p in range(3)) + b"]")
    members = [
        (b"id", b"%d" % int(ident)),
        (b"placement_index", b"%d" % int(index)),
        (b"placement_id", text(bytes.fromhex(pid[1:]))),
        (b"owner_cell", b"%d" % int(cell)),
        (b"pivot_enu_mm", integers([int(east), int(north), int(up)])),
        (b"closed_yaw_millidegrees", b"%d" % int(yaw)),
        (b"open_delta_millidegrees", b"%d" % int(delta)),
        (b"local_triangles", b"[" + b",".join(triangles) + b"]"),
    ]
    return b"{" + b",".join(text(k) + b":" + v for k, v in members) + b"}", 10 + 9 * int(count)


for line in sys.stdin:
    fields = line.split()
    schema, rest = fields[0], fields[1:]
    doors = []
    while rest:
        written, used = door(rest)
        doors.append(written)
        rest = rest[used:]
    encoded = b'{"schema":' + text(bytes.fromhex(schema[1:])) + b',"doors":[' + b",".join(doors) + b"]}"
    print(encoded.hex())
