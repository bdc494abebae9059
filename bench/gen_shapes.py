#!/usr/bin/env python3
"""Writes a large synthetic shape set for timing the eigenmodel command.

    python3 bench/gen_shapes.py OUTDIR COUNT VERTICES DIMENSION KIND [SEED]

KIND is vx (point sets), cv (closed curves), ocv (open curves) or tm
(triangle meshes, a fan over the vertices). Shape i is a common random base
shape moved along five fixed random modes by random amounts, plus noise; every
number comes from a linear congruential generator seeded by SEED (default 1),
so the same arguments always give the same files. The files are named
shape_00000 and so on, with the kind's extension.
"""

import os
import sys


class Random:
    def __init__(self, seed):
        self.state = seed % 2147483648

    def uniform(self):
        """A value in [-1, 1]."""
        self.state = (1103515245 * self.state + 12345) % 2147483648
        return 2.0 * self.state / 2147483647.0 - 1.0


def main():
    if len(sys.argv) not in (6, 7):
        sys.exit(__doc__)
    outdir, count, vertices, dimension, kind = sys.argv[1:6]
    count, vertices, dimension = int(count), int(vertices), int(dimension)
    seed = int(sys.argv[6]) if len(sys.argv) == 7 else 1
    types = {"vx": 6, "cv": 0, "ocv": 1, "tm": 8}
    if kind not in types or count < 1 or vertices < 1 or dimension < 1:
        sys.exit(__doc__)
    extension = "cv" if kind == "ocv" else kind
    if kind == "tm" and (dimension != 3 or vertices < 3):
        sys.exit("triangle meshes need dimension 3 and at least 3 vertices")

    rng = Random(seed)
    size = vertices * dimension
    base = [rng.uniform() for _ in range(size)]
    modes = [[rng.uniform() for _ in range(size)] for _ in range(5)]
    weights = [0.5, 0.3, 0.2, 0.1, 0.05]
    fan = ["0 %d %d\n" % (k, k + 1) for k in range(1, vertices - 1)]

    os.makedirs(outdir, exist_ok=True)
    for i in range(count):
        amounts = [w * rng.uniform() for w in weights]
        coords = list(base)
        for amount, mode in zip(amounts, modes):
            for c in range(size):
                coords[c] += amount * mode[c]
        lines = ["# %d\n# %d\n# %d\n" % (types[kind], dimension, vertices)]
        trailing = " " if kind == "tm" else ""
        for v in range(vertices):
            row = coords[v * dimension:(v + 1) * dimension]
            lines.append(" ".join("%.7g" % (x + 0.001 * rng.uniform()) for x in row) + trailing + "\n")
        if kind == "tm":
            lines.append("# %d\n" % len(fan))
            lines.extend(fan)
            lines.append("# 0\n")
        path = os.path.join(outdir, "shape_%05d.%s" % (i, extension))
        with open(path, "w", newline="\n") as out:
            out.writelines(lines)


if __name__ == "__main__":
    main()
