#!/usr/bin/python3
"""Compares the command's eigenvalues, computed in float, with a PCA in
double precision on point sets far from the origin: the README's
geographic example.

    bench/far_coordinates.py [-e EIGENMODEL] [SEED...]

For each SEED (default 1 2 3 4 5) and each noise standard deviation s of
0.1, 0.3, 0.5, 1 and 5 m: 30 clouds of 5,000 3-D vertices, one base cloud
at eastings 5.1e5 to 5.11e5 m, northings 5.4e6 to 5.401e6 m and heights 0
to 100 m, moved along three smooth displacement fields by normally
distributed amounts of standard deviation 2.5, 1.5 and 1 m (up to about 10 m
apart), plus noise of standard deviation s on every coordinate, written to
the millimetre. EIGENMODEL (default build-run/eigenmodel, else
build/eigenmodel) runs on the files as they are ("as read") and on the
same files less one offset, the first cloud's first vertex ("offset"). Its
eigenvalues (its table, six digits) are set against numpy's in double
precision on the coordinates the files hold (the covariance divided by
the number of shapes, as the command's). Prints, for each s, the ratios of
the command's noise eigenvalues (the fourth to the last non-zero one) to
the double ones, their smallest and largest over the seeds, and the
largest relative difference of the three leading eigenvalues in a run,
its smallest and largest over the seeds. Needs
Debian's python3-numpy.
"""

import os
import subprocess
import sys
import tempfile

import numpy as np

SHAPES = 30
VERTICES = 5000
NOISES = (0.1, 0.3, 0.5, 1.0, 5.0)
MODE_SPREADS = (2.5, 1.5, 1.0)
HERE = os.path.dirname(os.path.abspath(__file__))


def find_eigenmodel(given):
    if given:
        return os.path.abspath(given)
    for build in ("build-run", "build"):
        path = os.path.join(HERE, "..", build, "eigenmodel")
        if os.access(path, os.X_OK):
            return os.path.abspath(path)
    sys.exit("far_coordinates.py: no eigenmodel built in build-run/ or build/; give one with -e")


def clouds(seed, noise):
    """SHAPES clouds of VERTICES vertices, in metres, rounded to the
    millimetre as the files hold them."""
    rng = np.random.default_rng(seed)
    base = np.column_stack([5.1e5 + rng.uniform(0, 1000, VERTICES), 5.4e6 + rng.uniform(0, 1000, VERTICES),
                            rng.uniform(0, 100, VERTICES)])
    # Smooth fields over the cloud, each of largest displacement 1 m.
    fields = []
    local = (base - base.min(axis=0)) / np.array([1000.0, 1000.0, 100.0])
    for _ in MODE_SPREADS:
        waves = rng.uniform(0.5, 2.0, (3, 3))
        phases = rng.uniform(0, 2 * np.pi, 3)
        field = np.cos(2 * np.pi * local @ waves + phases)
        fields.append(field / np.abs(field).max())
    shapes = []
    for _ in range(SHAPES):
        x = base.copy()
        for spread, field in zip(MODE_SPREADS, fields):
            x += rng.normal(0, spread) * field
        x += rng.normal(0, noise, x.shape)
        shapes.append(np.round(x, 3))
    return shapes


def write(folder, shapes, offset):
    paths = []
    for i, x in enumerate(shapes):
        path = os.path.join(folder, "c%02d.vx" % i)
        with open(path, "w") as out:
            out.write("# 6\n# 3\n# %d\n" % VERTICES)
            np.savetxt(out, x - offset, fmt="%.3f")
        paths.append(path)
    return paths


def command_eigenvalues(binary, folder, paths):
    subprocess.run([binary] + paths, input=b"r\n", cwd=folder, stdout=subprocess.DEVNULL, check=True)
    table = np.loadtxt(os.path.join(folder, "r_eigenValues.data"), skiprows=1)
    return table[:, 0]


def double_eigenvalues(shapes):
    data = np.array([x.reshape(-1) for x in shapes])
    centred = data - data.mean(axis=0)
    return np.linalg.eigvalsh(centred @ centred.T / len(shapes))[::-1]


def main():
    args = sys.argv[1:]
    given = None
    if args[:1] == ["-e"]:
        if len(args) < 2:
            sys.exit(__doc__)
        given, args = args[1], args[2:]
    binary = find_eigenmodel(given)
    seeds = [int(a) for a in args] or [1, 2, 3, 4, 5]
    print("noise s | noise eigenvalues as read | after subtracting an offset | leading three, as read / offset")
    for noise in NOISES:
        found = {"as read": [], "offset": []}
        leading = {"as read": [], "offset": []}
        for seed in seeds:
            shapes = clouds(seed, noise)
            exact = double_eigenvalues(shapes)
            for form, offset in (("as read", np.zeros(3)), ("offset", shapes[0][0])):
                with tempfile.TemporaryDirectory() as folder:
                    computed = command_eigenvalues(binary, folder, write(folder, shapes, offset))
                # The last of the SHAPES eigenvalues is zero: the centred
                # shapes sum to zero.
                found[form].extend(computed[3:SHAPES - 1] / exact[3:SHAPES - 1])
                leading[form].append(np.max(np.abs(computed[:3] / exact[:3] - 1)))
        print("%g m | %.4f to %.4f | %.5f to %.5f | %.3f%% to %.3f%% / %.4f%% to %.4f%%" %
              (noise, min(found["as read"]), max(found["as read"]), min(found["offset"]), max(found["offset"]),
               100 * min(leading["as read"]), 100 * max(leading["as read"]), 100 * min(leading["offset"]),
               100 * max(leading["offset"])))


if __name__ == "__main__":
    main()
