#!/usr/bin/python3
"""Writes a synthetic shape set for timing the eigenmodel command.

    bench/gen_shapes.py OUTDIR COUNT VERTICES DIMENSION [KIND [SEED]]

KIND is vx (point sets, the default), cv (closed curves), ocv (open curves)
or tm (triangle meshes: the vertices and a fan of triangles over them, no
normals; dimension 3). Every shape is one base shape, uniform in [-50, 50),
moved along five fixed random unit-length modes by normally distributed
amounts of standard deviation 40, 20, 10, 5 and 2.5, plus noise of standard
deviation 0.05 on every coordinate; the coordinates are written as float
values with "%.6g". The numbers come from numpy's default generator seeded
with SEED (default 5), so the same arguments always give the same files. The
files are named s00000, s00001, ... with the kind's extension. Once the last
one is written, an empty file .done marks the set complete (a mark already
in OUTDIR is removed before the first file is written), so that the marked
set is what this run wrote and nothing else: OUTDIR is new, empty, or holds
only files this run writes (an earlier set of the same KIND and no larger
COUNT, which it replaces) besides .done. A folder holding any other file (the rest of a
larger set, say) is refused with status 1 and nothing written or removed:
give a new folder or remove that set first.

An OUTDIR that cannot be made or written (a file, a closed folder) ends it
with one line on standard error and status 1, as does any other failure to
write: it then removes what it wrote, as below.

Interrupted (Ctrl-C, kill, a closed terminal), it removes what it wrote
(OUTDIR when it made it, else the files it wrote there), says so in one line
and ends: with status 130 after Ctrl-C, else by the signal.

The benchmark sets of bench/run_yardstick.sh:
    P1  bench/gen_shapes.py DIR 100 5000 3
    P2  bench/gen_shapes.py DIR 400 2000 3
    P3  bench/gen_shapes.py DIR 2000 30 3
    P4  bench/gen_shapes.py DIR 1000 200 2 cv
Needs Debian's python3-numpy.
"""

import os
import shutil
import signal
import sys

# What a signal that ends the script removes: the folder when the script
# made it, else the files it has begun to write.
made = {"folder": None, "fresh": False, "files": []}


def remove_written():
    """Removes what the script wrote, with no signal to stop it halfway;
    returns how to say so, to follow the message's first words."""
    for n in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(n, signal.SIG_IGN)
    if made["fresh"]:
        shutil.rmtree(made["folder"], ignore_errors=True)
        return "; %s removed" % made["folder"]
    if made["files"]:
        for path in made["files"]:
            try:
                os.remove(path)
            except OSError:
                pass
        return "; the %d files it had written removed from %s, which holds no complete set" % (
            len(made["files"]), made["folder"])
    return ""


def interrupted(number, frame):
    """Removes what the script wrote, says so in one line and ends, with
    status 130 for SIGINT and by the signal itself for the others. Handled
    here, not by an exception, which the code running then (an import) may
    catch or turn into another."""
    left = remove_written()
    print("gen_shapes.py: interrupted" + left, file=sys.stderr, flush=True)
    if number == signal.SIGINT:
        os._exit(130)
    signal.signal(number, signal.SIG_DFL)
    os.kill(os.getpid(), number)
    os._exit(128 + number)


for _number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    # A signal the script was started with ignored stays ignored.
    if signal.getsignal(_number) != signal.SIG_IGN:
        signal.signal(_number, interrupted)

import numpy as np  # noqa: E402  (after the handlers: an import can take a while)

# File type numbers of the shape file headers.
KINDS = {"vx": 6, "cv": 0, "ocv": 1, "tm": 8}
MODE_SPREADS = np.array([40.0, 20.0, 10.0, 5.0, 2.5])
NOISE = 0.05


def usage(message=None):
    if message:
        print("gen_shapes.py: " + message, file=sys.stderr)
    print(__doc__.strip(), file=sys.stderr)
    sys.exit(2)


def parse(argv):
    if not 5 <= len(argv) <= 7:
        usage()
    outdir = argv[1]
    try:
        count, vertices, dimension = (int(a) for a in argv[2:5])
        seed = int(argv[6]) if len(argv) > 6 else 5
    except ValueError:
        usage("COUNT, VERTICES, DIMENSION and SEED are whole numbers")
    kind = argv[5] if len(argv) > 5 else "vx"
    if kind not in KINDS:
        usage("unknown kind " + kind)
    if count < 1 or vertices < 1 or dimension < 1:
        usage("COUNT, VERTICES and DIMENSION must be positive")
    if seed < 0:
        usage("SEED must not be negative")
    if kind == "tm" and (dimension != 3 or vertices < 3):
        usage("triangle meshes need dimension 3 and at least 3 vertices")
    return outdir, count, vertices, dimension, kind, seed


def fan(vertices):
    """Triangles (0, k, k + 1) over the vertices in order."""
    k = np.arange(1, vertices - 1)
    return np.stack([np.zeros_like(k), k, k + 1], axis=1)


def fail(message):
    """Ends with status 1 and message on one line."""
    print("gen_shapes.py: " + message, file=sys.stderr, flush=True)
    sys.exit(1)


def foreign_files(outdir, names):
    """The entries of the existing folder outdir other than names and the
    mark, sorted."""
    return sorted(set(os.listdir(outdir)) - set(names) - {".done"})


def main():
    outdir, count, vertices, dimension, kind, seed = parse(sys.argv)
    extension = "cv" if kind == "ocv" else kind
    names = ["s%05d.%s" % (i, extension) for i in range(count)]
    try:
        write_set(outdir, names, vertices, dimension, kind, seed)
    except OSError as e:
        left = remove_written()
        place = e.filename if e.filename is not None else outdir
        fail("cannot write %s: %s%s" % (place, e.strerror or e, left))


def write_set(outdir, names, vertices, dimension, kind, seed):
    size = vertices * dimension
    rng = np.random.default_rng(seed)
    base = rng.uniform(-50, 50, (vertices, dimension)).reshape(-1)
    modes = rng.standard_normal((5, size))
    modes /= np.linalg.norm(modes, axis=1)[:, None]
    header = "# %d\n# %d\n# %d\n" % (KINDS[kind], dimension, vertices)
    # The mesh layout ends every coordinate with a blank.
    number = "%.6g " if kind == "tm" else "%.6g"
    separator = "" if kind == "tm" else " "
    triangles = fan(vertices) if kind == "tm" else None

    if os.path.lexists(outdir) and not os.path.isdir(outdir):
        fail("%s is not a folder" % outdir)
    if os.path.isdir(outdir):
        foreign = foreign_files(outdir, names)
        if foreign:
            fail("%s holds %d files this run would not write (%s%s): the set it marked complete would hold them; "
                 "give a new folder, or remove them" % (outdir, len(foreign), ", ".join(foreign[:3]),
                                                        ", ..." if len(foreign) > 3 else ""))
    made["folder"] = outdir
    fresh = not os.path.lexists(outdir)
    os.makedirs(outdir, exist_ok=True)
    made["fresh"] = fresh
    mark = os.path.join(outdir, ".done")
    if os.path.lexists(mark):
        os.remove(mark)
    for name in names:
        amounts = rng.standard_normal(5) * MODE_SPREADS
        x = base + amounts @ modes + NOISE * rng.standard_normal(size)
        path = os.path.join(outdir, name)
        # Noted before it is opened, so that a file cut short goes too; a
        # file that could not be opened was not written.
        made["files"].append(path)
        try:
            out = open(path, "w", newline="\n")
        except OSError:
            made["files"].pop()
            raise
        with out:
            out.write(header)
            np.savetxt(out, x.reshape(vertices, dimension).astype(np.float32), fmt=number, delimiter=separator)
            if triangles is not None:
                out.write("# %d\n" % len(triangles))
                np.savetxt(out, triangles, fmt="%d")
                out.write("# 0\n")
    # Last: the set is complete.
    open(mark, "w").close()


if __name__ == "__main__":
    main()
