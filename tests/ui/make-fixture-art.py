#!/usr/bin/env python3
"""Writes the UI tests' small embedded art set into resources/.

Every cell of a sheet is one flat colour that names it (red = 2 x column,
green = 2 x row, blue = 200 at 1x and 100 at 2x), so a test that draws a
widget can read back which cell and which scale it drew. Run it after changing
the table; its output is committed."""

import json
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "resources")

# name, columns, rows, frame width, frame height at 1x; a grid of None has no manifest row.
IMAGES = [
    ("grid", 2, 3, 10, 10),
    ("odd", 2, 3, 12, 10),        # the files carry one pixel more each way than the grid fills
    ("icon-1", 1, 2, 8, 4),       # its 2x file is "icon@2x-1.png"
    ("badge-1", 1, 1, 6, 6),      # its 2x file is "badge-1@2x.png"
    ("knob", 2, 128, 1, 1),
    ("hmeter", 128, 1, 1, 1),
    ("vmeter", 1, 128, 1, 1),
    ("button", 1, 6, 4, 2),
    ("trash-button", 1, 3, 4, 4),
    ("value-editor", 1, 1, 30, 12),
    ("photo", None, None, 12, 7),
]


def png(width, height, pixel):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def sheet(columns, rows, fw, fh, scale, extra):
    columns = columns or 1
    rows = rows or 1
    w, h = columns * fw * scale + extra * scale, rows * fh * scale + extra * scale
    blue = 200 if scale == 1 else 100

    def pixel(x, y):
        c, r = x // (fw * scale), y // (fh * scale)
        return bytes([min(255, 2 * c), min(255, 2 * r), blue, 255])

    return png(w, h, pixel)


def main():
    os.makedirs(OUT, exist_ok=True)
    manifest = {"deliverable": "Kelo UI Test", "images": []}
    for name, columns, rows, fw, fh in IMAGES:
        extra = 1 if name == "odd" else 0
        twin = "icon@2x-1" if name == "icon-1" else name + "@2x"
        with open(os.path.join(OUT, name + ".png"), "wb") as f:
            f.write(sheet(columns, rows, fw, fh, 1, extra))
        with open(os.path.join(OUT, twin + ".png"), "wb") as f:
            f.write(sheet(columns, rows, fw, fh, 2, extra))
        if columns is not None:
            manifest["images"].append({"name": name, "kind": "other", "columns": columns, "rows": rows,
                                       "width": fw, "height": fh, "module": "global", "text": "", "tooltip": ""})
    # A row without an image, and files the store must not index or cannot decode.
    manifest["images"].append({"name": "ghost", "kind": "other", "columns": 3, "rows": 3, "width": 5,
                               "height": 5, "module": "global", "text": "", "tooltip": ""})
    manifest["images"].append({"name": "broken", "kind": "other", "columns": 1, "rows": 2, "width": 5,
                               "height": 5, "module": "global", "text": "", "tooltip": ""})
    with open(os.path.join(OUT, "broken.png"), "wb") as f:
        f.write(b"\x89PN")
    with open(os.path.join(OUT, "Shout.PNG"), "wb") as f:
        f.write(sheet(1, 1, 4, 4, 1, 0))
    with open(os.path.join(OUT, "art-manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
