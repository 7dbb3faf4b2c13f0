#!/usr/bin/env python3
"""Checks that two builds of sbc give byte-identical results on many programs.

Usage: compare.py REFERENCE_SBC NEW_SBC [--programs N] [--seed S] [--jobs J] [--keep DIR]

Run it before landing a change meant to make the compiler faster: the
REFERENCE build (say, of the last commit) and the NEW build compile the same
N programs (2000 by default) in the same modes, and every result must be the
same: exit status, standard output, standard error, which files the run
left in its folder and each file's bytes (tst.asm, and tst.exe under --exe).

The programs, all drawn from --seed (the same seed gives the same programs):
  - the sources of tests/cases/*.case and tests/exec/programs/*.prog, one in
    every three programs until all have been compiled, each also in the
    arguments its test gives;
  - programs of bench/genprog.py, from 20 to 3000 statements (mostly few)
    with all, none, one or two of its features;
  - random programs of tests/semantic/run_semantic.py, classic, and with
    the PRINT lines of its extended form;
  - mutants of all of these, with a line deleted or two swapped, a word
    deleted, doubled or inserted, the text cut short or a number made huge,
    so that error messages and the partial output before them are compared
    too.

The modes: no options, --runnable, --diagnostics=gnu, --exe and "-c -o -"
(the text on standard output), and --extended alone, with
--diagnostics=gnu and with --exe for programs of the extended dialect
(which also run without options, for the classic dialect's errors);
programs that use neither PRINT nor INPUT run under --extended too.

Each program runs in each mode in a fresh folder holding tst.bas, with
standard input from /dev/null and PATH=/nonexistent (so that the command l
the compiler starts after a success is not found). At the first difference
the program's path (the folder keeping it and both outputs: under --keep DIR
or a new folder in /tmp), the mode and a short diff are printed and the exit
status is 1. Otherwise a summary line ends the run with status 0.
"""
import argparse
import concurrent.futures
import difflib
import functools
import importlib.util
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the test scripts loaded below leave no caches in the tree

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GENPROG = os.path.join(ROOT, "bench", "genprog.py")
FEATURES = ["all", "none", "if", "do", "for", "select", "proc", "array"]
# Modes of every program; the extended ones are added for programs that can
# be compiled in the extended dialect.
CLASSIC_MODES = [[], ["--runnable"], ["--diagnostics=gnu"], ["--exe"], ["-c", "-o", "-"]]
EXTENDED_MODES = [["--extended"], ["--extended", "--diagnostics=gnu"], ["--extended", "--exe"]]
# Words and signs a mutant may receive, and the numbers that replace one of its numbers.
INSERTS = ["IF", "THEN", "ELSE", "ELSEIF", "END", "DO", "LOOP", "WHILE", "UNTIL", "FOR", "TO", "STEP",
           "NEXT", "SELECT", "CASE", "IS", "STAY", "SUB", "FUNCTION", "RETURN", "EXIT", "DIM", "AS",
           "CONST", "INTEGER", "BYTE", "LONG", "PRINT", "INPUT", "AND", "OR", "XOR", "NOT", "MOD",
           "+", "-", "*", "/", "=", "<", ">", "<=", "<>", "(", ")", ",", ";", ":", '"', "_"]
HUGE = ["128", "255", "256", "32767", "32768", "65535", "65536", "2147483647", "2147483648",
        "4294967296", "99999999999999999999999"]
TOKEN = re.compile(r'"[^"\r\n]*"?|[A-Za-z_][A-Za-z0-9_]*|\d+|<>|<=|>=|\S')


def load(name, path):
    """A module of the repository's scripts, imported from its file."""
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


@functools.lru_cache(maxsize=None)
def semantic():
    """The random program generator of the semantic tests (loaded once per process)."""
    return load("run_semantic", os.path.join(ROOT, "tests", "semantic", "run_semantic.py"))


@functools.lru_cache(maxsize=None)
def test_sources():
    """(description, source bytes, arguments) of every test case and test program."""
    cases = load("run_cases", os.path.join(ROOT, "tests", "run_cases.py"))
    programs = load("run_programs", os.path.join(ROOT, "tests", "exec", "run_programs.py"))
    found = []
    for path in sorted(os.listdir(os.path.join(ROOT, "tests", "cases"))):
        if path.endswith(".case"):
            for case in cases.parse(os.path.join(ROOT, "tests", "cases", path)):
                s = case["sections"]
                if "tst.bas" in s:
                    text = "".join(line + "\n" for line in s["tst.bas"])
                elif "tst.bas (escaped)" in s:
                    text = cases.unescape("\n".join(s["tst.bas (escaped)"]))
                else:
                    continue  # a case without a readable source
                found.append((f"tests/cases/{path}: {case['name']}", text.encode("latin-1"),
                              " ".join(s.get("arguments", [])).split()))
    folder = os.path.join(ROOT, "tests", "exec", "programs")
    for path in sorted(os.listdir(folder)):
        if path.endswith(".prog"):
            for program in programs.parse(os.path.join(folder, path)):
                text = "\n".join(program["tst.bas"]) + "\n"
                found.append((f"tests/exec/programs/{path}: {program['name']}", text.encode("latin-1"),
                              ["--runnable", *program["arguments"]]))
    return found


def genprog_source(rng, most):
    """(description, source) of a bench/genprog.py program of at most `most` statements."""
    statements = int(20 * (most / 20) ** (rng.random() ** 2))  # mostly small
    features = rng.choice(FEATURES[2:]) + "," + rng.choice(FEATURES[2:]) if rng.random() < 0.3 \
        else rng.choice(FEATURES)
    seed = rng.randrange(1 << 30)
    arguments = ["--statements", str(statements), "--features", features, "--seed", str(seed)]
    with tempfile.TemporaryDirectory(prefix="sbc-compare-gen-") as folder:
        subprocess.run([sys.executable, GENPROG, *arguments, folder], check=True)
        with open(os.path.join(folder, "tst.bas"), "rb") as f:
            return "genprog.py " + " ".join(arguments), f.read()


def semantic_source(rng, extended):
    """(description, source) of a semantic test program, with its PRINT lines when extended."""
    rs = semantic()
    seed = rng.randrange(1 << 30)
    focus = set(rng.sample(rs.FEATURES, rng.randint(0, 4)))
    program = rs.make_program(random.Random(seed), focus)
    text = program.source() + (rs.print_lines(program) if extended else "")
    return f"run_semantic.py make_program(Random({seed}), {len(focus)} focus){' extended' if extended else ''}", \
        text.encode("latin-1")


def mutate(rng, text):
    """`text` with one random change meant to make an error, and what the change was."""
    lines = text.splitlines(keepends=True) or [""]
    tokens = list(TOKEN.finditer(text))
    kind = rng.choice(["delete line", "swap lines", "truncate", "cut", "delete token",
                       "duplicate token", "insert", "huge number"])
    k = rng.randrange(len(lines))
    if kind == "delete line":
        return "".join(lines[:k] + lines[k + 1:]), f"deleted line {k + 1}"
    if kind == "swap lines":
        j = rng.randrange(len(lines))
        lines[k], lines[j] = lines[j], lines[k]
        return "".join(lines), f"swapped lines {k + 1} and {j + 1}"
    if kind == "truncate":
        return "".join(lines[:k]), f"truncated before line {k + 1}"
    if kind == "cut":
        at = rng.randrange(len(text) + 1)
        return text[:at], f"cut at character {at}"
    numbers = [t for t in tokens if t.group().isdigit()]
    if kind == "huge number" and numbers:  # (a text without numbers receives a word instead)
        t = rng.choice(numbers)
        new = rng.choice(HUGE)
        return text[:t.start()] + new + text[t.end():], f"number {t.group()} at {t.start()} made {new}"
    if not tokens:
        return text + rng.choice(INSERTS), "appended a word"
    t = rng.choice(tokens)
    if kind == "delete token":
        return text[:t.start()] + text[t.end():], f"deleted {t.group()!r} at {t.start()}"
    if kind == "duplicate token":
        return text[:t.end()] + " " + t.group() + text[t.end():], f"doubled {t.group()!r} at {t.start()}"
    word = rng.choice(INSERTS)
    return text[:t.start()] + word + " " + text[t.start():], f"inserted {word!r} at {t.start()}"


def may_extend(source):
    """Whether a classic program can be compiled in the extended dialect as well."""
    return not re.search(rb"\b(PRINT|INPUT)\b", source, re.IGNORECASE)


def mutant_source(rng, cases):
    """(description, source, extended) of a small program of any kind with one to three mutations."""
    base = rng.choice(["genprog", "semantic", "extended", "case"])
    extended = base == "extended"
    if base == "genprog":
        what, source = genprog_source(rng, 300)
    elif base == "case":
        what, source, arguments = rng.choice(cases)
        extended = "--extended" in arguments
    else:
        what, source = semantic_source(rng, extended)
    text = source.decode("latin-1")
    changes = []
    for _ in range(rng.choice([1, 1, 1, 2, 3])):
        text, change = mutate(rng, text)
        changes.append(change)
    return f"{what}, {'; '.join(changes)}", text.encode("latin-1"), extended


def make_program(seed, index):
    """(description, source, modes) of program number `index`, the same for the same seed.

    Every third program is the next test source as long as some are left."""
    rng = random.Random(f"{seed}:{index}")
    cases = test_sources()
    modes, extended = [], False
    if index % 3 == 0 and index // 3 < len(cases):
        what, source, arguments = cases[index // 3]
        modes, extended = [arguments], "--extended" in arguments
    else:
        kind = rng.choice(["genprog", "semantic", "extended", "mutant", "mutant"])
        if kind == "genprog":
            what, source = genprog_source(rng, 3000)
        elif kind == "mutant":
            what, source, extended = mutant_source(rng, cases)
        else:
            extended = kind == "extended"
            what, source = semantic_source(rng, extended)
    if extended:
        modes += EXTENDED_MODES + [[]]  # the classic dialect's errors for PRINT and INPUT too
    else:
        modes += CLASSIC_MODES + (EXTENDED_MODES[:1] if may_extend(source) else [])
    unique = []
    for mode in modes:
        if mode not in unique:
            unique.append(mode)
    return what, source, unique


def run_sbc(sbc, source, mode, folder):
    """Compiles `source` in a fresh `folder`: (status, stdout, stderr, {file name: bytes})."""
    os.makedirs(folder)
    with open(os.path.join(folder, "tst.bas"), "wb") as f:
        f.write(source)
    try:
        proc = subprocess.run([sbc, *mode], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                              env={"PATH": "/nonexistent"}, timeout=60)
        status, out, err = proc.returncode, proc.stdout, proc.stderr
    except subprocess.TimeoutExpired as e:
        status, out, err = "timeout", e.stdout or b"", e.stderr or b""
    files = {}
    for name in sorted(os.listdir(folder)):
        if name != "tst.bas":
            with open(os.path.join(folder, name), "rb") as f:
                files[name] = f.read()
    return status, out, err, files


def lines_of(name, data):
    """Lines to diff for an output: hex for an executable, text with its line ends shown otherwise."""
    if name.endswith(".exe"):
        return [f"{i:06x} {data[i:i + 16].hex(' ')}" for i in range(0, len(data), 16)]
    return [repr(line)[1:-1] for line in data.decode("latin-1").splitlines(keepends=True)]


def first_difference(ref, new):
    """A short report of the first item in which two runs differ, or None."""
    (rs, ro, re_, rf), (ns, no, ne, nf) = ref, new
    if rs != ns:
        return f"exit status {rs} (reference) vs {ns} (new)"
    if rf.keys() != nf.keys():
        return f"files left: {sorted(rf)} (reference) vs {sorted(nf)} (new)"
    items = [("stdout", ro, no), ("stderr", re_, ne)] + [(n, rf[n], nf[n]) for n in rf]
    for name, a, b in items:
        if a != b:
            diff = difflib.unified_diff(lines_of(name, a), lines_of(name, b),
                                        f"reference {name}", f"new {name}", lineterm="")
            return f"{name} differs:\n" + "\n".join(list(diff)[:20])
    return None


def check_program(reference, new, seed, root, index):
    """Compiles program `index` by both compilers in each of its modes, in a
    folder of its own under `root`.

    Returns (index, description, exit statuses of the reference's runs, failure)
    where failure is None or (the mode's number, the mode, the report)."""
    what, source, modes = make_program(seed, index)
    scratch = os.path.join(root, f"program-{index}")
    statuses = []
    for number, mode in enumerate(modes):
        ref = run_sbc(reference, source, mode, os.path.join(scratch, f"{number}", "reference"))
        got = run_sbc(new, source, mode, os.path.join(scratch, f"{number}", "new"))
        statuses.append(ref[0])
        report = first_difference(ref, got)
        if report:
            with open(os.path.join(scratch, "tst.bas"), "wb") as f:
                f.write(source)
            with open(os.path.join(scratch, "README"), "w") as f:
                f.write(f"program {index} of seed {seed}: {what}\nmode {number}: {' '.join(mode)}\n")
            return index, what, statuses, (number, mode, report)
        shutil.rmtree(os.path.join(scratch, f"{number}"))
    os.rmdir(scratch)
    return index, what, statuses, None


def report_failure(root, index, what, failure, keep):
    """Moves the program and outputs of a difference out of `root` (into
    `keep`, or a new folder in /tmp) and prints where they are and the difference."""
    number, mode, report = failure
    target = os.path.join(keep or tempfile.mkdtemp(prefix="sbc-compare-difference-"), f"program-{index}")
    shutil.rmtree(target, ignore_errors=True)
    shutil.move(os.path.join(root, f"program-{index}"), target)
    print(f"DIFFERENCE in program {index} ({what})")
    print(f"  program: {os.path.join(target, 'tst.bas')}")
    print(f"  outputs: {target}/{number}/reference and {target}/{number}/new")
    print(f"  mode: {' '.join(mode) or '(no arguments)'}")
    print("  " + report.replace("\n", "\n  "))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("reference")
    parser.add_argument("new")
    parser.add_argument("--programs", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--keep", help="folder that receives the program and outputs of a difference")
    args = parser.parse_args()
    reference, new = os.path.abspath(args.reference), os.path.abspath(args.new)
    for sbc in (reference, new):
        if not os.access(sbc, os.X_OK):
            parser.error(f"{sbc} is not an executable")
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    start = time.time()
    runs = errors = crashes = 0
    root = tempfile.mkdtemp(prefix="sbc-compare-")
    work = functools.partial(check_program, reference, new, args.seed, root)
    try:
        with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
            # results come in the programs' order, so the difference reported is the first one
            results = pool.map(work, range(args.programs), chunksize=4)
            for done, (index, what, statuses, failure) in enumerate(results, 1):
                runs += len(statuses)
                errors += sum(1 for s in statuses if s != 0)
                crashes += sum(1 for s in statuses if s not in (0, 1, 2))  # a signal or a timeout
                if failure:
                    pool.shutdown(cancel_futures=True)
                    report_failure(root, index, what, failure, args.keep)
                    return 1
                if done % 250 == 0:
                    print(f"{done} programs, {runs} runs each, identical so far ({time.time() - start:.0f} s)",
                          flush=True)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print(f"identical: {args.programs} programs, {runs} runs per compiler, {errors} ended in an error, "
          f"{runs - errors} succeeded" + (f", {crashes} crashed or timed out" if crashes else "")
          + f" ({time.time() - start:.0f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
