#!/usr/bin/python3
"""numpy's least-squares solve and pseudo-inverse on the sizes of the matrix
benchmark's BM_Solve and BM_PseudoInverse (bench/matrix_bench.cpp): tall
n x p matrices of uniform values in [-1, 1) in double. Prints the best of a
few runs of numpy.linalg.lstsq and numpy.linalg.pinv for each size, in
milliseconds. Needs Debian's python3-numpy.
"""

import time

import numpy as np

SIZES = [(3000, 20), (5000, 20), (40000, 3), (200000, 10)]


def best(run, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return 1000 * min(times)


def main():
    rng = np.random.default_rng(3)
    for n, p in SIZES:
        a = rng.uniform(-1, 1, (n, p))
        b = rng.uniform(-1, 1, n)
        solve = best(lambda: np.linalg.lstsq(a, b, rcond=None), 7)
        pinv = best(lambda: np.linalg.pinv(a), 7)
        print(f"{n} x {p}: lstsq {solve:.2f} ms, pinv {pinv:.2f} ms")


if __name__ == "__main__":
    main()
