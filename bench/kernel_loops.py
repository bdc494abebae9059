#!/usr/bin/python3
"""Checks that the row kernels keep their sums in registers: disassembles
the library's linalg/rowkernels object with objdump and, for every form of
every kernel (one per instruction set), lists each innermost loop with its
instruction count and any vector register stored to or loaded from the
stack inside it. Exit status 1 when a loop of a kernel moves a vector
register through the stack (a sum spilled and reloaded on every step).
Not run in CI.

    bench/kernel_loops.py [BUILD_DIR]    (default: build)
"""

import os
import re
import subprocess
import sys

KERNELS = ("rotateFloat", "rotateDouble", "addScaledFloat", "addScaledDouble", "tileFloat", "tileDouble")
SETS = ("sse2", "avx2", "avx512")
VECTOR = re.compile(r"%[xyz]mm\d+")
JUMP = re.compile(r"^j\w+\s+([0-9a-f]+)")


def functions(listing):
    """{name: [(address, instruction)]} of the kernels' forms."""
    found, current = {}, None
    for line in listing.splitlines():
        head = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if head:
            name = head.group(1)
            current = None
            for s in SETS:
                for k in KERNELS:
                    if name.startswith("(anonymous namespace)::%s::%s(" % (s, k)):
                        current = found.setdefault("%s %s" % (s, k), [])
            continue
        body = re.match(r"^\s*([0-9a-f]+):\s*(.*)$", line)
        if current is not None and body:
            current.append((int(body.group(1), 16), body.group(2).strip()))
    return found


def innermost_loops(code):
    loops = []
    for address, instruction in code:
        jump = JUMP.match(instruction)
        if jump and int(jump.group(1), 16) <= address:
            loops.append((int(jump.group(1), 16), address))
    return [l for l in loops if not any(o != l and l[0] <= o[0] and o[1] <= l[1] for o in loops)]


def through_stack(instruction, frame):
    """A vector register moved to or from the stack frame."""
    if not VECTOR.search(instruction):
        return False
    return "(%rsp)" in instruction or (frame and "(%rbp)" in instruction)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    obj = os.path.join(build, "CMakeFiles", "shapekit.dir", "linalg", "rowkernels.cpp.o")
    if not os.path.exists(obj):
        sys.exit("no %s: build the library in %s first" % (obj, build))
    listing = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "-C", obj], check=True,
                             capture_output=True, text=True).stdout
    found = functions(listing)
    status = 0
    for s in SETS:
        for k in KERNELS:
            name = "%s %s" % (s, k)
            code = found.get(name)
            if not code:
                print("%-22s not found" % name)
                continue
            # A function that keeps %rbp as its frame pointer addresses the
            # stack through it as well.
            frame = any(i == "mov    %rsp,%rbp" for _, i in code)
            loops = []
            for first, last in innermost_loops(code):
                body = [i for a, i in code if first <= a <= last and not i.startswith(("nop", "data16", "xchg"))]
                spilled = [i for i in body if through_stack(i, frame)]
                loops.append((len(body), spilled))
                if spilled:
                    status = 1
            sizes = ", ".join("%d%s" % (n, " SPILLS" if sp else "") for n, sp in sorted(loops, reverse=True))
            print("%-22s innermost loops (instructions): %s" % (name, sizes))
            for _, spilled in loops:
                for i in spilled:
                    print("    through the stack: " + i)
    sys.exit(status)


if __name__ == "__main__":
    main()
