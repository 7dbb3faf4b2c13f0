#!/usr/bin/env python3
"""Runs the executables of sbc --exe on the MZ loader and compares them with
the assembly text of the same compilation run through the NASM route.

Usage: run_exe.py SBC FILE [FILE ...]
       run_exe.py SBC --random COUNT SEED

FILE is a source (.bas, compiled as it is), a case file of tests/cases (every case whose run is to succeed,
with its own options and --runnable) or a program file of
tests/exec/programs (with its options and standard input). Each source is
compiled twice, to text (--runnable) and to an executable (--exe); the text
is assembled and run by run_x86.run, the executable by run_x86.execute_exe.
Both runs must end alike: with the same exit status, the same console text
and the same bytes in the whole data area of DGROUP, which both lay out alike
(the stack, then .DATA; every global, the
temporary area and the run-time routines' data), or with the same kind of
failure (a program that does not terminate runs out of steps in both). A
program whose text reaches outside the memory the NASM route maps is not
compared: DOS gives the executable that memory. A
program file's expected console and status must hold for the executable
too. With --random, COUNT random programs of tests/semantic (each in the
classic dialect and, printing its globals, in the extended one) are the
sources. Before it runs, the executable's code must disassemble (ndisasm) into
the same instructions as NASM's image of the text.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
import assemble_cases  # noqa: E402
import run_cases  # noqa: E402
import run_programs  # noqa: E402
import run_x86  # noqa: E402

STEPS = 2_000_000
STARTUP_SIZE = 18   # the bytes of .STARTUP, which the NASM route leaves to its runner


BRANCH = re.compile(r"^(j\w+|call|loop\w*)( short| near)? (?:0x[0-9a-f]+:)?0x([0-9a-f]+)$")


def disassembly(code, shift=0):
    """ndisasm's text of 16-bit code from offset 0, one instruction a line,
    without the addresses and bytes. A branch names its target by the
    number of the instruction there, so that a short jump where NASM made a
    near one (both reach) reads alike; a far call's target is an offset in
    the whole code segment, `shift` more than in `code`."""
    with tempfile.NamedTemporaryFile(suffix=".bin") as f:
        f.write(code)
        f.flush()
        out = subprocess.run(["ndisasm", "-b", "16", f.name], capture_output=True, text=True, check=True).stdout
    lines = [(int(line[:8], 16), line[28:]) for line in out.splitlines() if not line.startswith(" ")]
    index = {address: k for k, (address, _) in enumerate(lines)}
    result = []
    for _, text in lines:
        m = BRANCH.match(text)
        if m:
            target = int(m.group(3), 16) - (shift if ":" in text else 0)
            text = f"{m.group(1)} #{index.get(target, 'nowhere')}"
        result.append(text)
    return result


def code_difference(exe, image):
    """A problem when the executable's code after its start-up does not
    disassemble into the instructions NASM made of the same text, else None.
    Operands in another encoding (8B C3 and 89 D8 are both mov ax,bx) read
    alike; a length that differs moves every later label and shows too."""
    header = run_x86.parse_mz(exe)
    want = image.code()
    # The code segment up to DGROUP (SS), less the zeros that pad it to a
    # paragraph: sbc's code ends with a ret or an int 21h, never a zero.
    mine = header["image"][STARTUP_SIZE:header["ss"] * 16].rstrip(b"\0")
    a, b = disassembly(mine, STARTUP_SIZE), disassembly(want)
    if a == b:
        return None
    i = next(k for k in range(min(len(a), len(b)) + 1) if k >= min(len(a), len(b)) or a[k] != b[k])
    return f"the code differs from NASM's at instruction {i}: {a[i:i + 1]} against {b[i:i + 1]}"


def compile_to(sbc, work, arguments, output):
    proc = subprocess.run([sbc, *arguments, "-o", output, "tst.bas"], cwd=work, stdin=subprocess.DEVNULL,
                          capture_output=True, env={"PATH": "/nonexistent"}, timeout=60)
    if proc.returncode != 0:
        return None, (proc.stdout + proc.stderr).decode("latin-1").strip()
    with open(os.path.join(work, output), "rb") as f:
        return f.read(), None


def compare(sbc, source, arguments, stdin, expected=None):
    """The problems of one program, or None when it does not compile."""
    work = tempfile.mkdtemp(prefix="sbc-exe-")
    try:
        with open(os.path.join(work, "tst.bas"), "wb") as f:
            f.write(source.encode("latin-1"))
        options = [a for a in arguments if a != "--runnable"]
        text, _ = compile_to(sbc, work, options + ["--runnable"], "tst.asm")
        if text is None:
            return None
        exe, problem = compile_to(sbc, work, options + ["--exe"], "tst.exe")
        if exe is None:
            return [f"sbc --exe failed where --runnable compiled: {problem}"]
        try:
            image = run_x86.assemble(text.decode("latin-1"))
            want = run_x86.execute(image, STEPS, stdin=stdin)
        except run_x86.ExecutionError as e:
            want = e
        difference = code_difference(exe, image) if shutil.which("ndisasm") else None
        if difference:
            return [difference]
        try:
            got = run_x86.execute_exe(exe, STEPS, stdin=stdin)
        except run_x86.ExecutionError as e:
            got = e
        if isinstance(want, run_x86.ExecutionError) and want.kind == "memory":
            # The text reached outside the memory its runner maps (an element
            # beyond its array's data, say), which DOS gives the executable:
            # what happens there is the program's own affair.
            return []
        if isinstance(want, run_x86.ExecutionError) or isinstance(got, run_x86.ExecutionError):
            if type(want) is not type(got) or want.kind != got.kind or want.console != got.console:
                return [f"the text's run: {want}; the executable's: {got}"]
            return []
        problems = []
        if got.exit_status != want.exit_status:
            problems.append(f"exit status {got.exit_status}, the text's {want.exit_status}")
        if got.console != want.console:
            problems.append(f"console {got.console[:200]!r}, the text's {want.console[:200]!r}")
        stack = image.translation.stack_size
        size = image.sections.get(".data", 0)
        data = got.segment_bytes(got.ds, stack, size)
        if data != want.dgroup[stack:stack + size]:
            first = next(i for i in range(size) if data[i] != want.dgroup[stack + i])
            names = [n for n, o in want.labels.items() if o - stack <= first]
            problems.append(f"the data differ from offset {first} (after {names[-1] if names else 'no label'})")
        if expected is not None:
            status, console = expected
            if got.exit_status != status or got.console != console:
                problems.append(f"the executable ends with {got.exit_status} and {got.console[:200]!r}, "
                                f"the program file expects {status} and {console[:200]!r}")
        return problems
    finally:
        shutil.rmtree(work, ignore_errors=True)


def programs_of(path):
    """(name, source, arguments, stdin, expected) of every program of a file."""
    if path.endswith(".bas"):
        with open(path, encoding="latin-1") as f:
            yield path, f.read(), [], b"", None
        return
    if path.endswith(".prog"):
        for p in run_programs.parse(path):
            yield (p["name"], "\n".join(p["tst.bas"]) + "\n", p["arguments"], p["stdin"],
                   (p["status"], p["console"]))
        return
    for case in run_cases.parse(path):
        source = assemble_cases.source_of(case)
        if source is None or run_cases.expected_status(case) != 0:
            continue
        yield case["name"], source, " ".join(case["sections"].get("arguments", [])).split(), b"", None


def random_programs(count, seed):
    """(name, source, arguments, stdin, expected) of random programs."""
    import random
    sys.path.insert(0, os.path.join(os.path.dirname(HERE), "semantic"))
    import run_semantic
    rnd = random.Random(seed)
    for k in range(count):
        program = run_semantic.make_program(rnd, set())
        yield f"random program {k + 1}", program.source(), [], b"", None
        yield (f"random program {k + 1}, extended", program.source() + run_semantic.print_lines(program),
               ["--extended"], b"", None)


def main():
    if len(sys.argv) < 3 or (sys.argv[2] == "--random" and len(sys.argv) != 5):
        raise SystemExit(__doc__)
    sbc = os.path.abspath(sys.argv[1])
    total = failed = 0
    if sys.argv[2] == "--random":
        sources = [("random", random_programs(int(sys.argv[3]), int(sys.argv[4])))]
    else:
        sources = [(path, programs_of(path)) for path in sys.argv[2:]]
    for path, programs in sources:
        for name, source, arguments, stdin, expected in programs:
            problems = compare(sbc, source, arguments, stdin, expected)
            if problems is None:
                continue
            total += 1
            if problems:
                failed += 1
                run_cases.report_failure(path, name, problems)
    print(f"{total - failed} of {total} executables run as their assembly text does")
    sys.exit(1 if failed or total == 0 else 0)


if __name__ == "__main__":
    main()
