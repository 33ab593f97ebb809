#!/usr/bin/env python3
"""Packs the start-up screen of kelvo into src/runner/start_screen.cpp.

The screen is drawn here as rows of segments (column, colour, text); the
packed form is the console's image stream: colour bytes 0-15, 24 for the
next row, 25 n for n + 1 blanks, 26 n c for n + 1 copies of c, and the
characters themselves (code page 437). Run it after changing the artwork.
"""
import os

W, ROWS = 80, 24
H, V, TL, TR, BL, BR = 205, 186, 201, 187, 200, 188
T_L, T_R, THIN = 199, 182, 196
SHADE = 176
FRAME, LABEL, DIM, HEAD = 9, 3, 8, 15

rows = {r: [] for r in range(1, ROWS + 1)}


def put(row, col, colour, text):
    data = text if isinstance(text, bytes) else text.encode("cp437")
    rows[row].append((col, colour, data))


put(1, 1, FRAME, bytes([TL]) + bytes([H]) * 78 + bytes([TR]))
for r in range(2, 21):
    put(r, 1, FRAME, bytes([V]))
    put(r, 80, FRAME, bytes([V]))
put(8, 1, FRAME, bytes([T_L]) + bytes([THIN]) * 78 + bytes([T_R]))
put(11, 1, FRAME, bytes([T_L]) + bytes([THIN]) * 78 + bytes([T_R]))
put(21, 1, FRAME, bytes([BL]) + bytes([H]) * 78 + bytes([BR]))

# The two progress bars: columns 24-73 of rows 3-4 and 6-7, "%" above the
# percentage at column 75.
for label_row, label in ((3, "This process"), (6, "All processes")):
    put(label_row, 5, LABEL, label)
    for r in (label_row, label_row + 1):
        put(r, 24, DIM, bytes([SHADE]) * 50)
    put(label_row, 75, 7, "%")

# Name and version (the runner writes the version at column 18), the INI
# file (column 26) and the process counter (column 71).
put(9, 11, DIM, "KELVO v")
put(9, 24, 7, "BBS maintenance utility")
put(10, 11, DIM, "Settings from:")
put(10, 61, DIM, "Process")

put(12, 5, HEAD, "Process")
put(12, 29, HEAD, "Status")
put(12, 67, HEAD, "Result")
put(13, 3, FRAME, bytes([THIN]) * 76)


def cells_of(row):
    cells = [None] * (W + 1)
    for col, colour, data in rows[row]:
        for i, ch in enumerate(data):
            cells[col + i] = (ch, colour)
    return cells


def pack():
    out = bytearray()
    colour = 7
    for r in range(1, ROWS + 1):
        if r > 1:
            out.append(24)
        cells = cells_of(r)
        last = max((c for c in range(1, W + 1) if cells[c]), default=0)
        c = 1
        while c <= last:
            cell = cells[c] or (32, colour)
            ch, col = cell
            n = 1
            while c + n <= last and (cells[c + n] or (32, colour))[0] == ch and (
                ch == 32 or (cells[c + n] or (32, colour))[1] == col):
                n += 1
            if ch == 32 and n >= 2:
                out += bytes([25, n - 1])
            else:
                if col != colour:
                    out.append(col)
                    colour = col
                if n >= 4:
                    out += bytes([26, n - 1, ch])
                else:
                    out += bytes([ch]) * n
            c += n
    return bytes(out)


data = pack()
lines = []
for i in range(0, len(data), 16):
    lines.append("    " + ", ".join("%d" % b for b in data[i:i + 16]) + ",")
body = "\n".join(lines)
src = """// The start-up screen, packed by tools/start_screen.py (edit the artwork
// there and run it again).
#include "runner/start_screen.h"

namespace kelvo {

const uint8_t kStartScreen[] = {
%s
};
const size_t kStartScreenSize = sizeof kStartScreen;

}  // namespace kelvo
""" % body
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "..", "src", "runner", "start_screen.cpp"), "w") as f:
    f.write(src)
print("%d bytes" % len(data))
