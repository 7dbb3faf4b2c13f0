#!/usr/bin/env python3
"""Whole-program cases whose sources are too large for a case file.

Usage: run_limits.py SBC [--max-rss-kib N] [--address-limits]

Each case is built here and run like a case of tests/cases (the same runner:
exact tst.asm, console and status, and the command l run only on success).
The cases cover the limits on the length of a physical line and of a
statement gathered from continued lines, remarks of any length, a source
that never ends, and long continuation chains, which must take time linear
in their length.

With --max-rss-kib, every run is measured with /usr/bin/time (when it is
there) and its peak memory must stay below N KiB. With --address-limits, two
programs are also compiled under many limits on the address space, where
memory runs out at every step of a run in turn.
"""
import os
import signal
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
    """The empty line and the comment lines of a statement: 499 characters
    after each ";", so that no output line is longer than 500."""
    text = statement.lower()
    return [""] + [";" + text[i:i + 499] for i in range(0, max(len(text), 1), 499)]


def error(line, statement, message):
    return [f"Error in file TST.BAS at line {line} .", statement, message]


# The statements compile to no code: strings, and numbers padded with
# zeros, which may be as long as a statement, so the echo line shows exactly
# the statement the reader delivered.

def string(length):
    """A string literal of `length` characters, quotes included."""
    return '"' + "A" * (length - 2) + '"'


def number(length):
    """The number 1 written with `length` digits."""
    return "0" * (length - 1) + "1"


# A physical line may hold 65535 characters, not one more.
case("a line of 65535 characters compiles",
     string(65535).encode() + b"\n",
     HEAD + echo(string(65535)) + TAIL)
case("a line of 65536 characters is too long",
     string(65536).encode() + b"\n",
     HEAD, error(1, "", LINE_TOO_LONG), 1)
case("the last line without a line end is limited alike",
     b"1\n" + string(65536).encode(),
     HEAD + echo("1"), error(2, "1", LINE_TOO_LONG), 1)
case("blanks count: X = followed by 50 MiB of blanks",
     b"X =" + b" " * (50 * MIB) + b"\n",
     HEAD, error(1, "", LINE_TOO_LONG), 1)
case("a 50 MB string literal is too long a line",
     b'X = "' + b"y" * 50_000_000 + b'"\n',
     HEAD, error(1, "", LINE_TOO_LONG), 1)
# The statements before a ":" are compiled before the reader reaches the
# part of the line that passes the limit; the error shows the last of them.
case("statements before the limit on the same line are compiled first",
     b"1\n\n2 : " + b"C" * 70000 + b"\n",
     HEAD + echo("1") + echo("2"), error(3, "2", LINE_TOO_LONG), 1)
case("the separator counts as a character of the line",
     string(65533).encode() + b":1\n",
     HEAD + echo(string(65533)) + echo("1") + TAIL)
case("the line is too long at its 65536th character, after the separator",
     string(65534).encode() + b":1\n",
     HEAD + echo(string(65534)), error(1, string(65534), LINE_TOO_LONG), 1)

# A remark is skipped as it is read and does not count.
case("a remark after an apostrophe does not count",
     string(65535).encode() + b"'" + b"x" * 1_000_000 + b"\n2\n",
     HEAD + echo(string(65535)) + echo("2") + TAIL)
case("a 50 MB apostrophe remark line",
     b"' " + b"x" * 50_000_000 + b"\n1\n",
     HEAD + echo("1") + TAIL)
case("a 50 MB REM line, and REM in lower case",
     b"REM " + b"x" * 50_000_000 + b"\nrem " + b"y" * 100_000 + b"\n1\n",
     HEAD + echo("1") + TAIL)
case("a REM remark after a separator does not count",
     string(65534).encode() + b":REM " + b"x" * 1_000_000 + b"\n2\n",
     HEAD + echo(string(65534)) + echo("2") + TAIL)
case("the characters that may start REM are held against the limit once they do not",
     # 65534 characters up to the ":"; R and E make 65536, X shows it is no REM.
     string(65533).encode() + b":REX\n",
     HEAD + echo(string(65533)), error(1, string(65533), LINE_TOO_LONG), 1)
case("a remark holding quotes and separators of any length",
     b"1 ' " + b'"::' * 400_000 + b"\n2\n",
     HEAD + echo("1") + echo("2") + TAIL)

# A statement gathered from continued lines may hold 65535 characters: the
# gathered text without its final "_" joined with the next line as read.
case("a continued statement of 65535 characters compiles",
     b"0" * 40000 + b"_\n" + number(25535).encode() + b"\n",
     HEAD + echo(number(65535)) + TAIL)
case("a continued statement of 65536 characters is too long",
     b"0" * 40000 + b"_\n" + number(25536).encode() + b"\n",
     HEAD, error(2, "", STATEMENT_TOO_LONG), 1)
case("a continued statement counts the blanks before the final underscore",
     b"1\n" + b"0" * 40000 + b" " * 10 + b"_\n" + number(25526).encode() + b"\n",
     HEAD + echo("1"), error(3, "1", STATEMENT_TOO_LONG), 1)
case("a continued statement ends at the separator that ends its piece",
     b"0" * 40000 + b"_\n" + b"0" * 30000 + b":1\n",
     HEAD, error(2, "", STATEMENT_TOO_LONG), 1)
case("a line too long is told as such also where the statement is too long first",
     b"1\n" + b"0" * 100 + b"_\n" + b"0" * 70000 + b"\n",
     HEAD + echo("1"), error(3, "1", LINE_TOO_LONG), 1)
case("a statement continued over 64 KiB lines of 0_",
     # Lines 2 to 65536 gather 65535 digits; the digit of line 65537 is one too many.
     b"1\n" + b"0_\n" * 65536 + b"\n",
     HEAD + echo("1"), error(65537, "1", STATEMENT_TOO_LONG), 1)
case("X = 1 _ followed by 100,000 lines of + 1 _",
     # Line 2 gathers 6 characters and each further line 4 ("+ 1 "), so
     # lines 3 to 16384 bring the text to 65534; line 16385 adds "+" and
     # then the blank that is one too many.
     b"1\nX = 1 _\n" + b"+ 1 _\n" * 100_000 + b"\n",
     HEAD + echo("1"), error(16385, "1", STATEMENT_TOO_LONG), 1)
case("a long chain that fits compiles as one statement",
     b"0_\n" * 60000 + b"1\n",
     HEAD + echo(number(60001)) + TAIL)
case("the final underscore may be the 65536th character",
     b"0" * 40000 + b"_\n" + number(25535).encode() + b"_   \n" + b"\n",
     HEAD + echo(number(65535)) + TAIL)
case("blanks after the last character do not count",
     b"0" * 40000 + b"_\n" + number(25535).encode() + b" " * 20 + b"\n",
     HEAD + echo(number(65535)) + TAIL)
case("a 65536th character that is not a final underscore is too long",
     b"0" * 40000 + b"_\n" + number(25535).encode() + b"_X\n",
     HEAD, error(2, "", STATEMENT_TOO_LONG), 1)
case("the gathered text may hold 65535 characters and go on with nothing",
     b"0" * 40000 + b"_\n" + number(25535).encode() + b"_\n" + b"   \n",
     HEAD + echo(number(65535)) + TAIL)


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


# Programs run under a limit on the address space.
LIMITED_PROGRAMS = [
    b"CONST SHELVES = 4, BOXES = SHELVES * 6\n"
    b"DIM Count AS INTEGER, Total AS INTEGER\n"
    b"DIM Stock(1 TO SHELVES, 1 TO BOXES) AS BYTE\n"
    b"Count = BOXES - 2 : Total = Count * 8 + 5\n"
    b"IF Count > 3 THEN\n  Total = Total / 2\nEND IF\n",
    string(65535).encode() + b"\n" + b"0" * 40000 + b"_\n" + number(25535).encode() + b"\n",
]


def run_limited(sbc, bin_dir, source, limit_kib):
    """Runs sbc on `source` with the address space limited to `limit_kib`."""
    work = tempfile.mkdtemp(prefix="sbc-limited-")
    try:
        with open(os.path.join(work, "tst.bas"), "wb") as f:
            f.write(source)
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
        command = ["/bin/sh", "-c", 'ulimit -v "$1" && exec "$2"', "sh", str(limit_kib), sbc] if limit_kib else [sbc]
        with open(os.devnull, "rb") as devnull:
            proc = subprocess.run(command, cwd=work, stdin=devnull, capture_output=True, env=env, timeout=60)
        asm = None
        if os.path.exists(os.path.join(work, "tst.asm")):
            with open(os.path.join(work, "tst.asm"), "rb") as f:
                asm = f.read()
        return proc, asm, os.path.exists(os.path.join(work, "l.ran"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_address_limits(sbc, bin_dir):
    """Whatever the limit on memory, sbc ends with its output or with "Out of
    memory." and status 1, keeping the output written so far: never by a
    signal. Too small a limit stops the C library's start-up before any of
    sbc's code runs: a dynamic executable's loader ends with status 127, a
    static executable's start-up with status 127 or by SIGSEGV, and the
    kernel may not even map the program (SIGSEGV), all with no output. Such
    runs are left out below the first limit at which sbc itself ends, with
    its output, a message or status 0 or 1 (where that limit lies depends on
    the size of the program file); from there on every run is checked."""
    problems = []
    for number_, source in enumerate(LIMITED_PROGRAMS, 1):
        whole, whole_asm, _ = run_limited(sbc, bin_dir, source, None)
        if whole.returncode != 0 or whole_asm is None:
            problems.append(f"program {number_} does not compile without a limit")
            continue
        started = False
        for limit in range(2000, 12000, 16):
            proc, asm, ran_l = run_limited(sbc, bin_dir, source, limit)
            where = f"program {number_} limited to {limit} KiB"
            console = proc.stdout.decode("latin-1")
            if not started and proc.returncode in (127, -signal.SIGSEGV) and not console and asm is None:
                continue  # sbc's code never ran
            started = True
            if proc.returncode == 127 and not console and asm is None:
                continue  # the program loader could not start sbc at all
            if proc.returncode not in (0, 1):
                problems.append(f"{where}: status {proc.returncode}, console {console[-200:]!r}")
            elif proc.returncode == 1 and (not console.endswith("Out of memory.\n") or ran_l):
                problems.append(f"{where}: status 1 with console {console[-200:]!r}" + (", l ran" if ran_l else ""))
            elif proc.returncode == 0 and (asm != whole_asm or console):
                problems.append(f"{where}: a success that differs from the run without a limit")
            if asm is not None and not whole_asm.startswith(asm):
                problems.append(f"{where}: the output kept is not the beginning of the whole output")
            # The stand-in l is a shell script: under a limit too small for
            # the shell's own start-up it cannot run after sbc succeeded, and
            # the shell's loader says so on standard error, where sbc itself
            # writes nothing.
            l_failed = proc.returncode == 0 and not ran_l
            if proc.stderr and not l_failed:
                problems.append(f"{where}: standard error {proc.stderr[-200:]!r}")
    return problems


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
        if "--address-limits" in args:
            runs.append(("under any limit on memory, no signal", lambda: run_address_limits(sbc, bin_dir)))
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
