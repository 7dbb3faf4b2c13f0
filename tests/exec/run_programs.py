#!/usr/bin/env python3
"""Runs hand-written programs and checks their globals at the exit.

Usage: run_programs.py SBC FILE [FILE ...]

A file holds one or more programs. A program starts with a line
"=== <name>" and has two sections, each starting with a header line:

  --- tst.bas    the source
  --- globals    the final value of every global variable and array, one a
                 line: "NAME AS TYPE = VALUE ..." with TYPE BYTE, INTEGER or
                 LONG, one value for a variable and every element in order
                 for an array (the first subscript changes slowest)

Lines starting with "#" before the first program are comments. Each source
is compiled with "SBC --runnable" in a fresh folder, assembled and run on
the x86 emulator (run_x86.py), which must reach the DOS exit with status 0;
then every global of the program must be listed and hold its value.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import run_cases  # noqa: E402
import run_x86  # noqa: E402

UNITS = {"BYTE": 1, "INTEGER": 2, "LONG": 4}


def parse(path):
    programs = []
    program = section = None
    with open(path, encoding="latin-1") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if line.startswith("=== "):
                program = {"name": line[4:].strip(), "tst.bas": [], "globals": {}, "line": number}
                programs.append(program)
                section = None
            elif program is None:
                continue
            elif line in ("--- tst.bas", "--- globals"):
                section = line[4:]
            elif section == "tst.bas":
                program["tst.bas"].append(line)
            elif section == "globals" and line.strip():
                name, as_, rest = line.partition(" AS ")
                type_name, eq, values = rest.partition(" = ")
                if not as_ or not eq or type_name not in UNITS:
                    raise SystemExit(f"{path}:{number}: expected NAME AS TYPE = VALUE ...: {line!r}")
                program["globals"][name.strip()] = (UNITS[type_name], [int(v) for v in values.split()])
            elif line.strip():
                raise SystemExit(f"{path}:{number}: text outside a section: {line!r}")
    for program in programs:
        if not program["tst.bas"] or not program["globals"]:
            raise SystemExit(f"{path}:{program['line']}: {program['name']}: needs a tst.bas and a globals section")
    return programs


def check(sbc, program):
    """The problems of one program, or an empty list."""
    work = tempfile.mkdtemp(prefix="sbc-program-")
    try:
        with open(os.path.join(work, "tst.bas"), "w", encoding="latin-1") as f:
            f.write("\n".join(program["tst.bas"]) + "\n")
        # No l on PATH: the compiler's hand-over to it finds nothing to run.
        proc = subprocess.run([sbc, "--runnable"], cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                              env={"PATH": "/nonexistent"}, timeout=60)
        if proc.returncode != 0:
            return [f"sbc stopped with status {proc.returncode}:\n" + proc.stdout.decode("latin-1").strip()]
        with open(os.path.join(work, "tst.asm"), encoding="latin-1") as f:
            asm = f.read()
        try:
            result = run_x86.run(asm)
        except run_x86.ExecutionError as e:
            return [f"the program did not run to its end: {e}"]
        problems = []
        if result.exit_status != 0:
            problems.append(f"exit status {result.exit_status}")
        expected = program["globals"]
        for name in result.globals:
            if name not in expected:
                problems.append(f"global {name} is not listed")
        for name, (unit, values) in expected.items():
            if name not in result.globals:
                problems.append(f"no global {name} in the program")
                continue
            got = result.value(name, unit)
            if got != values:
                problems.append(f"{name} is {' '.join(map(str, got))}, expected {' '.join(map(str, values))}")
        return problems
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    sbc = os.path.abspath(sys.argv[1])
    total = failed = 0
    for path in sys.argv[2:]:
        for program in parse(path):
            total += 1
            problems = check(sbc, program)
            if problems:
                failed += 1
                run_cases.report_failure(path, program["name"], problems)
    print(f"{total - failed} of {total} programs ran as expected")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
