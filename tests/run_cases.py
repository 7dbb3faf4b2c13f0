#!/usr/bin/env python3
"""Whole-program test runner for sbc.

Usage: run_cases.py SBC CASEFILE [CASEFILE ...]

A case file holds one or more cases.  A case starts with a line
"=== <name>" and consists of sections, each starting with a header line:

  --- tst.bas            the source file, written with LF line ends
  --- tst.bas (escaped)  the source file given with escapes: physical line
                         breaks of the section are dropped, and \\n \\r \\t
                         \\\\ and \\xHH stand for those characters
  --- tst.bas (folder)   "tst.bas" is made a folder (a source that opens but
                         cannot be read); the section has no lines
  --- tst.asm            the exact expected output file, one line per line
                         (the compiler must end every line with CR LF)
  --- tst.asm (absent)   no output file may exist after the run (a run that
                         ends before it could create one); no lines
  --- tst.asm (unchecked)
                         the output file is not compared; the section's
                         lines must say why, and may not be empty
  --- console            the exact expected console output
  --- console (escaped)  the same, given with the escapes of tst.bas
                         (escaped), for a console whose last lines are empty
  --- stderr             the exact expected standard error output, where
                         --diagnostics=gnu writes its messages
  --- status             the expected exit status (default 0)
  --- arguments          one line: the arguments sbc is given, separated by
                         blanks (default none)

Lines starting with "#" before the first case are comments.  Trailing empty
lines of a section are ignored.  Without a tst.bas section no source file is
written; without a console section the console must stay empty, and
without a stderr section standard error must.

A case needs exactly one of the three tst.asm sections when its expected
status is not 0: a failing run leaves the file as written up to the error
(head and statements before it, no tail), and that partial file is compared
exactly like a complete one.  A failing case without one, or any case with
more than one, is an error of the case file: the runner stops at once.  A
case with status 0 may leave out the tst.asm section; its output file is then
not compared.

A script that builds its cases itself (tests/limits/run_limits.py) hands
run_case a case whose "source" key holds the bytes of tst.bas.

Each case runs in a fresh scratch folder with standard input from /dev/null
and a stand-in "l" first on PATH.  The stand-in records its arguments; it
must have run with the single argument "tst.asm" exactly when the expected
status is 0.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

STAND_IN_L = """#!/bin/sh
printf '%s\\n' "$@" > l.ran
"""


def unescape(text):
    text = text.replace("\n", "")
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "n":
                out.append("\n"); i += 2; continue
            if n == "r":
                out.append("\r"); i += 2; continue
            if n == "t":
                out.append("\t"); i += 2; continue
            if n == "\\":
                out.append("\\"); i += 2; continue
            if n == "x":
                out.append(chr(int(text[i + 2:i + 4], 16))); i += 4; continue
        out.append(c)
        i += 1
    return "".join(out)


def parse(path):
    cases = []
    case = None
    section = None
    with open(path, encoding="latin-1", newline="\n") as f:
        for raw in f:
            line = raw[:-1] if raw.endswith("\n") else raw
            if line.startswith("=== "):
                case = {"name": line[4:].strip(), "sections": {}}
                cases.append(case)
                section = None
                continue
            if case is None:
                continue
            m = re.match(r"^--- (tst\.bas \(escaped\)|tst\.bas \(folder\)|tst\.bas"
                         r"|tst\.asm \(absent\)|tst\.asm \(unchecked\)|tst\.asm|console \(escaped\)|console|stderr|status"
                         r"|arguments)\s*$", line)
            if m:
                section = m.group(1)
                case["sections"][section] = []
                continue
            if section is None:
                if line.strip():
                    raise SystemExit(f"{path}: case {case['name']}: text outside a section: {line!r}")
                continue
            case["sections"][section].append(line)
    for case in cases:
        for key, lines in case["sections"].items():
            while lines and lines[-1] == "":
                lines.pop()
        check_output_sections(path, case)
    return cases


def expected_status(case):
    lines = case["sections"].get("status")
    return int(lines[0]) if lines else 0


def check_output_sections(path, case):
    """A failing case must say what becomes of tst.asm; a runner error otherwise."""
    s = case["sections"]
    where = f"{path}: case {case['name']}"
    kinds = [k for k in ("tst.asm", "tst.asm (absent)", "tst.asm (unchecked)") if k in s]
    if len(kinds) > 1:
        raise SystemExit(f"{where}: more than one tst.asm section: {', '.join(kinds)}")
    if expected_status(case) != 0 and not kinds:
        raise SystemExit(f"{where}: a failing case needs a tst.asm section (the partial file), "
                         "or tst.asm (absent), or tst.asm (unchecked) with a reason")
    if "console" in s and "console (escaped)" in s:
        raise SystemExit(f"{where}: both a console and a console (escaped) section")
    if s.get("tst.asm (absent)"):
        raise SystemExit(f"{where}: the tst.asm (absent) section must have no lines")
    if "tst.asm (unchecked)" in s and not any(l.strip() for l in s["tst.asm (unchecked)"]):
        raise SystemExit(f"{where}: the tst.asm (unchecked) section must give its reason")


def run_case(sbc, case, bin_dir):
    s = case["sections"]
    work = tempfile.mkdtemp(prefix="sbc-case-")
    try:
        if "source" in case:
            # Bytes given by a script that builds its cases (no case file).
            with open(os.path.join(work, "tst.bas"), "wb") as f:
                f.write(case["source"])
        elif "tst.bas" in s:
            data = "".join(l + "\n" for l in s["tst.bas"])
            with open(os.path.join(work, "tst.bas"), "wb") as f:
                f.write(data.encode("latin-1"))
        elif "tst.bas (folder)" in s:
            os.mkdir(os.path.join(work, "tst.bas"))
        elif "tst.bas (escaped)" in s:
            data = unescape("\n".join(s["tst.bas (escaped)"]))
            with open(os.path.join(work, "tst.bas"), "wb") as f:
                f.write(data.encode("latin-1"))
        env = dict(os.environ)
        env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
        with open(os.devnull, "rb") as devnull:
            arguments = " ".join(s.get("arguments", [])).split()
            proc = subprocess.run([sbc, *arguments], cwd=work, stdin=devnull, capture_output=True, env=env, timeout=60)
        problems = []
        want_status = expected_status(case)
        if proc.returncode != want_status:
            problems.append(f"exit status {proc.returncode}, expected {want_status}")
        console = proc.stdout.decode("latin-1")
        if "console (escaped)" in s:
            want_console = unescape("\n".join(s["console (escaped)"]))
        else:
            want_console = "".join(l + "\n" for l in s.get("console", []))
        if console != want_console:
            problems.append(diff("console", want_console.split("\n"), console.split("\n")))
        errors = proc.stderr.decode("latin-1")
        want_errors = "".join(l + "\n" for l in s.get("stderr", []))
        if errors != want_errors:
            problems.append(diff("stderr", want_errors.split("\n"), errors.split("\n")))
        path = os.path.join(work, "tst.asm")
        if "tst.asm (absent)" in s:
            if os.path.lexists(path):
                problems.append("tst.asm was written, expected none")
        elif "tst.asm" in s:
            if not os.path.exists(path):
                problems.append("tst.asm was not written")
            else:
                with open(path, "rb") as f:
                    data = f.read().decode("latin-1")
                if data and not data.endswith("\r\n"):
                    problems.append("tst.asm does not end with CR LF")
                body = data[:-2] if data.endswith("\r\n") else data
                lines = body.split("\r\n") if data else []
                if any("\n" in l or "\r" in l for l in lines):
                    problems.append("tst.asm has a line end other than CR LF")
                if lines != s["tst.asm"]:
                    problems.append(diff("tst.asm", s["tst.asm"], lines))
        ran = os.path.join(work, "l.ran")
        if want_status == 0:
            if not os.path.exists(ran):
                problems.append("the command l was not run")
            else:
                with open(ran) as f:
                    args = f.read()
                if args != "tst.asm\n":
                    problems.append(f"the command l got the arguments {args!r}")
        elif os.path.exists(ran):
            problems.append("the command l was run after a failure")
        return problems
    finally:
        shutil.rmtree(work, ignore_errors=True)


def diff(what, want, got):
    import difflib
    lines = difflib.unified_diff(want, got, "expected " + what, "actual " + what, lineterm="")
    return "\n".join(repr(l) if l[:1] in " +-" and not l.startswith(("---", "+++")) else l for l in lines)


def report_failure(path, name, problems):
    """Prints one failed case or program of the file at `path` and its problems."""
    print(f"FAIL {os.path.basename(path)}: {name}")
    for p in problems:
        print("  " + p.replace("\n", "\n  "))


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    sbc = os.path.abspath(sys.argv[1])
    bin_dir = tempfile.mkdtemp(prefix="sbc-bin-")
    try:
        with open(os.path.join(bin_dir, "l"), "w") as f:
            f.write(STAND_IN_L)
        os.chmod(os.path.join(bin_dir, "l"), 0o755)
        failed = 0
        total = 0
        for path in sys.argv[2:]:
            for case in parse(path):
                total += 1
                problems = run_case(sbc, case, bin_dir)
                if problems:
                    failed += 1
                    report_failure(path, case["name"], problems)
        print(f"{total - failed} of {total} cases passed")
        sys.exit(1 if failed else 0)
    finally:
        shutil.rmtree(bin_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
