#!/usr/bin/env python3
"""Writes the editor tests' fixture art (plain shapes, 1x and @2x) and its manifest.

Run once after changing it; the PNGs are committed. Each sprite is a one-column sheet:
rows 0-2 normal / hover / pressed, rows 3-5 the same in the other look (dimmer)."""
import json
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "resources")


def png(path, width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def rounded(x, y, w, h, r):
    cx = min(max(x, r), w - 1 - r)
    cy = min(max(y, r), h - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


# name: (frame width, frame height, rows, colour, shape)
SPRITES = {
    "logo": (120, 36, 6, (68, 199, 255), "pill"),
    "undo": (28, 28, 6, (163, 166, 181), "left"),
    "redo": (28, 28, 6, (163, 166, 181), "right"),
    "preset-prev": (28, 28, 3, (163, 166, 181), "left"),
    "preset-next": (28, 28, 3, (163, 166, 181), "right"),
    "preset-save": (28, 28, 6, (163, 166, 181), "box"),
    "tooltip-toggle": (28, 28, 6, (68, 199, 255), "dot"),
    "power": (28, 28, 6, (68, 199, 255), "ring"),
    "credit-close": (30, 30, 3, (163, 166, 181), "cross"),
    "credit-guide": (110, 34, 3, (80, 139, 255), "pill"),
    "credit-support": (110, 34, 3, (80, 139, 255), "pill"),
    "credit-history": (110, 34, 3, (80, 139, 255), "pill"),
    "gui-size-xs": (40, 20, 3, (163, 166, 181), "pill"),
    "gui-size-s": (40, 20, 3, (163, 166, 181), "pill"),
    "gui-size-default": (40, 20, 3, (163, 166, 181), "pill"),
    "gui-size-l": (40, 20, 3, (163, 166, 181), "pill"),
    "gui-size-xl": (40, 20, 3, (163, 166, 181), "pill"),
    "cancel-button": (120, 40, 6, (74, 77, 97), "pill"),
    "save-new-button": (120, 40, 6, (68, 199, 255), "pill"),
    "overwrite-button": (120, 40, 6, (80, 139, 255), "pill"),
    "delete-button": (120, 40, 6, (255, 90, 90), "pill"),
    "trash-button": (24, 24, 3, (255, 90, 90), "box"),
}

# name: (width, height, colour, alpha)
IMAGES = {
    "bypass-overlay": (1094, 640, (0, 0, 0), 150),
    "credit-screen": (1094, 700, (20, 22, 30), 240),
    "illegal-character-error": (220, 20, (255, 90, 90), 255),
    "overwrite-tooltip": (200, 40, (74, 77, 97), 255),
    "tooltip-save-new-inactive": (200, 40, (74, 77, 97), 255),
}


def inside(shape, x, y, w, h):
    if shape == "pill":
        return rounded(x, y, w, h, h // 2 - 1)
    if shape == "box":
        return rounded(x, y, w, h, max(2, w // 6)) and (x > w // 5 and x < w - w // 5 and y > h // 5 and y < h - h // 5)
    d = ((x - w / 2 + 0.5) ** 2 + (y - h / 2 + 0.5) ** 2) ** 0.5
    if shape == "dot":
        return d < w * 0.3
    if shape == "ring":
        return w * 0.25 < d < w * 0.4 or (abs(x - w / 2 + 0.5) < w * 0.06 and y < h / 2)
    if shape == "cross":
        return abs(x - y) < w * 0.08 or abs(x - (w - 1 - y)) < w * 0.08
    if shape in ("left", "right"):
        xx = x if shape == "right" else w - 1 - x
        return abs(y - h / 2 + 0.5) < (xx - w * 0.25) * 0.6 and xx < w * 0.75
    return True


def write_sprite(name, fw, fh, rows, colour, shape, scale):
    w, h = fw * scale, fh * scale

    def pixel(x, y):
        row, ly = divmod(y, h)
        if not inside(shape, x, ly, w, h):
            return (0, 0, 0, 0)
        light = (1.0, 1.25, 0.8)[row % 3] * (0.45 if row >= 3 else 1.0)
        return tuple(min(255, int(c * light)) for c in colour) + (255,)

    png(os.path.join(OUT, name + ("@2x" if scale == 2 else "") + ".png"), w, h * rows, pixel)


def write_image(name, iw, ih, colour, alpha, scale):
    w, h = iw * scale, ih * scale
    png(os.path.join(OUT, name + ("@2x" if scale == 2 else "") + ".png"), w, h,
        lambda x, y: colour + (alpha,))


def main():
    os.makedirs(OUT, exist_ok=True)
    manifest = {"deliverable": "Kelo Editor Test", "images": []}
    for name, (fw, fh, rows, colour, shape) in SPRITES.items():
        for scale in (1, 2):
            write_sprite(name, fw, fh, rows, colour, shape, scale)
        manifest["images"].append({"name": name, "kind": "button", "columns": 1, "rows": rows, "width": fw,
                                   "height": fh, "module": "global", "text": "", "tooltip": ""})
    for name, (iw, ih, colour, alpha) in IMAGES.items():
        for scale in (1, 2):
            write_image(name, iw, ih, colour, alpha, scale)
        manifest["images"].append({"name": name, "kind": "image", "columns": 1, "rows": 1, "width": iw,
                                   "height": ih, "module": "global", "text": "", "tooltip": ""})
    with open(os.path.join(OUT, "art-manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
