#!/usr/bin/env python3
"""Checks that what the compiler writes assembles.

Usage: assemble_cases.py SBC CASEFILE [CASEFILE ...]

Every case of the whole-program cases (tests/run_cases.py) whose run is to
succeed is compiled again, as the case says and with --runnable added, and
both outputs must translate into NASM syntax and assemble without an error
or a warning (a number that does not fit its instruction is an error).
Nothing is run: the bare text is not meant to run as it stands.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
import run_cases  # noqa: E402
import run_x86  # noqa: E402


def source_of(case):
    s = case["sections"]
    if "tst.bas" in s:
        return "".join(l + "\n" for l in s["tst.bas"])
    if "tst.bas (escaped)" in s:
        return run_cases.unescape("\n".join(s["tst.bas (escaped)"]))
    return None


def compile_text(sbc, work, arguments):
    """The output of one compilation, or None when it failed."""
    proc = subprocess.run([sbc, *arguments], cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                          env={"PATH": "/nonexistent"}, timeout=60)
    if proc.returncode != 0:
        return None
    with open(os.path.join(work, "tst.asm"), encoding="latin-1") as f:
        return f.read()


def check(sbc, case):
    source = source_of(case)
    if source is None or run_cases.expected_status(case) != 0:
        return None
    arguments = " ".join(case["sections"].get("arguments", [])).split()
    work = tempfile.mkdtemp(prefix="sbc-assemble-")
    problems = []
    try:
        with open(os.path.join(work, "tst.bas"), "wb") as f:
            f.write(source.encode("latin-1"))
        forms = [arguments] + ([] if "--runnable" in arguments else [arguments + ["--runnable"]])
        for form in forms:
            what = "sbc " + " ".join(form) if form else "sbc"
            text = compile_text(sbc, work, form)
            if text is None:
                problems.append(f"{what}: the compilation failed")
                continue
            try:
                run_x86.assemble(text)
            except run_x86.ExecutionError as e:
                problems.append(f"{what}: {e}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return problems


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    sbc = os.path.abspath(sys.argv[1])
    total = failed = 0
    for path in sys.argv[2:]:
        for case in run_cases.parse(path):
            problems = check(sbc, case)
            if problems is None:
                continue
            total += 1
            if problems:
                failed += 1
                print(f"FAIL {os.path.basename(path)}: {case['name']}")
                for p in problems:
                    print("  " + p.replace("\n", "\n  "))
    print(f"{total - failed} of {total} compiled cases assemble")
    sys.exit(1 if failed or total == 0 else 0)


if __name__ == "__main__":
    main()
