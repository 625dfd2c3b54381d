#!/usr/bin/env python3
"""Writes the program icon: one drawing at 16, 24, 32 and 48 pixels as 32-bit
images (fully opaque), and at 256 pixels as a PNG image.

Four solid panes divided by dark-green lines: at 32 pixels row 0, column 0,
row 19 and column 20, one pixel wide. Red top left, yellow top right, blue
bottom left, purple bottom right. At another size N every line starts at its
32-pixel place times N / 32 (rounded down) and is N / 32 pixels wide, at
least one.

    make_icon.py OUTPUT.ico
"""
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)
PNG_SIZES = (256,)  # the large image as PNG, as the system reads it from Vista on
LINE_ROW, LINE_COLUMN = 19, 20  # at 32 pixels

GREEN, RED, YELLOW, BLUE, PURPLE = (0, 128, 0), (255, 0, 0), (255, 255, 0), (0, 0, 255), (128, 0, 128)


def colour(x, y, size):
    """The RGB colour of pixel (x, y) of the size-pixel image, from the top left."""
    width = max(1, size // 32)
    row, column = LINE_ROW * size // 32, LINE_COLUMN * size // 32
    if y < width or x < width or row <= y < row + width or column <= x < column + width:
        return GREEN
    if y < row:
        return RED if x < column else YELLOW
    return BLUE if x < column else PURPLE


def bmp_image(size):
    # Colour bits: bottom row first, blue, green, red, alpha.
    xor = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b = colour(x, y, size)
            xor += bytes((b, g, r, 255))
    mask_row = (size + 31) // 32 * 4  # one bit a pixel, rows 4-byte aligned; 0 = opaque
    mask = bytes(mask_row * size)
    # The header's height counts the colour bits and the mask together.
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + mask


def png_image(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = bytearray()
    for y in range(size):
        raw.append(0)  # no filter
        for x in range(size):
            raw += bytes((*colour(x, y, size), 255))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def icon_bytes():
    images = [png_image(s) if s in PNG_SIZES else bmp_image(s) for s in SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(SIZES)))
    offset = 6 + 16 * len(SIZES)
    for size, image in zip(SIZES, images):
        # 256 is written as 0 in the directory's bytes.
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    data = icon_bytes()
    with open(sys.argv[1], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
