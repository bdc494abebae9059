#!/usr/bin/python3
"""Checks that the row kernels keep their vectors in registers: disassembles
the library's linalg/rowkernels object with objdump and, for every form of
every kernel (one per instruction set), lists each innermost loop with its
instruction count and every instruction in it that moves a vector register
to or from the stack.

An address is on the stack when it is formed from the stack pointer, or
from a register that holds an address derived from it at that point of the
function: set by lea or mov from %rsp (as %rbp is in a function with a
frame pointer), moved on by add, sub or and, copied, or saved in a stack
slot and loaded back. A sum kept in an array on the stack (the tile's loop
over its rows not unrolled) is reached through such a register, a spilled
register through the stack pointer itself; either way every step of the
loop pays a store and a load, and every output byte stays the same, so no
test of results sees it.

Exit status 1, with a message that says why, when a loop of a kernel moves
a vector register through the stack, when a form is not in the object (a
renamed function, or one inlined into its callers) or has no loop, when
the object is not found, or when objdump is missing or fails. ctest runs it
on a Release build by GCC on x86-64 (the test
KernelLoops.SumsStayInRegisters).

    bench/kernel_loops.py [BUILD_DIR | OBJECT]    (default: build)

BUILD_DIR is searched for CMake's object of linalg/rowkernels.cpp in the
target shapekit; OBJECT names the object itself. The environment variable
OBJDUMP names the objdump to run (default: objdump on the PATH).
"""

import glob
import os
import re
import shutil
import subprocess
import sys

KERNELS = ("rotateFloat", "rotateDouble", "addScaledFloat", "addScaledDouble", "tileFloat", "tileDouble")
SETS = ("sse2", "avx2", "avx512")
OBJECT = os.path.join("CMakeFiles", "shapekit.dir", "linalg", "rowkernels.cpp.o")
VECTOR = re.compile(r"%[xyz]mm\d+")
MEMORY = re.compile(r"\(([^)]*)\)")
TARGET = re.compile(r"^([0-9a-f]+)\b")
PREFIXES = ("rep", "repz", "repe", "repnz", "repne", "lock", "notrack", "bnd", "data16", "cs", "ds", "{vex}")

# The general registers by every name of a part of them: name -> (register,
# whether the name is the whole 64 bits). A write of a part leaves no address.
GENERAL = {}
for _r in ("ax", "bx", "cx", "dx"):
    GENERAL.update({"r" + _r: ("r" + _r, True), "e" + _r: ("r" + _r, False), _r: ("r" + _r, False),
                    _r[0] + "l": ("r" + _r, False), _r[0] + "h": ("r" + _r, False)})
for _r in ("si", "di", "bp", "sp"):
    GENERAL.update({"r" + _r: ("r" + _r, True), "e" + _r: ("r" + _r, False), _r: ("r" + _r, False),
                    _r + "l": ("r" + _r, False)})
for _n in range(8, 16):
    _r = "r%d" % _n
    GENERAL.update({_r: (_r, True), _r + "d": (_r, False), _r + "w": (_r, False), _r + "b": (_r, False)})
# What a call may leave in any of these.
CALLER_SAVED = {"rax", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11"}
# Instructions that name a register last without writing it.
READ_ONLY = ("cmp", "test", "bt", "ucomis", "comis", "vucomis", "vcomis", "ptest", "vptest", "push", "nop",
             "prefetch", "j", "call", "ret")


class Failure(Exception):
    """A reason the check cannot be made at all."""


def general(operand):
    """(register, whole 64 bits) of a general register operand, else None."""
    if operand.startswith("%"):
        return GENERAL.get(operand[1:].split("{")[0])
    return None


def split_operands(text):
    operands, depth, current = [], 0, ""
    for ch in text:
        if ch in "({":
            depth += 1
        elif ch in ")}":
            depth -= 1
        if ch == "," and depth == 0:
            operands.append(current.strip())
            current = ""
        else:
            current += ch
    if current.strip():
        operands.append(current.strip())
    return operands


def parse(text):
    """(mnemonic, [operands]) of one instruction as objdump writes it."""
    words = text.split("#")[0].split("<")[0].split()
    while words and words[0] in PREFIXES:
        words = words[1:]
    if not words:
        return "", []
    return words[0], split_operands(" ".join(words[1:]))


def address_registers(operand):
    """The registers a memory operand's address is formed from."""
    m = MEMORY.search(operand)
    if not m:
        return []
    return [GENERAL[r][0] for r in re.findall(r"%(\w+)", m.group(1)) if r in GENERAL]


def stack_slot(operand):
    """A key for a memory operand that is a fixed place off the stack pointer
    or the frame pointer."""
    m = MEMORY.search(operand)
    if m and m.group(1) in ("%rsp", "%rbp"):
        return "slot " + operand
    return None


def step(state, mnemonic, operands):
    """The registers (and stack slots) holding stack addresses after one
    instruction, from those before it: a may-analysis, so anything that
    could hold one does."""
    out = set(state)
    if mnemonic.startswith("call"):
        return out - CALLER_SAVED
    if mnemonic in ("cltq", "cqto", "cltd", "cwtl"):
        out -= {"rax", "rdx"}
        return out
    if mnemonic == "leave":
        out.discard("rbp")
        return out
    if not operands or mnemonic.startswith(READ_ONLY):
        return out
    base = mnemonic[:-1] if mnemonic[-1:] == "q" and mnemonic[:-1] in ("mov", "lea", "add", "sub", "and") else mnemonic
    if base in ("mul", "div", "idiv") or (base == "imul" and len(operands) == 1):
        out -= {"rax", "rdx"}
        return out
    if base == "xchg" and len(operands) == 2:
        a, b = general(operands[0]), general(operands[1])
        if a and b:
            had_a, had_b = a[0] in out, b[0] in out
            out -= {a[0], b[0]}
            if had_b and a[1]:
                out.add(a[0])
            if had_a and b[1]:
                out.add(b[0])
        return out
    dest, source = operands[-1], operands[0]
    written = general(dest)
    if written:
        register, whole = written
        src = general(source) if len(operands) > 1 else None
        src_derived = bool(src) and src[1] and src[0] in out
        if base == "lea":
            derived = any(r in out for r in address_registers(source))
        elif base == "mov" and src:
            derived = src_derived
        elif base == "mov" and stack_slot(source):
            derived = stack_slot(source) in out
        elif base == "add" or base.startswith("cmov"):
            derived = register in out or src_derived
        elif base in ("sub", "and", "inc", "dec"):
            derived = register in out
        elif base == "pop":
            derived = False
        else:
            derived = False
        out.discard(register)
        if derived and whole:
            out.add(register)
        out.add("rsp")
        return out
    slot = stack_slot(dest)
    if slot:
        src = general(source)
        if base == "mov" and src and src[1] and src[0] in out:
            out.add(slot)
        else:
            out.discard(slot)
    return out


def on_stack(state, instruction):
    """Whether instruction moves a vector register to or from the stack."""
    mnemonic, operands = parse(instruction)
    if not VECTOR.search(instruction) or mnemonic.startswith(("nop", "prefetch", "lea")):
        return False
    return any(r in state for o in operands for r in address_registers(o))


def states(code, initial):
    """The stack-address state before each instruction of code, a list of
    (address, instruction), over the jumps within it."""
    parsed = [parse(i) for _, i in code]
    index = {a: n for n, (a, _) in enumerate(code)}
    targets, ends = {}, set()
    for n, (mnemonic, operands) in enumerate(parsed):
        if mnemonic.startswith("j") or mnemonic in ("ret", "ud2", "hlt"):
            ends.add(n)
            t = TARGET.match(operands[0]) if operands else None
            if t and int(t.group(1), 16) in index:
                targets[n] = index[int(t.group(1), 16)]
    leaders = sorted({0} | set(targets.values()) | {n + 1 for n in ends if n + 1 < len(code)})
    blocks = list(zip(leaders, leaders[1:] + [len(code)]))
    block_of = {first: b for b, (first, _) in enumerate(blocks)}
    successors = []
    for first, end in blocks:
        last = end - 1
        mnemonic = parsed[last][0]
        follow = []
        if last in targets:
            follow.append(block_of[targets[last]])
        if mnemonic not in ("jmp", "jmpq", "ret", "ud2", "hlt") and end < len(code):
            follow.append(block_of[end])
        successors.append(follow)
    before = [frozenset(initial)] * len(blocks)
    work = list(range(len(blocks)))
    while work:
        b = work.pop()
        state = set(before[b])
        for n in range(*blocks[b]):
            state = step(state, *parsed[n])
        for s in successors[b]:
            merged = before[s] | state
            if merged != before[s]:
                before[s] = frozenset(merged)
                work.append(s)
    result = [None] * len(code)
    for b, (first, end) in enumerate(blocks):
        state = set(before[b])
        for n in range(first, end):
            result[n] = state
            state = step(state, *parsed[n])
    return result


def functions(listing):
    """{form: [code]}: each form's code, a list of (address, instruction) per
    piece of it (the function, and any part the compiler moved to a section
    of its own)."""
    found, current = {}, None
    for line in listing.splitlines():
        head = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if head:
            name = head.group(1)
            current = None
            for s in SETS:
                for k in KERNELS:
                    if name.startswith("(anonymous namespace)::%s::%s(" % (s, k)):
                        current = []
                        found.setdefault("%s %s" % (s, k), []).append(current)
            continue
        body = re.match(r"^\s*([0-9a-f]+):\s*(.*)$", line)
        if current is not None and body:
            current.append((int(body.group(1), 16), body.group(2).strip()))
    return found


def innermost_loops(code):
    """(first, last) address of each loop that holds no other: a jump back
    within the code (a jump back out of it is a tail call)."""
    loops = []
    for address, instruction in code:
        mnemonic, operands = parse(instruction)
        t = TARGET.match(operands[0]) if mnemonic.startswith("j") and operands else None
        if t and code[0][0] <= int(t.group(1), 16) <= address:
            loops.append((int(t.group(1), 16), address))
    return [l for l in loops if not any(o != l and l[0] <= o[0] and o[1] <= l[1] for o in loops)]


def find_object(where):
    if os.path.isfile(where):
        return where
    if not os.path.isdir(where):
        raise Failure("%s is neither a build directory nor an object file" % where)
    direct = os.path.join(where, OBJECT)
    if os.path.isfile(direct):
        return direct
    # The library built as part of another project sits in a folder below.
    found = sorted(glob.glob(os.path.join(glob.escape(where), "**", OBJECT), recursive=True))
    if len(found) == 1:
        return found[0]
    if not found:
        raise Failure("no %s under %s: build the library there first" % (OBJECT, where))
    raise Failure("several objects of linalg/rowkernels.cpp under %s; name one:\n  %s" % (where, "\n  ".join(found)))


def disassemble(obj):
    objdump = os.environ.get("OBJDUMP") or "objdump"
    if not shutil.which(objdump):
        raise Failure("%s not found: install binutils, or name an objdump in OBJDUMP" % objdump)
    run = subprocess.run([objdump, "-d", "--no-show-raw-insn", "-C", obj], capture_output=True, text=True)
    if run.returncode != 0:
        raise Failure("%s failed on %s: %s" % (objdump, obj, run.stderr.strip()))
    return run.stdout


def check(obj):
    """Prints every form's loops; returns the list of what failed."""
    found = functions(disassemble(obj))
    failures = []
    for s in SETS:
        for k in KERNELS:
            name = "%s %s" % (s, k)
            pieces = found.get(name)
            if not pieces:
                print("%-22s NOT FOUND" % name)
                failures.append("%s is not in the object (renamed, or inlined into its callers)" % name)
                continue
            # A part moved out of the function is entered with %rbp as the
            # function left it: the frame pointer if it keeps one.
            frame = any(i.split() == ["mov", "%rsp,%rbp"] for piece in pieces for _, i in piece)
            loops = []
            for n, code in enumerate(pieces):
                before = states(code, {"rsp"} | ({"rbp"} if n > 0 and frame else set()))
                for first, last in innermost_loops(code):
                    body = [(i, before[m]) for m, (a, i) in enumerate(code)
                            if first <= a <= last and not i.startswith(("nop", "data16", "xchg", "cs nop"))]
                    loops.append((len(body), [i for i, state in body if on_stack(state, i)]))
            if not loops:
                print("%-22s NO LOOP" % name)
                failures.append("%s has no loop (its work is done somewhere else)" % name)
                continue
            sizes = ", ".join("%d%s" % (n, " SPILLS" if sp else "") for n, sp in sorted(loops, reverse=True))
            print("%-22s innermost loops (instructions): %s" % (name, sizes))
            for _, spilled in loops:
                for i in spilled:
                    print("    through the stack: " + i)
            if any(sp for _, sp in loops):
                failures.append("%s moves a vector register through the stack inside an innermost loop" % name)
    return failures


def main():
    if len(sys.argv) > 2 or (len(sys.argv) == 2 and sys.argv[1] in ("-h", "--help")):
        sys.exit(__doc__)
    try:
        obj = find_object(sys.argv[1] if len(sys.argv) > 1 else "build")
        print("object: " + obj)
        failures = check(obj)
    except Failure as e:
        print("kernel_loops: FAILED: %s" % e, file=sys.stderr)
        sys.exit(1)
    if failures:
        print("kernel_loops: FAILED:\n  " + "\n  ".join(failures), file=sys.stderr)
        sys.exit(1)
    print("kernel_loops: every form of every kernel keeps its vectors in registers in its innermost loops")


if __name__ == "__main__":
    main()
