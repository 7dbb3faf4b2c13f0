#!/usr/bin/env python3
"""Writes the source program of every whole-program case as one seed file.

Usage: make_seeds.py OUTPUT_FOLDER CASEFILE [CASEFILE ...]

The folder is emptied first; each seed is named after its case file and its
number there.  The case files are read by the case runner's own parser, so a
seed is byte for byte the tst.bas its case compiles.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import run_cases  # noqa: E402


def source_of(case):
    s = case["sections"]
    if "tst.bas" in s:
        return "".join(line + "\n" for line in s["tst.bas"]).encode("latin-1")
    if "tst.bas (escaped)" in s:
        return run_cases.unescape("\n".join(s["tst.bas (escaped)"])).encode("latin-1")
    return None


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    count = 0
    for path in sys.argv[2:]:
        stem = os.path.splitext(os.path.basename(path))[0]
        for number, case in enumerate(run_cases.parse(path), 1):
            data = source_of(case)
            if data is None:
                continue
            with open(os.path.join(folder, f"{stem}-{number:03d}.bas"), "wb") as f:
                f.write(data)
            count += 1
    print(f"{count} seeds in {folder}")


if __name__ == "__main__":
    main()
