#!/usr/bin/python3
"""The eigenmodel command's job as a numpy user would write it, the yardstick
for the command's speed (bench/run_yardstick.sh). Run like the command, the
run id on standard input:

    echo r | bench/peer_numpy.py shapes/*.vx

Reads point sets or curves of one kind, dimension and vertex count with
loadtxt, diagonalises the Gram matrix of the centred shape vectors (fewer
shapes than coordinates) or their covariance matrix with LAPACK's symmetric
eigensolver (numpy.linalg.eigh), and writes what the command writes with
savetxt: the mean shape, the eigenvalue and score tables, and the shapes at
+-1 and +-2 standard deviations of each mode up to the first whose cumulative
proportion of variance exceeds 0.95. Needs Debian's python3-numpy.
"""

import os
import sys

import numpy as np

EXTENSIONS = {0: "cv", 1: "cv", 6: "vx", 8: "tm"}


def header_number(f):
    return int(f.readline().split()[1])


def read_shape(path):
    """The file's kind, dimension, vertex count and shape vector."""
    with open(path) as f:
        kind, dimension, vertices = header_number(f), header_number(f), header_number(f)
        coordinates = np.loadtxt(f, max_rows=vertices, dtype=np.float32, ndmin=2)
    return kind, dimension, vertices, coordinates.reshape(-1)


def principal_components(centred):
    """Eigenvalues in decreasing order and unit eigenvectors as columns."""
    n, d = centred.shape
    if n < d:
        values, small = np.linalg.eigh(centred @ centred.T / n)
        values, small = values[::-1], small[:, ::-1]
        vectors = centred.T @ small
        vectors /= np.maximum(np.linalg.norm(vectors, axis=0), 1e-30)
    else:
        values, vectors = np.linalg.eigh(centred.T @ centred / n)
        values, vectors = values[::-1], vectors[:, ::-1]
    return values, vectors


def main():
    paths = sys.argv[1:]
    if not paths:
        sys.exit("usage: peer_numpy.py SHAPE... (run id on standard input)")
    run_id = input("<Input> Run id: ").split()[0]
    shapes = [read_shape(p) for p in paths]
    kind, dimension, vertices = shapes[0][:3]
    extension = EXTENSIONS[kind]

    def save_shape(name, vector):
        with open("%s.%s" % (name, extension), "w") as f:
            f.write("# %d\n# %d\n# %d\n" % (kind, dimension, vertices))
            np.savetxt(f, vector.reshape(vertices, dimension), fmt="%g")

    data = np.stack([s[3] for s in shapes])
    mean = data.mean(axis=0)
    centred = data - mean
    values, vectors = principal_components(centred)

    save_shape(run_id + "_average", mean)
    cumulative = np.cumsum(values) / values.sum()
    np.savetxt(run_id + "_eigenValues.data", np.column_stack([values, values / values.sum(), cumulative]),
               fmt="%#g", delimiter="\t", header="eigenValues\tpropVariance\tcpropVariance", comments="")
    scores = centred @ vectors
    with open(run_id + "_scores.data", "w") as f:
        f.write("\t".join(["Shape"] + ["PC%d" % k for k in range(len(values))]) + "\n")
        for path, row in zip(paths, scores):
            name = os.path.basename(path).rsplit(".", 1)[0]
            f.write("\t".join([name] + ["%#g" % v for v in row]) + "\n")

    for i in range(len(values)):
        step = np.sqrt(values[i]) * vectors[:, i]
        for factor in (1, 2):
            save_shape("%s_mode%d_+%dsigma" % (run_id, i, factor), mean + factor * step)
            save_shape("%s_mode%d_-%dsigma" % (run_id, i, factor), mean - factor * step)
        if not cumulative[i] <= 0.95:
            break


if __name__ == "__main__":
    main()
