#!/usr/bin/env python3
"""Writes the program icon: one 32 x 32 image, 4 bits per pixel over the
standard 16-colour palette, fully opaque.

Four solid panes divided by dark-green lines one pixel wide: row 0, column 0,
row 19 and column 20. Red top left, yellow top right, blue bottom left,
purple bottom right.

    make_icon.py OUTPUT.ico
"""
import struct
import sys

# The standard 16-colour palette as (red, green, blue), in index order.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
SIZE = 32
LINE_ROW, LINE_COLUMN = 19, 20


def colour(x, y):
    """The RGB colour of pixel (x, y), counted from the top left."""
    if y in (0, LINE_ROW) or x in (0, LINE_COLUMN):
        return (0, 128, 0)
    if y < LINE_ROW:
        return (255, 0, 0) if x < LINE_COLUMN else (255, 255, 0)
    return (0, 0, 255) if x < LINE_COLUMN else (128, 0, 128)


def icon_bytes():
    # Colour bits: bottom row first, two pixels a byte, high nibble left.
    xor = bytearray()
    for y in reversed(range(SIZE)):
        row = [PALETTE.index(colour(x, y)) for x in range(SIZE)]
        xor += bytes((row[x] << 4) | row[x + 1] for x in range(0, SIZE, 2))
    mask = bytes(SIZE * SIZE // 8)  # one bit a pixel, rows already 4-byte aligned; 0 = opaque
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    # The header's height counts the colour bits and the mask together.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    image = header + palette + bytes(xor) + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    data = icon_bytes()
    with open(sys.argv[1], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
