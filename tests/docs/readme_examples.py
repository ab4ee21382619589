#!/usr/bin/env python3
"""The README's examples run as shown: each `$ ` line of a code block is run with bash in a
folder of its own, where ./build/fdpt is the program built, and what it writes (stdout and
stderr as a terminal shows them) is compared with the lines the README shows under it, up to
the next `$ ` line or the block's end. A shown line of `...` alone (indented or not) matches any lines, none included;
blanks at the ends of lines are not compared. The commands of one block share their folder, so
that a file one makes, the next may read.

Blocks that need what only a user has (their own BIOS files, a memory image of their machine, a
machine booted in an emulator) are not run, and are named as such; nor are those whose tools
are not installed.

usage: readme_examples.py README FDPT
Exit status 0 when every example run gave what is shown, 1 otherwise.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

# What a block may name that only a user has: their files, and a machine to boot.
USERS_OWN = [r"\bbios\.rom\b", r"\bflash\.bin\b", r"\bmem\.bin\b", r"\b1007\.BIO\b", r"(^|\s)bios/?(\s|$)",
             r"\bqemu-system", r"/dev/mem"]
# Tools a block may use beside the program, each only when installed.
TOOLS = ["qemu-img", "jq"]


def examples(readme):
    """Each code block with `$ ` lines: [(command, shown lines)], with the line it starts on."""
    blocks, block, start, indent = [], None, 0, ""
    for number, line in enumerate(readme.splitlines(), 1):
        fence = re.match(r"^(\s*)```", line)
        if fence:
            if block is None:
                block, start, indent = [], number, fence.group(1)
            else:
                if block:
                    blocks.append((start, block))
                block = None
            continue
        if block is None:
            continue
        text = line[len(indent):] if line.startswith(indent) else line.lstrip()
        if text.startswith("$ "):
            block.append((text[2:], []))
        elif block:
            block[-1][1].append(text)
    return blocks


def matches(shown, got):
    """Whether the lines `got` are the lines `shown`, each `...` standing for any lines."""
    shown = [line.rstrip() for line in shown]
    got = [line.rstrip() for line in got]
    # Lines of `got` matched so far, for each length of `shown` matched: the set of positions.
    reach = {0}
    for line in shown:
        if line.strip() == "...":
            reach = set(range(min(reach), len(got) + 1)) if reach else set()
        else:
            reach = {at + 1 for at in reach if at < len(got) and got[at] == line}
    return len(got) in reach


def main():
    readme, fdpt = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]).resolve()
    failed = ran = 0
    for start, block in examples(readme.read_text()):
        commands = "\n".join(command for command, _ in block)
        own = [pattern for pattern in USERS_OWN if re.search(pattern, commands)]
        missing = [tool for tool in TOOLS if re.search(rf"\b{tool}\b", commands) and not shutil.which(tool)]
        where = f"{readme.name}:{start}"
        if own:
            print(f"not run {where}: it needs what only a user has ({own[0]})")
            continue
        if missing:
            print(f"not run {where}: it needs {', '.join(missing)}")
            continue
        with tempfile.TemporaryDirectory(prefix="fdpt-readme-") as folder:
            os.mkdir(os.path.join(folder, "build"))
            os.symlink(fdpt, os.path.join(folder, "build", "fdpt"))
            for command, shown in block:
                ran += 1
                run = subprocess.run(["bash", "-c", command], cwd=folder, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
                got = run.stdout.decode("utf-8", "replace").splitlines()
                if matches(shown, got):
                    print(f"ok      {where}: $ {command}")
                else:
                    failed += 1
                    print(f"FAIL    {where}: $ {command}\n  shown:\n" + "".join(f"    {l}\n" for l in shown) +
                          "  got:\n" + "".join(f"    {l}\n" for l in got))
    print(f"{ran} examples run, {failed} failed")
    return 1 if failed or not ran else 0


if __name__ == "__main__":
    sys.exit(main())
