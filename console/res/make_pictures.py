#!/usr/bin/env python3
"""Draws the console's pictures (icons with transparency) into pictures/*.ico.

Run from this folder: python3 make_pictures.py. The output is committed beside the script,
so a build needs no Python.
"""
import math
import os
import struct

class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [[(0, 0, 0, 0)] * size for _ in range(size)]

    def put(self, x, y, rgba):
        if 0 <= x < self.size and 0 <= y < self.size:
            r, g, b, a = rgba
            if a >= 255:
                self.px[y][x] = rgba
                return
            br, bg, bb, ba = self.px[y][x]
            k = a / 255.0
            out_a = a + ba * (1 - k)
            if out_a == 0:
                return
            mix = lambda c, d: int((c * a + d * ba * (1 - k)) / out_a)
            self.px[y][x] = (mix(r, br), mix(g, bg), mix(b, bb), int(out_a))

    def rect(self, x0, y0, x1, y1, rgba):
        for y in range(int(y0), int(y1)):
            for x in range(int(x0), int(x1)):
                self.put(x, y, rgba)

    def shape(self, inside, rgba, samples=4):
        # Antialiased fill of the points where inside(x, y) holds.
        for y in range(self.size):
            for x in range(self.size):
                hits = sum(inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples)
                           for i in range(samples) for j in range(samples))
                if hits:
                    r, g, b, a = rgba
                    self.put(x, y, (r, g, b, int(a * hits / samples ** 2)))

    def disc(self, cx, cy, radius, rgba):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2, rgba)

    def ring(self, cx, cy, outer, inner, rgba, upper_only=False):
        def inside(x, y):
            d = (x - cx) ** 2 + (y - cy) ** 2
            return inner ** 2 <= d <= outer ** 2 and (not upper_only or y <= cy)
        self.shape(inside, rgba)

    def line(self, x0, y0, x1, y1, width, rgba):
        def inside(x, y):
            dx, dy = x1 - x0, y1 - y0
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / float(dx * dx + dy * dy)))
            px, py = x0 + t * dx, y0 + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= (width / 2.0) ** 2
        self.shape(inside, rgba)

    def rounded(self, x0, y0, x1, y1, radius, rgba):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2
        self.shape(inside, rgba)


def ico(images):
    """images: list of Canvas; returns the bytes of an .ico file (32-bit with an AND mask)."""
    head = struct.pack('<HHH', 0, 1, len(images))
    entries, blobs = b'', b''
    offset = 6 + 16 * len(images)
    for c in images:
        n = c.size
        xor = b''.join(bytes((b, g, r, a)) for row in reversed(c.px) for (r, g, b, a) in row)
        stride = ((n + 31) // 32) * 4
        mask = b''
        for row in reversed(c.px):
            bits = bytearray(stride)
            for x, (_, _, _, a) in enumerate(row):
                if a == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bytes(bits)
        header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        blob = header + xor + mask
        entries += struct.pack('<BBBBHHII', n % 256, n % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs += blob
    return head + entries + blobs

GOLD, GOLD_DARK = (232, 176, 40, 255), (150, 100, 10, 255)
STEEL, STEEL_DARK = (150, 160, 172, 255), (80, 88, 100, 255)
GREEN, GREEN_DARK = (40, 160, 60, 255), (20, 100, 30, 255)
RED, RED_DARK = (210, 40, 40, 255), (130, 20, 20, 255)
BLUE, BLUE_DARK = (50, 110, 200, 255), (25, 60, 130, 255)
WHITE = (255, 255, 255, 255)


def padlock(n, body, edge, open_=False):
    c = Canvas(n)
    s = n / 16.0
    shackle_cx = 8 * s + (3 * s if open_ else 0)
    shackle_cy = (5.5 if not open_ else 4.5) * s
    c.ring(shackle_cx, shackle_cy, 4.2 * s, 2.6 * s, STEEL_DARK, upper_only=True)
    c.ring(shackle_cx, shackle_cy, 3.7 * s, 3.0 * s, STEEL, upper_only=True)
    leg_top = shackle_cy
    c.rect(shackle_cx - 4.2 * s, leg_top, shackle_cx - 2.6 * s, 8 * s, STEEL_DARK)
    right_leg_bottom = 8 * s if not open_ else 6 * s
    c.rect(shackle_cx + 2.6 * s, leg_top, shackle_cx + 4.2 * s, right_leg_bottom, STEEL_DARK)
    c.rounded(2.5 * s, 7.5 * s, 13.5 * s, 15 * s, 1.5 * s, edge)
    c.rounded(3.3 * s, 8.3 * s, 12.7 * s, 14.2 * s, 1.0 * s, body)
    c.disc(8 * s, 10.6 * s, 1.2 * s, edge)
    c.rect(7.5 * s, 10.6 * s, 8.5 * s, 13 * s, edge)
    return c


def check(n, colour):
    c = Canvas(n)
    s = n / 16.0
    c.line(3 * s, 8.5 * s, 6.5 * s, 12 * s, 2.6 * s, colour)
    c.line(6.5 * s, 12 * s, 13 * s, 4 * s, 2.6 * s, colour)
    return c


def cross_disc(n):
    c = Canvas(n)
    s = n / 16.0
    c.disc(8 * s, 8 * s, 7 * s, RED_DARK)
    c.disc(8 * s, 8 * s, 6 * s, RED)
    c.line(5 * s, 5 * s, 11 * s, 11 * s, 2 * s, WHITE)
    c.line(11 * s, 5 * s, 5 * s, 11 * s, 2 * s, WHITE)
    return c


def exit_door(n):
    c = Canvas(n)
    s = n / 16.0
    c.rect(2 * s, 1 * s, 9 * s, 15 * s, (120, 80, 40, 255))
    c.rect(3 * s, 2 * s, 8 * s, 14 * s, (190, 140, 80, 255))
    c.disc(7 * s, 8.5 * s, 0.8 * s, GOLD_DARK)
    c.line(9 * s, 8 * s, 14.5 * s, 8 * s, 2 * s, RED)
    c.line(12 * s, 5.5 * s, 14.5 * s, 8 * s, 2 * s, RED)
    c.line(12 * s, 10.5 * s, 14.5 * s, 8 * s, 2 * s, RED)
    return c


def users(n):
    c = Canvas(n)
    s = n / 16.0
    for cx, colour, dark in ((5.5, BLUE, BLUE_DARK), (10.5, GREEN, GREEN_DARK)):
        c.disc(cx * s, 4.5 * s, 2.6 * s, dark)
        c.disc(cx * s, 4.5 * s, 2.0 * s, colour)
        c.rounded((cx - 3.8) * s, 8 * s, (cx + 3.8) * s, 15 * s, 2.5 * s, dark)
        c.rounded((cx - 3.1) * s, 8.7 * s, (cx + 3.1) * s, 14.3 * s, 2.0 * s, colour)
    return c

DIGITS = {
    '2': ['111', '001', '111', '100', '111'],
    '3': ['111', '001', '111', '001', '111'],
    '4': ['101', '101', '111', '001', '001'],
    '6': ['111', '100', '111', '101', '111'],
}


def bits_badge(n, text, colour, dark):
    c = Canvas(n)
    c.rounded(0, 0, n, n, 3, dark)
    c.rounded(1, 1, n - 1, n - 1, 2.5, colour)
    scale = 2
    width = len(text) * 3 * scale + (len(text) - 1) * scale
    x0 = (n - width) // 2
    y0 = (n - 5 * scale) // 2
    for i, ch in enumerate(text):
        for row, pattern in enumerate(DIGITS[ch]):
            for col, bit in enumerate(pattern):
                if bit == '1':
                    x = x0 + i * 4 * scale + col * scale
                    c.rect(x, y0 + row * scale, x + scale, y0 + (row + 1) * scale, WHITE)
    return c


def state_picture(installed):
    n = 56
    c = Canvas(n)
    if installed:
        lock = padlock(n, GOLD, GOLD_DARK)
    else:
        lock = padlock(n, STEEL, STEEL_DARK, open_=True)
    c.px = lock.px
    badge = (GREEN, GREEN_DARK) if installed else (RED, RED_DARK)
    c.disc(44, 44, 11, badge[1])
    c.disc(44, 44, 9.5, badge[0])
    if installed:
        c.line(38.5, 44.5, 42.5, 48.5, 3.2, WHITE)
        c.line(42.5, 48.5, 49.5, 39.5, 3.2, WHITE)
    else:
        c.line(39.5, 39.5, 48.5, 48.5, 3.2, WHITE)
        c.line(48.5, 39.5, 39.5, 48.5, 3.2, WHITE)
    return c


def write(name, images):
    with open(os.path.join('pictures', name), 'wb') as f:
        f.write(ico(images))


if __name__ == '__main__':
    os.makedirs('pictures', exist_ok=True)
    write('main.ico', [padlock(16, GOLD, GOLD_DARK), padlock(32, GOLD, GOLD_DARK), padlock(48, GOLD, GOLD_DARK)])
    write('tray_show.ico', [padlock(16, GOLD, GOLD_DARK)])
    write('tray_exit.ico', [cross_disc(16)])
    write('glyph_ok.ico', [check(16, GREEN_DARK)])
    write('glyph_cancel.ico', [exit_door(16)])
    write('glyph_users.ico', [users(16)])
    write('glyph_lock32.ico', [bits_badge(16, '32', BLUE, BLUE_DARK)])
    write('glyph_lock64.ico', [bits_badge(16, '64', GREEN, GREEN_DARK)])
    write('lock_installed.ico', [state_picture(True)])
    write('lock_uninstalled.ico', [state_picture(False)])
