#!/usr/bin/env python3
"""Renders the Quillsum icon from the drawing below into every icon file.

Run from anywhere: python3 icons/make_icons.py. Needs only the standard library.
The drawing: a blue rounded square holding three white notebook lines and,
right of a thin divider, three amber result marks.
"""

import math
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent

TOP = (0x3B, 0x6F, 0xB6)
BOTTOM = (0x22, 0x45, 0x7C)
WHITE = (0xFF, 0xFF, 0xFF)
AMBER = (0xF5, 0xB7, 0x3B)
DIVIDER = (0xA9, 0xC4, 0xE8)

# (x0, x1, y centre) in the unit square; every bar has round ends.
LINES = [(0.20, 0.48, 0.33), (0.20, 0.41, 0.50), (0.20, 0.46, 0.67)]
RESULTS = [(0.68, 0.79, 0.33), (0.72, 0.79, 0.50), (0.665, 0.79, 0.67)]
BAR_HALF = 0.045


def rounded_square(x, y):
    """Signed distance to the background square (inset 0.06, corner radius 0.19)."""
    half, radius = 0.44, 0.19
    qx = abs(x - 0.5) - (half - radius)
    qy = abs(y - 0.5) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def bar(x, y, x0, x1, yc, half):
    """Signed distance to a horizontal bar with round ends."""
    cx = min(max(x, x0), x1)
    return math.hypot(x - cx, y - yc) - half


def divider(x, y):
    return max(abs(x - 0.585) - 0.008, abs(y - 0.5) - 0.25)


def coverage(distance, size):
    # One pixel of soft edge at every size.
    return min(max(0.5 - distance * size, 0.0), 1.0)


def over(base, colour, alpha):
    r, g, b, a = base
    out_a = alpha + a * (1 - alpha)
    if out_a == 0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = [(c * alpha + bc * a * (1 - alpha)) / out_a for c, bc in zip(colour, (r, g, b))]
    return (mix[0], mix[1], mix[2], out_a)


def render(size):
    """RGBA bytes, rows from the top, alpha not premultiplied."""
    pixels = bytearray()
    for row in range(size):
        y = (row + 0.5) / size
        shade = [t + (b - t) * y for t, b in zip(TOP, BOTTOM)]
        for column in range(size):
            x = (column + 0.5) / size
            pixel = (0.0, 0.0, 0.0, 0.0)
            pixel = over(pixel, shade, coverage(rounded_square(x, y), size))
            if pixel[3] > 0:
                pixel = over(pixel, DIVIDER, 0.55 * coverage(divider(x, y), size))
                for x0, x1, yc in LINES:
                    pixel = over(pixel, WHITE, coverage(bar(x, y, x0, x1, yc, BAR_HALF), size))
                for x0, x1, yc in RESULTS:
                    pixel = over(pixel, AMBER, coverage(bar(x, y, x0, x1, yc, BAR_HALF), size))
            r, g, b, a = pixel
            pixels += bytes((round(r), round(g), round(b), round(a * 255)))
    return bytes(pixels)


def png(size, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    stride = size * 4
    raw = b"".join(b"\x00" + rgba[row * stride:(row + 1) * stride] for row in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    """An icon group of PNG-compressed images, smallest first."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, blob in images:
        dimension = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return header + entries + data


def icns(images):
    types = {16: b"icp4", 32: b"icp5", 64: b"icp6", 128: b"ic07", 256: b"ic08", 512: b"ic09"}
    body = b"".join(types[size] + struct.pack(">I", len(blob) + 8) + blob for size, blob in images)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def hex_colour(colour):
    return "#%02x%02x%02x" % colour


def svg():
    """The same drawing as render(), for the scalable icon: the unit square scaled to 512."""
    unit = 512

    def at(value):
        return "%g" % round(value * unit, 3)

    half, radius = 0.44, 0.19
    shapes = [
        '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="url(#shade)"/>'
        % (at(0.5 - half), at(0.5 - half), at(2 * half), at(2 * half), at(radius)),
        '<rect x="%s" y="%s" width="%s" height="%s" fill="%s" fill-opacity="0.55"/>'
        % (at(0.585 - 0.008), at(0.25), at(0.016), at(0.5), hex_colour(DIVIDER)),
    ]
    for colour, bars in ((WHITE, LINES), (AMBER, RESULTS)):
        for x0, x1, yc in bars:
            shapes.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s"/>'
                          % (at(x0), at(yc), at(x1), at(yc), hex_colour(colour)))
    # The shade runs over the whole square, top to bottom, as render()'s rows do.
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
            '<defs><linearGradient id="shade" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="0" y2="%d">'
            '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient></defs>\n'
            '<g stroke-width="%s" stroke-linecap="round">\n%s\n</g>\n</svg>\n'
            % (unit, unit, unit, unit, unit, hex_colour(TOP), hex_colour(BOTTOM), at(2 * BAR_HALF),
               "\n".join(shapes)))


def main():
    sizes = [16, 22, 24, 32, 48, 64, 128, 256, 512]
    rendered = {size: render(size) for size in sizes}
    pngs = {size: png(size, rendered[size]) for size in sizes}
    # The desktop theme's sizes that the bundle's files below do not already hold.
    for size in (16, 22, 24, 48, 64, 512):
        (HERE / ("%dx%d.png" % (size, size))).write_bytes(pngs[size])
    (HERE / "scalable.svg").write_text(svg())
    (HERE / "32x32.png").write_bytes(pngs[32])
    (HERE / "128x128.png").write_bytes(pngs[128])
    (HERE / "128x128@2x.png").write_bytes(pngs[256])
    (HERE / "icon.icns").write_bytes(icns([(s, pngs[s]) for s in (16, 32, 64, 128, 256, 512)]))
    (HERE / "icon.ico").write_bytes(ico([(s, pngs[s]) for s in (16, 24, 32, 48, 64, 256)]))
    # The window icon the host sets on its windows.
    (HERE / "window-icon.rgba").write_bytes(rendered[32])


if __name__ == "__main__":
    main()
