#!/usr/bin/env python3
"""Runs hand-written programs and checks their globals and console at the exit.

Usage: run_programs.py SBC FILE [FILE ...]

A file holds one or more programs. A program starts with a line
"=== <name>" and has sections, each starting with a header line:

  --- arguments  one line: further options for sbc, separated by blanks
                 (e.g. "--extended"); default none
  --- tst.bas    the source
  --- stdin      the program's standard input: every line of the section
                 ends with LF (default: an empty input)
  --- stdin (escaped)
                 the same given with escapes: the section's line breaks are
                 dropped, and \\n \\r \\t \\\\ and \\xHH stand for those
                 characters (for CR LF line ends or a last line without one)
  --- console    the exact text the program writes on its console: every
                 line of the section stands for its text followed by CR LF
  --- console (escaped)
                 the same given with the escapes of stdin (escaped), for a
                 text that does not end with CR LF, holds a lone CR or LF,
                 or ends with empty lines
  --- status     the expected exit status (default 0)
  --- globals    the final value of every global variable and array, one a
                 line: "NAME AS TYPE = VALUE ..." with TYPE BYTE, INTEGER or
                 LONG, one value for a variable and every element in order
                 for an array (the first subscript changes slowest)

A program needs a tst.bas, and a globals or a console section (or both);
without a console section the console must stay empty, without a globals
section the globals are not checked. Trailing empty lines of a section are
ignored. Lines starting with "#" before the first program are comments.

Each source is compiled with "SBC --runnable" and the arguments in a fresh
folder, assembled and run on the x86 emulator (run_x86.py) with the
standard input given, which must reach the DOS exit with the status
expected; then the console text must be the one given, byte for byte, and,
with a globals section, every global of the program must be listed and
hold its value.
"""
import difflib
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
SECTIONS = ("arguments", "tst.bas", "stdin", "stdin (escaped)", "console", "console (escaped)", "status", "globals")


def parse_globals(path, start, lines):
    """name -> (unit, values) from the lines of a globals section."""
    result = {}
    for number, line in enumerate(lines, start):
        if not line.strip():
            continue
        name, as_, rest = line.partition(" AS ")
        type_name, eq, values = rest.partition(" = ")
        if not as_ or not eq or type_name not in UNITS:
            raise SystemExit(f"{path}:{number}: expected NAME AS TYPE = VALUE ...: {line!r}")
        result[name.strip()] = (UNITS[type_name], [int(v) for v in values.split()])
    return result


def finish(path, program):
    """Turns the sections' lines of a program into what check() uses."""
    s = program["sections"]
    where = f"{path}:{program['line']}: {program['name']}"
    for key in ("arguments", "stdin", "stdin (escaped)", "console", "console (escaped)", "status"):
        lines = s.get(key, [])
        while lines and lines[-1] == "":
            lines.pop()
    for kind in ("stdin", "console"):
        if kind in s and kind + " (escaped)" in s:
            raise SystemExit(f"{where}: both a {kind} and a {kind} (escaped) section")
    if not s.get("tst.bas") or not ("globals" in s or "console" in s or "console (escaped)" in s):
        raise SystemExit(f"{where}: needs a tst.bas and a globals or console section")
    for key in ("arguments", "status"):
        if len(s.get(key, [""])) != 1:
            raise SystemExit(f"{where}: the {key} section must be one line")
    try:
        program["status"] = int(s.get("status", ["0"])[0])
    except ValueError:
        raise SystemExit(f"{where}: the status is not a number: {s['status'][0]!r}") from None
    program["arguments"] = s.get("arguments", [""])[0].split()
    program["tst.bas"] = s["tst.bas"]
    if "stdin (escaped)" in s:
        program["stdin"] = run_cases.unescape("\n".join(s["stdin (escaped)"])).encode("latin-1")
    else:
        program["stdin"] = "".join(line + "\n" for line in s.get("stdin", [])).encode("latin-1")
    if "console (escaped)" in s:
        program["console"] = run_cases.unescape("\n".join(s["console (escaped)"])).encode("latin-1")
    else:
        program["console"] = "".join(line + "\r\n" for line in s.get("console", [])).encode("latin-1")
    program["globals"] = (parse_globals(path, program["globals_line"], s["globals"])
                          if "globals" in s else None)


def parse(path):
    programs = []
    program = section = None
    with open(path, encoding="latin-1", newline="\n") as f:
        for number, raw in enumerate(f, 1):
            line = raw[:-1] if raw.endswith("\n") else raw
            if line.startswith("=== "):
                program = {"name": line[4:].strip(), "sections": {}, "line": number}
                programs.append(program)
                section = None
            elif program is None:
                continue
            elif line.startswith("--- ") and line[4:].rstrip() in SECTIONS:
                section = line[4:].rstrip()
                if section in program["sections"]:
                    raise SystemExit(f"{path}:{number}: a second {section} section")
                program["sections"][section] = []
                if section == "globals":
                    program["globals_line"] = number + 1
            elif section is not None:
                program["sections"][section].append(line)
            elif line.strip():
                raise SystemExit(f"{path}:{number}: text outside a section: {line!r}")
    for program in programs:
        finish(path, program)
    return programs


def console_difference(expected, got):
    """The lines of a diff between two console texts, line ends shown."""
    def lines(text):
        return [repr(line)[1:-1] for line in text.decode("latin-1").splitlines(keepends=True)]
    return list(difflib.unified_diff(lines(expected), lines(got), "expected", "got", lineterm="", n=2))


def check(sbc, program):
    """The problems of one program, or an empty list."""
    work = tempfile.mkdtemp(prefix="sbc-program-")
    try:
        with open(os.path.join(work, "tst.bas"), "w", encoding="latin-1") as f:
            f.write("\n".join(program["tst.bas"]) + "\n")
        # No l on PATH: the compiler's hand-over to it finds nothing to run.
        proc = subprocess.run([sbc, "--runnable", *program["arguments"]], cwd=work, stdin=subprocess.DEVNULL,
                              capture_output=True, env={"PATH": "/nonexistent"}, timeout=60)
        if proc.returncode != 0:
            return [f"sbc stopped with status {proc.returncode}:\n"
                    + (proc.stdout + proc.stderr).decode("latin-1").strip()]
        with open(os.path.join(work, "tst.asm"), encoding="latin-1") as f:
            asm = f.read()
        try:
            result = run_x86.run(asm, stdin=program["stdin"])
        except run_x86.ExecutionError as e:
            problems = [f"the program did not run to its end: {e}"]
            if e.console:
                problems.append(f"it wrote {e.console!r}")
            return problems
        problems = []
        if result.exit_status != program["status"]:
            problems.append(f"exit status {result.exit_status}, expected {program['status']}")
        if result.console != program["console"]:
            problems.append("the console differs:\n" + "\n".join(console_difference(program["console"],
                                                                                       result.console)))
        expected = program["globals"]
        if expected is None:
            return problems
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
