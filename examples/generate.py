#!/usr/bin/env python3
"""Writes the example shape sets. Deterministic: the same files every run.

    python3 examples/generate.py [output-directory]

The default output directory is the folder of this script. Three sets:

  outlines/outline_00.cv ... outline_29.cv
      30 closed 2-D curves of 64 vertices. Outline i has the radius
      r(t) = 1 + a_i cos 2t + b_i cos 3t, with a_i = 0.3 sin(2 pi i / 30) and
      b_i = 0.12 cos(6 pi i / 30), plus a small fixed pseudo-random jitter, so
      nearly all of the variance lies along two known modes whose variances
      are in the ratio (0.3 / 0.12)^2 = 6.25.
  landmarks/landmarks_00.vx ... landmarks_24.vx
      25 point sets of 40 3-D landmarks spread over the unit sphere and
      stretched along x by 1 + c_i and along z by 1 + e_i (two modes).
  spheres/sphere_00.tm ... sphere_19.tm
      20 triangle meshes (42 vertices, 80 triangles) of a unit sphere
      flattened along z by 0.25 sin(2 pi i / 20) and stretched along x by
      0.15 cos(2 pi i / 20): two modes.
"""

import math
import os
import sys


class Jitter:
    """Linear congruential generator: values in [-1, 1], fixed seed."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (1103515245 * self.state + 12345) % 2147483648
        return 2.0 * self.state / 2147483647.0 - 1.0


def number(x):
    # Nine significant digits survive a read into float unchanged.
    text = "%.9g" % x
    return "0" if text == "-0" else text


def write_points(path, kind, points):
    with open(path, "w", newline="\n") as out:
        out.write("# %d\n# %d\n# %d\n" % (kind, len(points[0]), len(points)))
        for p in points:
            out.write(" ".join(number(c) for c in p) + "\n")


def outlines(folder):
    jitter = Jitter(20240611)
    n, vertices = 30, 64
    for i in range(n):
        a = 0.3 * math.sin(2.0 * math.pi * i / n)
        b = 0.12 * math.cos(6.0 * math.pi * i / n)
        points = []
        for k in range(vertices):
            t = 2.0 * math.pi * k / vertices
            r = 1.0 + a * math.cos(2.0 * t) + b * math.cos(3.0 * t)
            points.append((r * math.cos(t) + 0.002 * jitter.next(),
                           r * math.sin(t) + 0.002 * jitter.next()))
        write_points(os.path.join(folder, "outline_%02d.cv" % i), 0, points)


def fibonacci_sphere(count):
    golden = math.pi * (3.0 - math.sqrt(5.0))
    points = []
    for k in range(count):
        z = 1.0 - 2.0 * (k + 0.5) / count
        rho = math.sqrt(1.0 - z * z)
        points.append((rho * math.cos(golden * k), rho * math.sin(golden * k), z))
    return points


def landmarks(folder):
    jitter = Jitter(7)
    n = 25
    base = fibonacci_sphere(40)
    for i in range(n):
        c = 0.2 * math.cos(2.0 * math.pi * i / n)
        e = 0.1 * math.sin(4.0 * math.pi * i / n)
        points = [((1.0 + c) * x + 0.001 * jitter.next(),
                   y + 0.001 * jitter.next(),
                   (1.0 + e) * z + 0.001 * jitter.next()) for (x, y, z) in base]
        write_points(os.path.join(folder, "landmarks_%02d.vx" % i), 6, points)


def icosphere():
    """Icosahedron subdivided once: 42 unit vertices, 80 outward triangles."""
    p = (1.0 + math.sqrt(5.0)) / 2.0
    raw = [(-1, p, 0), (1, p, 0), (-1, -p, 0), (1, -p, 0),
           (0, -1, p), (0, 1, p), (0, -1, -p), (0, 1, -p),
           (p, 0, -1), (p, 0, 1), (-p, 0, -1), (-p, 0, 1)]
    faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11),
             (1, 5, 9), (5, 11, 4), (11, 10, 2), (10, 7, 6), (7, 1, 8),
             (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9),
             (4, 9, 5), (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]

    def unit(v):
        s = math.sqrt(sum(c * c for c in v))
        return tuple(c / s for c in v)

    vertices = [unit(v) for v in raw]
    middle = {}

    def midpoint(i, j):
        key = (min(i, j), max(i, j))
        if key not in middle:
            a, b = vertices[i], vertices[j]
            vertices.append(unit(tuple((x + y) / 2.0 for x, y in zip(a, b))))
            middle[key] = len(vertices) - 1
        return middle[key]

    finer = []
    for (a, b, c) in faces:
        ab, bc, ca = midpoint(a, b), midpoint(b, c), midpoint(c, a)
        finer += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
    return vertices, finer


def spheres(folder):
    vertices, triangles = icosphere()
    n = 20
    for i in range(n):
        flat = 0.25 * math.sin(2.0 * math.pi * i / n)
        stretch = 0.15 * math.cos(2.0 * math.pi * i / n)
        path = os.path.join(folder, "sphere_%02d.tm" % i)
        with open(path, "w", newline="\n") as out:
            out.write("# 8\n# 3\n# %d\n" % len(vertices))
            for (x, y, z) in vertices:
                moved = (x * (1.0 + stretch), y, z * (1.0 - flat))
                out.write("".join(number(c) + " " for c in moved) + "\n")
            out.write("# %d\n" % len(triangles))
            for t in triangles:
                out.write("%d %d %d\n" % t)
            out.write("# 0\n")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, build in (("outlines", outlines), ("landmarks", landmarks), ("spheres", spheres)):
        folder = os.path.join(root, name)
        os.makedirs(folder, exist_ok=True)
        build(folder)


if __name__ == "__main__":
    main()
