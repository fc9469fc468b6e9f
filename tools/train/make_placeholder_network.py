#!/usr/bin/env python3
"""Writes a placeholder network file: valid, but not trained on anything.

It stands in for the trained network until there is one. Its first 96 units of each side see
whether a file holds a piece of each kind (own or other side's pawn, knight, ..., king) and its
output weights give those rough material values, so a search with it plays sensible captures;
the other units hold small fixed pseudo-random weights, so that every unit of the layer takes
part. Deterministic: the same file every run.

    python3 tools/train/make_placeholder_network.py placeholder.vlnn [--hidden 256]
"""
import argparse
import random
import struct
import zlib

INPUTS = 768
QA, QB, SCALE = 255, 64, 400
# Output weight per file holding a piece of the kind, side to move's half (the other half mirrors
# it): each piece is counted from both sides, 6.25 centipawns a unit.
VALUE = [8, 24, 26, 40, 72, 0]


def make(hidden):
    rng = random.Random(32)
    w1 = [[0] * hidden for _ in range(INPUTS)]
    b1 = [0] * hidden
    w2 = [0] * (2 * hidden)
    for kind in range(12):  # 0-5 the perspective's own pieces, 6-11 the other side's
        for file in range(8):
            unit = kind * 8 + file
            for rank in range(8):
                w1[kind * 64 + rank * 8 + file][unit] = QA
            sign = 1 if kind < 6 else -1
            w2[unit] = sign * VALUE[kind % 6]
            w2[hidden + unit] = -sign * VALUE[kind % 6]
    for unit in range(96, hidden):
        b1[unit] = rng.randint(-100, 200)
        for f in range(INPUTS):
            w1[f][unit] = rng.randint(-40, 40)
        w2[unit] = rng.choice((-1, 0, 1))
        w2[hidden + unit] = rng.choice((-1, 0, 1))
    payload = b"".join(struct.pack("<%dh" % hidden, *row) for row in w1)
    payload += struct.pack("<%dh" % hidden, *b1) + struct.pack("<%dh" % (2 * hidden), *w2) + struct.pack("<i", 0)
    header = b"VLNN" + struct.pack("<IIIIIiiiIII", 1, INPUTS, hidden, 1, 1, QA, QB, SCALE, len(payload),
                                   zlib.crc32(payload) & 0xFFFFFFFF, 0)
    return header + payload


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--hidden", type=int, default=256)
    args = parser.parse_args()
    with open(args.output, "wb") as out:
        out.write(make(args.hidden))


if __name__ == "__main__":
    main()
