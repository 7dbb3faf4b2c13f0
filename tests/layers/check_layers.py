#!/usr/bin/env python3
"""Checks that each folder of src/ includes only the folders below it.

Usage: check_layers.py SOURCE_ROOT

FOLDERS lists the folders of src/ from the bottom up.  Every
#include "FOLDER/FILE" of a file in src/ must name a file of its own folder
or of a folder below it; an include that names no folder of FOLDERS is an
error too, and so is a folder of src/ that FOLDERS does not place.

expressions/ and codegen/ are one layer in two folders: codegen/ stands
above expressions/ and includes it freely, and expressions/ includes from
codegen/ only the headers of ALLOWED_UPWARD, each with its reason.

The Layout table of README.md must list the same folders in the same order.
Before src/ is checked, the checker is tried on a few made-up files, so that
a checker that no longer finds an upward include fails too.
"""
import os
import re
import sys

# From the bottom up.
FOLDERS = [
    "support",      # text and number helpers
    "error",        # the diagnostics and the source position they show
    "encoder",      # the assembler of sbc --exe: assembly text into a DOS executable
    "output",       # the output writer, labels and the runnable switch
    "symtest",      # the symbol table
    "symbols",      # the vocabulary and the entity tables
    "lexer",        # the reader, the tokenizer and the token cursor
    "expressions",  # the equation records, parser and compiler; operands and registers
    "codegen",      # the operation dispatch and the generators (one layer with expressions/)
    "statements",   # the statement loop and the statements
    "driver",       # the entry and the run
]

# The only includes that run up the order: (including folder, included file).
ALLOWED_UPWARD = {
    ("expressions", "codegen/dispatch.h"):
        "the designed recursion of the expression compiler: the reduction "
        "(expressions/equation_compiler.cpp) hands each operator to the "
        "operation dispatch, which has the operator's parenthesised operands "
        "reduced first (solveSubEquation) and then calls its generator",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]*)"')


def includes(text):
    """(line number, included name) of every quoted include of a file's text."""
    for number, line in enumerate(text.splitlines(), 1):
        m = INCLUDE.match(line)
        if m:
            yield number, m.group(1)


def problem(folder, target):
    """Why `folder` may not include `target`, or None when it may."""
    if "/" not in target:
        return "names no folder of src/"
    target_folder = target.split("/", 1)[0]
    if target_folder not in FOLDERS:
        return f"{target_folder}/ is not a folder of the layer order"
    if FOLDERS.index(target_folder) <= FOLDERS.index(folder):
        return None
    if (folder, target) in ALLOWED_UPWARD:
        return None
    return f"{target_folder}/ is above {folder}/"


def violations(files):
    """The upward includes of `files`, a dict from a path below src/
    ("lexer/reader.cpp") to the file's text, as report lines."""
    found = []
    for path, text in sorted(files.items()):
        folder = path.split("/", 1)[0]
        for number, target in includes(text):
            why = problem(folder, target)
            if why:
                found.append(f"src/{path}:{number}: includes \"{target}\": {why}")
    return found


# Made-up files: (files, how many violations the checker must find).
SELF_CHECKS = [
    ({"symbols/a.cpp": '#include "symbols/a.h"\n#include "lexer/reader.h"\n'}, 1),
    ({"error/a.cpp": '  #  include "output/output.h"\n'}, 1),
    ({"lexer/a.cpp": '#include "symbols/vocabulary.h"\n#include "support/text.h"\n'}, 0),
    ({"expressions/a.cpp": '#include "codegen/dispatch.h"\n'}, 0),
    ({"expressions/a.cpp": '#include "codegen/generators.h"\n'}, 1),
    ({"statements/a.cpp": '#include "codegen/dispatch.h"\n#include "driver/compiler.h"\n'}, 1),
    ({"codegen/a.cpp": '#include "expressions/operands.h"\n'}, 0),
    ({"driver/a.cpp": '#include "a.h"\n#include "nowhere/a.h"\n#include <vector>\n'}, 2),
]


def self_check():
    failures = []
    for files, expected in SELF_CHECKS:
        got = violations(files)
        if len(got) != expected:
            failures.append(f"self-check {files}: expected {expected} violations, found {got}")
    return failures


def source_files(src):
    """Every file below src/, by its path below src/, with its text."""
    files = {}
    for root, _, names in os.walk(src):
        for name in names:
            path = os.path.join(root, name)
            with open(path, encoding="utf-8") as f:
                files[os.path.relpath(path, src).replace(os.sep, "/")] = f.read()
    return files


def readme_folders(readme):
    """The folders of src/ in the README's Layout table, in its order."""
    folders = []
    in_layout = False
    with open(readme, encoding="utf-8") as f:
        for line in f:
            if line.startswith("## "):
                in_layout = line.strip() == "## Layout"
            m = re.match(r"\| `src/([a-z_]+)/` \|", line)
            if in_layout and m:
                folders.append(m.group(1))
    return folders


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    src = os.path.join(root, "src")
    failures = self_check()
    present = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    if present != sorted(FOLDERS):
        failures.append(f"the folders of src/ {present} are not the layer order's {sorted(FOLDERS)}")
    failures += violations(source_files(src))
    documented = readme_folders(os.path.join(root, "README.md"))
    if documented != FOLDERS:
        failures.append(f"README.md's Layout table lists {documented}, the layer order is {FOLDERS}")
    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)
    print(f"layers: {len(FOLDERS)} folders, every include looks down")


if __name__ == "__main__":
    main()
