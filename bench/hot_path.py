#!/usr/bin/env python3
"""Writes app/hot_path.ld: the functions that short runs of the program execute, which the link
places together ahead of the rest of the code, so that such a run maps and touches a few pages
of code instead of pages all over a program of a megabyte.

    bench/hot_path.py [PROGRAM]

PROGRAM (default build-bench/fdpt, as bench/run.sh builds it) is a build of this source; the
script runs it under callgrind for the runs below, takes every function of the program that
they executed, run by run in the order below, and writes each under every name its
address has (a constructor's two names share one body), after the C start-up files' code,
main and the initialisers, which every run executes, and the program's own ending code, which
would otherwise lie alone after the rest. The program's zeroed objects of a page or more go
after the others, so that the small ones, which every run writes, share the page that the end
of the initialised data dirties anyway. Run it again after a change that
renames or adds functions on these paths; a name that is gone only leaves its function where
the link would put it anyway.
"""
import os
import random
import re
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(SOURCE, "app", "hot_path.ld")

# The scripted AT dialogue of the whole-run benchmark: machine, drive, current type, then Enter
# at the dump's pause and after each of the 14 entries.
ANSWERS = os.path.join(SOURCE, "bench", "at_answers.txt")

# The runs, in the order their functions are placed: the dialogue first, the listings after.
# ROM stands for the file rom() writes.
RUNS = [
    ["--machine", "at"],
    ["--machine", "xt"],
    ["--version"],
    ["--list", "--machine", "at"],
    ["--list", "--json", "--machine", "at"],
    ["--list", "--summary", "--machine", "xt"],
    ["--list", "--json", "--rom", "ROM"],
]


def rom(path):
    """The whole-run benchmark's kind of ROM: 256 KiB of code-like bytes with 47 AT drive types
    near its end, so that a listing scans nearly all of it."""
    data = bytearray(random.Random(7).randbytes(256 * 1024))
    at = 0x3E401
    for kind in range(1, 48):
        cylinders, heads = 306 + 37 * kind, 2 + kind % 14
        entry = bytearray(16)
        entry[0:2] = cylinders.to_bytes(2, "little")
        entry[2] = heads
        entry[5:7] = (0xFFFF).to_bytes(2, "little")
        entry[8] = 0x08 if heads > 8 else 0
        entry[12:14] = cylinders.to_bytes(2, "little")
        entry[14] = 17
        data[at:at + 16] = entry
        at += 16
    with open(path, "wb") as out:
        out.write(data)

# What a section name of a function can hold; callgrind also names things like "(below main)".
NAME = re.compile(r"^[A-Za-z_.$][A-Za-z0-9_.$]*$")


def executed(program, run, work):
    """The names of the functions that `run` executed; the caller keeps those of the program
    (callgrind leaves some of its functions without their object)."""
    out = os.path.join(work, "callgrind.out")
    rom(os.path.join(work, "rom"))
    run = [os.path.join(work, "rom") if part == "ROM" else part for part in run]
    with open(ANSWERS) as answers:
        subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", "--compress-strings=no",
                        "--callgrind-out-file=" + out, program, *run],
                       stdin=answers, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    names = []
    with open(out) as profile:
        for line in profile:
            key, _, value = line.rstrip("\n").partition("=")
            if key in ("fn", "cfn"):
                names.append(value)
    return names


def aliases(program):
    """Every name of each function address of the program, by name."""
    listing = subprocess.run(["nm", "--defined-only", program], capture_output=True, text=True, check=True)
    by_address = {}
    for line in listing.stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "tTwW":
            by_address.setdefault(parts[0], []).append(parts[2])
    return {name: names for names in by_address.values() for name in names}


# A zeroed object of this size or more goes after the others.
LARGE = 4096


def large_zeroed(program):
    """The names of the program's zeroed objects of LARGE bytes or more, in order of name."""
    listing = subprocess.run(["nm", "--defined-only", "--print-size", program], capture_output=True, text=True,
                             check=True)
    return sorted(parts[3] for parts in map(str.split, listing.stdout.splitlines())
                  if len(parts) == 4 and parts[2] in "bB" and int(parts[1], 16) >= LARGE and NAME.match(parts[3]))


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build-bench", "fdpt")
    names_of = aliases(program)
    ordered, seen = [], set()
    with tempfile.TemporaryDirectory() as work:
        for run in RUNS:
            new = {each for name in executed(program, run, work) for each in names_of.get(name, [])
                   if each not in seen and NAME.match(each)}
            # In order of name within a run, so that the same functions give the same list.
            ordered += sorted(new)
            seen |= new
    with open(OUTPUT, "w") as script:
        script.write("/* The functions short runs of the program execute (bench/hot_path.py wrote this list from\n"
                     "   scripted runs), placed together ahead of the rest of the code. */\n"
                     "SECTIONS\n{\n  .fini : { KEEP (*(SORT_NONE(.fini))) }\n  .text.hot_path :\n  {\n"
                     "    *crt1.o(.text) *crti.o(.text) *crtbegin*.o(.text)\n"
                     "    *(.text.startup .text.startup.*)\n")
        for name in ordered:
            script.write(f"    *(.text.{name})\n")
        script.write("  }\n}\nINSERT BEFORE .text;\n\n"
                     "/* The zeroed objects of a page or more, after the small ones. */\n"
                     "SECTIONS\n{\n  .bss.large (NOLOAD) :\n  {\n")
        for name in large_zeroed(program):
            script.write(f"    *(.bss.{name})\n")
        script.write("  }\n}\nINSERT AFTER .bss;\n")
    print(f"{OUTPUT}: {len(ordered)} functions")


if __name__ == "__main__":
    main()
