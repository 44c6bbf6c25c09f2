#!/usr/bin/env python3
"""Writes the program's own data into the folder given: the guide "xd.dat"
and the read-me "使用必读.txt" (code page 936, CR LF lines, from the UTF-8
texts beside this file), and the pictures of the about box and the guide
("about.bmp", 137 x 449, and "guide.bmp", 120 x 330; 24-bit, drawn pixel by
pixel so that no image tool is needed). The guide's text is checked against
its line format first: a text that the program would read as damaged stops
the build."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BLOCK = "******"


def check_guide(lines):
    """The guide's line format: N, N titles, then per topic P and P pages,
    each one text line or a block between two BLOCK lines, then its help."""
    pos = 0

    def take():
        nonlocal pos
        if pos >= len(lines):
            raise ValueError("xd.txt ends too early")
        pos += 1
        return lines[pos - 1]

    n = int(take())
    if not 0 <= n <= 10:
        raise ValueError("xd.txt: at most 10 topics")
    for _ in range(n):
        take()
    for t in range(n):
        p = int(take())
        if not 1 <= p <= 20:
            raise ValueError("xd.txt: topic %d needs 1 to 20 pages" % (t + 1))
        for _ in range(p):
            if take() == BLOCK:
                while take() != BLOCK:
                    pass
            take()
    if pos != len(lines):
        raise ValueError("xd.txt: lines after the last topic")


def text_file(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        return f.read().rstrip("\n").split("\n")


def cp936(lines):
    return "".join(line + "\r\n" for line in lines).encode("gbk")


def bmp(width, height, pixel):
    """pixel(x, y) -> (r, g, b) with y from the top; rows bottom-up, padded."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return head + info + data


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def about_pixel(x, y):
    # A blue band darkening downwards, with the recording sign: a white ring
    # around a red dot.
    colour = mix((40, 110, 200), (10, 30, 80), y / 448)
    d2 = (x - 68.5) ** 2 + (y - 90.5) ** 2
    if d2 <= 22 ** 2:
        return (220, 40, 40)
    if d2 <= 34 ** 2:
        return (250, 250, 250)
    if 160 <= y < 164 and 20 <= x < 117:
        return (250, 250, 250)
    return colour


def guide_pixel(x, y):
    # A green band with four steps going down, each a white disc on a line.
    colour = mix((60, 170, 110), (20, 80, 50), y / 329)
    if 58 <= x < 62 and 50 <= y < 290:
        return (230, 240, 230)
    for step in range(4):
        cy = 50 + step * 80
        if (x - 60) ** 2 + (y - cy) ** 2 <= 16 ** 2:
            return (255, 255, 255)
    return colour


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    guide = text_file("xd.txt")
    check_guide(guide)
    files = {
        "xd.dat": cp936(guide),
        "使用必读.txt": cp936(text_file("readme.txt")),
        "about.bmp": bmp(137, 449, about_pixel),
        "guide.bmp": bmp(120, 330, guide_pixel),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
