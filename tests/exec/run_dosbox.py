#!/usr/bin/env python3
"""Runs executables of sbc --exe in DOSBox and checks their console text and
exit status against the ones a program file expects.

Usage: run_dosbox.py SBC FILE [FILE ...]

Every program of the program files (tests/exec/programs, the format is in
run_programs.py) is compiled with --exe and its own options and run in a
headless DOSBox (SDL's dummy video and audio drivers): a configuration
mounts a fresh folder as C:, runs the program with its standard input from
a file and its standard output into one, checks ERRORLEVEL against the
expected status and exits. A program that does not end within TIME_LIMIT
seconds fails. Without dosbox on PATH the test is skipped (status 77).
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
import run_programs  # noqa: E402

TIME_LIMIT = int(os.environ.get("SBC_DOSBOX_TIME_LIMIT", "30"))
SKIP = 77

CONFIG = """[sdl]
output=surface
[cpu]
cycles=max
[autoexec]
mount c "{folder}"
c:
CALL RUN.BAT
exit
"""
# The shell opens a line's redirection before it tests an IF, so the status
# is told by GOTO in a batch file.
BATCH = """PROG.EXE < IN.TXT > OUT.TXT
IF ERRORLEVEL {above} GOTO WRONG
IF NOT ERRORLEVEL {status} GOTO WRONG
GOTO END
:WRONG
ECHO another > STATUS.TXT
:END
"""


def check(sbc, dosbox, program):
    work = tempfile.mkdtemp(prefix="sbc-dosbox-")
    try:
        folder = os.path.join(work, "c")
        os.mkdir(folder)
        with open(os.path.join(work, "tst.bas"), "w", encoding="latin-1") as f:
            f.write("\n".join(program["tst.bas"]) + "\n")
        proc = subprocess.run([sbc, "--exe", *program["arguments"], "-o", os.path.join(folder, "PROG.EXE"), "tst.bas"],
                              cwd=work, capture_output=True, stdin=subprocess.DEVNULL, timeout=60)
        if proc.returncode != 0:
            return [f"sbc --exe stopped with {proc.returncode}: {(proc.stdout + proc.stderr).decode('latin-1')}"]
        # DOS text input ends its lines with CR LF.
        with open(os.path.join(folder, "IN.TXT"), "wb") as f:
            f.write(program["stdin"])
        with open(os.path.join(folder, "RUN.BAT"), "w", newline="\r\n") as f:
            f.write(BATCH.format(status=program["status"], above=program["status"] + 1))
        config = os.path.join(work, "dosbox.conf")
        with open(config, "w") as f:
            f.write(CONFIG.format(folder=folder))
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=work)
        try:
            subprocess.run([dosbox, "-conf", config, "-noconsole"], cwd=work, env=env, capture_output=True,
                           stdin=subprocess.DEVNULL, timeout=TIME_LIMIT)
        except subprocess.TimeoutExpired:
            return [f"no end within {TIME_LIMIT} seconds"]
        problems = []
        try:
            with open(os.path.join(folder, "OUT.TXT"), "rb") as f:
                console = f.read()
        except OSError:
            return ["DOSBox wrote no OUT.TXT: the program did not run"]
        if console != program["console"]:
            problems.append(f"the console is {console[:300]!r}, expected {program['console'][:300]!r}")
        if os.path.exists(os.path.join(folder, "STATUS.TXT")):
            with open(os.path.join(folder, "STATUS.TXT")) as f:
                problems.append(f"the exit status is {f.read().strip()} than {program['status']}")
        return problems
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    dosbox = shutil.which("dosbox")
    if dosbox is None:
        print("dosbox not found: skipped")
        sys.exit(SKIP)
    sbc = os.path.abspath(sys.argv[1])
    total = failed = 0
    for path in sys.argv[2:]:
        for program in run_programs.parse(path):
            total += 1
            problems = check(sbc, dosbox, program)
            if problems:
                failed += 1
                run_cases.report_failure(path, program["name"], problems)
    print(f"{total - failed} of {total} programs ran in DOSBox as expected")
    sys.exit(1 if failed or total == 0 else 0)


if __name__ == "__main__":
    main()
