#!/usr/bin/env python3
"""Draws the installer's application icon (32 x 32, 256 colours) into app.ico.

The picture: a blue USB dongle lying on its side, its grey plug to the left and a green
light on its body. Run again after changing the drawing; the .ico is committed.
"""
import struct
import sys

SIZE = 32
palette = [(0, 0, 0)] * 256
palette[1] = (24, 72, 168)     # body
palette[2] = (70, 120, 215)    # body highlight
palette[3] = (12, 36, 90)      # body outline
palette[4] = (176, 180, 188)   # plug
palette[5] = (110, 114, 122)   # plug outline and contacts
palette[6] = (40, 200, 70)     # light
palette[7] = (255, 255, 255)   # label

pixels = [[None] * SIZE for _ in range(SIZE)]  # None: transparent


def fill(x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            pixels[y][x] = colour


# Plug: a metal sleeve with two contact windows.
fill(2, 12, 10, 20, 5)
fill(3, 13, 10, 19, 4)
fill(5, 14, 7, 15, 5)
fill(5, 17, 7, 18, 5)
# Body with rounded right end.
fill(10, 8, 29, 24, 3)
fill(11, 9, 28, 23, 1)
for corner in ((29, 8), (29, 24), (28, 8), (29, 9), (28, 24), (29, 23)):
    pixels[corner[1]][corner[0]] = None
pixels[9][28] = pixels[23][28] = 3
fill(11, 9, 28, 11, 2)
# Label stripe and light.
fill(14, 15, 23, 17, 7)
fill(25, 15, 26, 17, 6)


def ico_bytes():
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    pal = b''.join(struct.pack('BBBB', b, g, r, 0) for (r, g, b) in palette)
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):  # bottom-up rows
        bits = 0
        for x in range(SIZE):
            c = pixels[y][x]
            xor.append(0 if c is None else c)
            bits = (bits << 1) | (1 if c is None else 0)
        mask += struct.pack('>I', bits)
    image = header + pal + bytes(xor) + bytes(mask)
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    return directory + entry + image


if __name__ == '__main__':
    out = sys.argv[1] if len(sys.argv) > 1 else 'app.ico'
    with open(out, 'wb') as f:
        f.write(ico_bytes())
