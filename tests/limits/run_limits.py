#!/usr/bin/env python3
"""Whole-program cases whose sources are too large for a case file.

Usage: run_limits.py SBC [--max-rss-kib N]

Each case is built here and run like a case of tests/cases (the same runner:
exact tst.asm, console and status, and the command l run only on success).
The cases cover the limits on the length of a physical line and of a
statement gathered from continued lines, remarks of any length, a source
that never ends, and long continuation chains, which must take time linear
in their length.

With --max-rss-kib, every run is measured with /usr/bin/time (when it is
there) and its peak memory must stay below N KiB.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import run_cases  # noqa: E402

HEAD = ["  ", "  ; Start up code", "  .MODEL MEDIUM", "  .386", "  .STACK", "  .CODE", "  .STARTUP",
        "  mov ah,4Ch", "  int 21h"]
TAIL = ["  ", "  $TEMPVARSIZE equ 0", "  .DATA", "  $_temp_data db $TEMPVARSIZE dup (0)", "  END"]
LINE_TOO_LONG = "Line too long: more than 65535 characters."
STATEMENT_TOO_LONG = "Statement too long: more than 65535 characters."
MIB = 1024 * 1024

# Each case: name, source bytes, expected tst.asm lines, console lines, status.
CASES = []


def case(name, source, asm, console=(), status=0):
    CASES.append((name, source, list(asm), list(console), status))


def echo(statement):
    return ["", ";" + statement.lower()]


def error(line, statement, message):
    return [f"Error in file TST.BAS at line {line} .", statement, message]


# A physical line may hold 65535 characters, not one more.
case("a line of 65535 characters compiles",
     b"STOP " + b"A" * 65530 + b"\n",
     HEAD + echo("STOP " + "A" * 65530) + TAIL)
case("a line of 65536 characters is too long",
     b"STOP " + b"A" * 65531 + b"\n",
     HEAD, error(1, "", LINE_TOO_LONG), 1)
case("the last line without a line end is limited alike",
     b"STOP\n" + b"STOP " + b"A" * 65531,
     HEAD + echo("STOP"), error(2, "STOP", LINE_TOO_LONG), 1)
case("blanks count: X = followed by 50 MiB of blanks",
     b"X =" + b" " * (50 * MIB) + b"\n",
     HEAD, error(1, "", LINE_TOO_LONG), 1)
case("a 50 MB string literal is too long a line",
     b'X = "' + b"y" * 50_000_000 + b'"\n',
     HEAD, error(1, "", LINE_TOO_LONG), 1)
# The statements before a ":" are compiled before the reader reaches the
# part of the line that passes the limit; the error shows the last of them.
case("statements before the limit on the same line are compiled first",
     b"STOP A\n\nSTOP B : " + b"C" * 70000 + b"\n",
     HEAD + echo("STOP A") + echo("STOP B"), error(3, "STOP B", LINE_TOO_LONG), 1)
case("the separator counts as a character of the line",
     b"STOP " + b"A" * 65525 + b":STOP\n",
     HEAD + echo("STOP " + "A" * 65525) + echo("STOP") + TAIL)
case("the line is too long at its 65536th character, after the separator",
     b"STOP " + b"A" * 65526 + b":STOP\n",
     HEAD + echo("STOP " + "A" * 65526), error(1, "STOP " + "A" * 65526, LINE_TOO_LONG), 1)

# A remark is skipped as it is read and does not count.
case("a remark after an apostrophe does not count",
     b"STOP " + b"A" * 65530 + b"'" + b"x" * 1_000_000 + b"\nSTOP B\n",
     HEAD + echo("STOP " + "A" * 65530) + echo("STOP B") + TAIL)
case("a 50 MB apostrophe remark line",
     b"' " + b"x" * 50_000_000 + b"\nSTOP\n",
     HEAD + echo("STOP") + TAIL)
case("a 50 MB REM line, and REM in lower case",
     b"REM " + b"x" * 50_000_000 + b"\nrem " + b"y" * 100_000 + b"\nSTOP\n",
     HEAD + echo("STOP") + TAIL)
case("a REM remark after a separator does not count",
     b"STOP " + b"A" * 65529 + b":REM " + b"x" * 1_000_000 + b"\nSTOP C\n",
     HEAD + echo("STOP " + "A" * 65529) + echo("STOP C") + TAIL)
case("the characters that may start REM are held against the limit once they do not",
     b"STOP " + b"A" * 65528 + b":REX\n",
     HEAD + echo("STOP " + "A" * 65528), error(1, "STOP " + "A" * 65528, LINE_TOO_LONG), 1)
case("a remark holding quotes and separators of any length",
     b"STOP ' " + b'"::' * 400_000 + b"\nSTOP D\n",
     HEAD + echo("STOP") + echo("STOP D") + TAIL)

# A statement gathered from continued lines may hold 65535 characters: the
# gathered text without its final "_" joined with the next line as read.
case("a continued statement of 65535 characters compiles",
     b"STOP " + b"A" * 40000 + b"_\n" + b"B" * 25530 + b"\n",
     HEAD + echo("STOP " + "A" * 40000 + "B" * 25530) + TAIL)
case("a continued statement of 65536 characters is too long",
     b"STOP " + b"A" * 40000 + b"_\n" + b"B" * 25531 + b"\n",
     HEAD, error(2, "", STATEMENT_TOO_LONG), 1)
case("a continued statement counts the blanks before the final underscore",
     b"STOP\nSTOP " + b"A" * 40000 + b" " * 10 + b"_\n" + b"B" * 25521 + b"\n",
     HEAD + echo("STOP"), error(3, "STOP", STATEMENT_TOO_LONG), 1)
case("a statement continued over 64 KiB lines of A_",
     # Lines 2 to 65536 gather 65535 letters; the letter of line 65537 is one too many.
     b"STOP X\n" + b"A_\n" * 65536 + b"\n",
     HEAD + echo("STOP X"), error(65537, "STOP X", STATEMENT_TOO_LONG), 1)
case("X = 1 _ followed by 100,000 lines of + 1 _",
     # Line 2 gathers 6 characters and each further line 4 ("+ 1 "), so
     # lines 3 to 16384 bring the text to 65534; line 16385 adds "+" and
     # then the blank that is one too many.
     b"STOP\nX = 1 _\n" + b"+ 1 _\n" * 100_000 + b"\n",
     HEAD + echo("STOP"), error(16385, "STOP", STATEMENT_TOO_LONG), 1)
case("a long chain that fits compiles as one statement",
     b"STOP A_\n" + b"B_\n" * 60000 + b"C\n",
     HEAD + echo("STOP A" + "B" * 60000 + "C") + TAIL)
case("the final underscore may be the 65536th character",
     b"STOP " + b"A" * 40000 + b"_\n" + b"B" * 25530 + b"_   \n" + b"\n",
     HEAD + echo("STOP " + "A" * 40000 + "B" * 25530) + TAIL)
case("blanks after the last character do not count",
     b"STOP " + b"A" * 40000 + b"_\n" + b"B" * 25530 + b" " * 20 + b"\n",
     HEAD + echo("STOP " + "A" * 40000 + "B" * 25530) + TAIL)
case("a 65536th character that is not a final underscore is too long",
     b"STOP " + b"A" * 40000 + b"_\n" + b"B" * 25530 + b"_X\n",
     HEAD, error(2, "", STATEMENT_TOO_LONG), 1)
case("the gathered text may hold 65535 characters and go on with nothing",
     b"STOP " + b"A" * 40000 + b"_\n" + b"B" * 25530 + b"_\n" + b"   \n",
     HEAD + echo("STOP " + "A" * 40000 + "B" * 25530) + TAIL)


def run_generated(sbc, bin_dir, name, source, asm, console, status):
    parsed = {"name": name, "source": source,
              "sections": {"tst.asm": asm, "console": console, "status": [str(status)]}}
    return run_cases.run_case(sbc, parsed, bin_dir)


def run_endless(sbc, bin_dir):
    """tst.bas is a link to /dev/zero: one line that never ends."""
    work = tempfile.mkdtemp(prefix="sbc-limits-")
    try:
        os.symlink("/dev/zero", os.path.join(work, "tst.bas"))
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
        with open(os.devnull, "rb") as devnull:
            proc = subprocess.run([sbc], cwd=work, stdin=devnull, capture_output=True, env=env, timeout=60)
        problems = []
        want = "\n".join(error(1, "", LINE_TOO_LONG)) + "\n"
        if proc.returncode != 1:
            problems.append(f"exit status {proc.returncode}, expected 1")
        if proc.stdout.decode("latin-1") != want:
            problems.append(f"console {proc.stdout!r}, expected {want!r}")
        with open(os.path.join(work, "tst.asm"), "rb") as f:
            if f.read() != "".join(l + "\r\n" for l in HEAD).encode():
                problems.append("tst.asm is not the head alone")
        if os.path.exists(os.path.join(work, "l.ran")):
            problems.append("the command l was run after a failure")
        return problems
    finally:
        shutil.rmtree(work, ignore_errors=True)


def measured(sbc, max_rss_kib):
    """A wrapper for sbc that records its peak memory, or None."""
    if max_rss_kib is None or not os.access("/usr/bin/time", os.X_OK):
        return None
    folder = tempfile.mkdtemp(prefix="sbc-measure-")
    wrapper = os.path.join(folder, "sbc")
    with open(wrapper, "w") as f:
        f.write('#!/bin/sh\nexec /usr/bin/time -q -f %M -a -o "' + folder + '/rss" "' + sbc + '" "$@"\n')
    os.chmod(wrapper, 0o755)
    return folder


def peak_kib(folder):
    path = os.path.join(folder, "rss")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        values = [int(l) for l in f.read().split() if l.isdigit()]
    os.remove(path)
    return max(values) if values else None


def main():
    args = sys.argv[1:]
    if not args:
        raise SystemExit(__doc__)
    sbc = os.path.abspath(args[0])
    max_rss_kib = int(args[args.index("--max-rss-kib") + 1]) if "--max-rss-kib" in args else None
    measure = measured(sbc, max_rss_kib)
    if max_rss_kib is not None and measure is None:
        print("note: /usr/bin/time is not installed; peak memory is not checked")
    program = os.path.join(measure, "sbc") if measure else sbc

    bin_dir = tempfile.mkdtemp(prefix="sbc-bin-")
    failed = 0
    try:
        with open(os.path.join(bin_dir, "l"), "w") as f:
            f.write(run_cases.STAND_IN_L)
        os.chmod(os.path.join(bin_dir, "l"), 0o755)
        runs = [(name, lambda c=c: run_generated(program, bin_dir, *c)) for c in CASES for name in [c[0]]]
        runs.append(("tst.bas is a link to /dev/zero", lambda: run_endless(program, bin_dir)))
        for name, run in runs:
            started = time.monotonic()
            problems = run()
            seconds = time.monotonic() - started
            # A generous bound: linear gathering takes well under a second
            # here even on a loaded machine or a sanitizer build; gathering
            # that rescans the text would take minutes.
            if seconds > 30:
                problems.append(f"took {seconds:.1f} s")
            if measure:
                peak = peak_kib(measure)
                if peak is not None and peak >= max_rss_kib:
                    problems.append(f"peak memory {peak} KiB, limit {max_rss_kib} KiB")
            if problems:
                failed += 1
                print(f"FAIL {name}")
                for p in problems:
                    print("  " + p[:2000].replace("\n", "\n  "))
        print(f"{len(runs) - failed} of {len(runs)} cases passed")
    finally:
        shutil.rmtree(bin_dir, ignore_errors=True)
        if measure:
            shutil.rmtree(measure, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
