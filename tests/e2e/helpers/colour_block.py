#!/usr/bin/env python3
"""Finds a block of one colour in a PPM picture read from standard input (see find_colour_block in
lib.sh). Arguments: RR GG BB MIN_RUN TOLERANCE WANTED MAX_HEIGHT OFFSET_X OFFSET_Y. Prints "x y", the
block's centre plus the offset, and exits 0; exits 1 when there is no such block."""
import sys


def read_ppm(data):
    fields = []
    position = 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        start = position
        while not data[position:position + 1].isspace():
            position += 1
        fields.append(data[start:position])
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise SystemExit("colour_block: not an 8-bit PPM picture")
    return int(fields[1]), int(fields[2]), data[position + 1:]


def main():
    r0, g0, b0, min_run, tol, wanted, max_height, ox, oy = (int(a) for a in sys.argv[1:10])
    width, height, pixels = read_ppm(sys.stdin.buffer.read())

    def near(a, b):
        return a - b < tol and b - a < tol

    count = 0
    in_block = False
    top = bottom = left = right = 0

    def end_block():
        nonlocal in_block, count
        in_block = False
        if bottom - top + 1 <= max_height:
            count += 1
            if count == wanted:
                print("%d %d" % (ox + (left + right) // 2, oy + (top + bottom) // 2))
                return True
        return False

    for row in range(height):
        line = pixels[row * width * 3:(row + 1) * width * 3]
        run = best = best_start = start = under = 0
        for px in range(width):
            r, g, b = line[px * 3], line[px * 3 + 1], line[px * 3 + 2]
            if near(r, r0) and near(g, g0) and near(b, b0):
                if run == 0:
                    start = px
                run += 1
                if run > best:
                    best, best_start = run, start
                if in_block and left - 8 <= px <= right + 8:
                    under += 1
            else:
                run = 0
        # Rows through the label of a button hold shorter runs: they continue the block.
        if in_block and under >= 6:
            bottom = row
            continue
        if in_block and end_block():
            return 0
        if best >= min_run:
            in_block = True
            top = bottom = row
            left, right = best_start, best_start + best - 1
    if in_block and end_block():
        return 0
    return 1


sys.exit(main())
