#!/usr/bin/env python3
"""The include check on a tree of its own: a stray include into another
unit's insides and a source no unit declares are refused, while an
interface header, a named friend's include and a unit's own headers pass.
CTest runs it as `include_boundaries_refuses`."""
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
check = os.path.join(os.path.dirname(os.path.dirname(here)), "check-includes")


def run(declarations):
    return subprocess.run([sys.executable, check, "--root", os.path.join(here, "tree"),
                           "--declarations", declarations], capture_output=True, text=True)


def main():
    faults = []
    result = run(os.path.join(here, "libraries.tsv"))
    expected = ["beta/beta.cpp: includes alpha/inner.h, internal to alpha",
                "delta/loose.cpp: no unit declares it"]
    if result.returncode != 1 or result.stdout.splitlines() != expected:
        faults.append(f"fixture: exit {result.returncode}, output:\n{result.stdout}{result.stderr}")
    # A wildcard friend is refused when the declarations are read.
    wild = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"wildcard-{os.getpid()}.tsv")
    with open(os.path.join(here, "libraries.tsv"), encoding="utf-8") as f:
        text = f.read().replace("alpha/inner.h:gamma/", "alpha/*:gamma/")
    with open(wild, "w", encoding="utf-8") as f:
        f.write(text)
    try:
        result = run(wild)
    finally:
        os.remove(wild)
    if result.returncode != 2 or "must name a header" not in result.stderr:
        faults.append(f"wildcard friend: exit {result.returncode}, output:\n{result.stdout}{result.stderr}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
