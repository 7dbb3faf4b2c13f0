#!/usr/bin/env python3
"""Checks that what the compiler writes assembles, and that the runnable
output is the bare one changed only where running needs it.

Usage: assemble_cases.py SBC CASEFILE [CASEFILE ...]

Every case of the whole-program cases (tests/run_cases.py) whose run is to
succeed is compiled again, as the case says and with --runnable added (a
case of the extended dialect, which is runnable already, only as it says),
and both outputs must translate into NASM syntax and assemble without an error
or a warning (a number that does not fit its instruction is an error), and
no line of either may be longer than MAX_LINE characters: a MASM-compatible
assembler reads the rest of a longer line as code (MASM itself takes 512).
Nothing is run: the bare text is not meant to run as it stands.

The runnable text must then equal the bare text with these changes and no
others: no exit after ".STARTUP" and the exit before the tail, "jz $+5" /
"jmp @L" as "jnz @L" (and the reverse), "jmp @SKIPk" before the label of
the k-th procedure and "@SKIPk:" after its equate, "call far ptr" for
"call". A procedure's temporaries move into its frame, which changes their
addresses, the sizes in the equates and whether "mov sp,bp" is needed, so
those are compared without their numbers and without "mov sp,bp".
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


MAX_LINE = 500


def long_lines(text):
    """A problem naming the first line longer than MAX_LINE characters, or None."""
    for number, line in enumerate(text.split("\n"), 1):
        if len(line) > MAX_LINE:
            return f"line {number} has {len(line)} characters, more than {MAX_LINE}"
    return None


TEMPORARY = re.compile(r"(byte|word|dword) ptr\[(\$_temp_data|bp-@STACK\d+)[^\]]*\]")


def runnable_from_bare(lines):
    """The runnable output the bare lines make."""
    out = []
    procedures = 0
    tail = max(i for i, line in enumerate(lines) if line.startswith("  $TEMPVARSIZE equ")) - 1
    i = 0
    while i < len(lines):
        line = lines[i]
        following = lines[i + 1] if i + 1 < len(lines) else ""
        if line == "  .STARTUP" and lines[i + 1:i + 3] == ["  mov ah,4Ch", "  int 21h"]:
            out.append(line)
            i += 3
            continue
        if line in ("  jz $+5", "  jnz $+5") and following.startswith("  jmp @"):
            out.append(("  jnz " if line == "  jz $+5" else "  jz ") + following[len("  jmp "):])
            i += 2
            continue
        if i == tail:
            out += ["  mov ax,4C00h", "  int 21h"]
        if re.fullmatch(r"  _\w+:", line) and following == "  push bp":
            procedures += 1
            out.append(f"  jmp @SKIP{procedures}")
        if line.startswith("  call _"):
            line = "  call far ptr " + line[len("  call "):]
        out.append(line)
        m = re.fullmatch(r"  @STACK(\d+) EQU.*", line)
        if m:
            out.append(f"  @SKIP{m.group(1)}:")
        i += 1
    return out


def comparable(lines):
    """The lines with the addresses and sizes of temporaries left out."""
    out = []
    for line in lines:
        if line == "  mov sp,bp":
            continue
        line = TEMPORARY.sub(r"\1 ptr[temporary]", line)
        line = re.sub(r"^(  @STACK\d+ EQU|  \$TEMPVARSIZE equ).*", r"\1 n", line)
        out.append(line)
    return out


def compare_forms(bare, runnable):
    """A problem when the runnable text is not the bare one changed as it should be, else None."""
    import difflib
    want = comparable(runnable_from_bare(bare.split("\n")))
    got = comparable(runnable.split("\n"))
    if want == got:
        return None
    lines = difflib.unified_diff(want, got, "runnable made from the bare text", "runnable", lineterm="", n=2)
    return "the runnable text differs from the bare one:\n" + "\n".join(list(lines)[:40])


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
        bare = [a for a in arguments if a != "--runnable"]
        # The extended dialect is runnable text of its own: it is assembled
        # as it is, with no bare form to compare it with.
        forms = [arguments] if "--extended" in arguments else [bare, bare + ["--runnable"]]
        texts = {}
        for form in forms:
            what = "sbc " + " ".join(form) if form else "sbc"
            text = compile_text(sbc, work, form)
            if text is None:
                problems.append(f"{what}: the compilation failed")
                continue
            texts[what] = text
            problem = long_lines(text)
            if problem:
                problems.append(f"{what}: {problem}")
            try:
                run_x86.assemble(text)
            except run_x86.ExecutionError as e:
                problems.append(f"{what}: {e}")
        if len(texts) == 2:
            problem = compare_forms(*texts.values())
            if problem:
                problems.append(problem)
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
                run_cases.report_failure(path, case["name"], problems)
    print(f"{total - failed} of {total} compiled cases assemble, the runnable text as the bare one changed")
    sys.exit(1 if failed or total == 0 else 0)


if __name__ == "__main__":
    main()
