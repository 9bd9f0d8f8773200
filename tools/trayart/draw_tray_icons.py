#!/usr/bin/env python3
"""Draws the tray icons resources/tray/MenuBarOn.png and MenuBarOff.png (44 x 44, shown at 22).

A pad outline with four keys: green with white keys while a pad is connected, light grey with
grey keys otherwise. The dark outline keeps both readable on light and dark panels.
Run: tools/trayart/draw_tray_icons.py resources/tray
"""
import struct
import sys
import zlib

SIZE = 44
SAMPLES = 4
OUTLINE = (0x2B, 0x2B, 0x2B, 255)
LOOKS = {
    "MenuBarOn": {"body": (0x1F, 0x9D, 0x55, 255), "keys": (255, 255, 255, 255), "bar": (255, 255, 255, 255)},
    "MenuBarOff": {"body": (0xEC, 0xEC, 0xEC, 255), "keys": (0x80, 0x80, 0x80, 255), "bar": OUTLINE},
}


def in_round_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(x, y, look):
    # Painted back to front; the last shape that covers the point wins.
    colour = (0, 0, 0, 0)
    if in_round_rect(x, y, 7.5, 0.5, 36.5, 43.5, 7.5):
        colour = OUTLINE
    if in_round_rect(x, y, 10.5, 3.5, 33.5, 40.5, 4.5):
        colour = look["body"]
    for kx, ky in ((13.5, 8.5), (23.5, 8.5), (13.5, 19.5), (23.5, 19.5)):
        if in_round_rect(x, y, kx, ky, kx + 7, ky + 8, 1.5):
            colour = look["keys"]
    if in_round_rect(x, y, 17, 33.5, 27, 36.5, 1.5):
        colour = look["bar"]
    return colour


def render(look):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES, look)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if acc[3]:
                row += bytes([round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: draw_tray_icons.py <output folder>")
    for name, look in LOOKS.items():
        with open(f"{sys.argv[1]}/{name}.png", "wb") as out:
            out.write(png(render(look)))


if __name__ == "__main__":
    main()
