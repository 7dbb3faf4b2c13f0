#!/usr/bin/env python3
"""Times sbc against tcc on generated programs of the same size.

Usage: bench.py [--sbc PATH] [--reference PATH] [--programs LIST]
                [--rounds R] [--quick] [--work FOLDER]

genprog.py writes each program of the dialect and the same program in C into
FOLDER/NAME (kept between runs and written again only when the program's
arguments or the generator change; every file is written under a temporary
name and renamed when complete). The programs, by name:

  20-lines    a 20-line program written by hand (below), many runs
  1000-lines  a 1,000-line program with every feature, many runs
  100k        100,000 statements with every feature
  1M          1,000,000 statements with every feature
  100k-plain  100,000 plain assignments (no structures, calls or arrays)
  1M-plain    1,000,000 plain assignments

For each program the commands (sbc, "tcc -c", and the --reference sbc when
one is given) are timed by hyperfine in rounds, one hyperfine run per round,
the order of the commands turning by one place from round to round, so that
no command always runs first or last; a command's time is the median of all
its runs. The script prints a table: the times, the ratio sbc / tcc (below 1
means sbc is faster), sbc / reference, and sbc's peak memory (maximum
resident set size from /usr/bin/time). Then the growth of sbc's time from
100k to 1M statements. It names the build type of the sbc measured, as its
build folder's CMakeCache.txt gives it.

Every command is started directly (no shell, no env) with an empty PATH, so
that sbc finds no command "l" to start after a compilation. Needs python3,
hyperfine, tcc and GNU time (Debian packages hyperfine, tcc and time).
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "genprog.py")
# sbc finds no "l" on this PATH.
EMPTY_PATH = {"PATH": "/nonexistent"}

# The 20-line program, written by hand: generated programs start with more
# lines of declarations than that.
SMALL_PROGRAM = """\
DIM I AS INTEGER, S AS INTEGER
DIM A(1 TO 10) AS INTEGER
CONST LIMIT = 10
FUNCTION SQUARE(N AS INTEGER) AS INTEGER
  RETURN N * N
END FUNCTION
FOR I = 1 TO LIMIT
  A(I) = SQUARE(I) MOD 7
  IF A(I) > 3 THEN
    S = S + A(I)
  ELSE
    S = S - 1
  END IF
NEXT I
DO WHILE S > 0
  S = S - 2
LOOP
SELECT CASE S
CASE 0
END SELECT
"""
SMALL_PROGRAM_IN_C = """\
short I, S;
short A[10];
#define LIMIT 10
short SQUARE(short N) {
  return N * N;
}
void run(void) {
  for (I = 1; I <= LIMIT; I++) {
    A[I - 1] = SQUARE(I) % 7;
    if (A[I - 1] > 3) {
      S = S + A[I - 1];
    } else {
      S = S - 1;
    }
  }
  while (S > 0) {
    S = S - 2;
  }
  switch (S) {
  case 0:
    break;
  }
}
"""

# name: (statements, features, rounds, runs per round and command); no
# statements stands for the 20-line program.
PROGRAMS = {
    "20-lines": (None, None, 10, 40),
    "1000-lines": (1000, "all", 10, 20),
    "100k": (100_000, "all", 8, 2),
    "1M": (1_000_000, "all", 5, 1),
    "100k-plain": (100_000, "none", 8, 2),
    "1M-plain": (1_000_000, "none", 5, 1),
}


def default_work_folder():
    """A folder of this user's own: programs of another user's run are never
    read or overwritten."""
    return os.path.join(tempfile.gettempdir(), f"sbc-bench-{os.getuid()}")


def write_atomically(path, text):
    folder, name = os.path.split(path)
    handle, temporary = tempfile.mkstemp(prefix=name + ".", suffix=".part", dir=folder)
    with os.fdopen(handle, "w") as f:
        f.write(text)
    os.chmod(temporary, 0o644)  # mkstemp makes the file private
    os.replace(temporary, path)


def build_type(sbc):
    """The build type and the options that change the code of the sbc at
    `sbc`, from the CMakeCache.txt of its build folder."""
    cache = os.path.join(os.path.dirname(sbc), "CMakeCache.txt")
    if not os.path.exists(cache):
        return "unknown (no CMakeCache.txt next to sbc)"
    settings = {}
    for line in open(cache):
        found = re.match(r"(CMAKE_BUILD_TYPE|CMAKE_CXX_COMPILER|SBC_SANITIZE|SBC_FUZZ|SBC_STATIC):[A-Z]+=(.*)", line.strip())
        if found:
            settings[found.group(1)] = found.group(2)
    # CMakeLists.txt builds RelWithDebInfo when no type is given.
    text = settings.get("CMAKE_BUILD_TYPE") or "RelWithDebInfo (the default; none given)"
    compiler = settings.get("CMAKE_CXX_COMPILER")
    if compiler:
        text += f", compiled by {os.path.realpath(compiler)}"
    if settings.get("SBC_STATIC", "ON").upper() in ("OFF", "FALSE", "0", "NO"):
        text += ", dynamic (SBC_STATIC=OFF)"
    for option in ("SBC_SANITIZE", "SBC_FUZZ"):
        if settings.get(option, "OFF").upper() in ("ON", "TRUE", "1", "YES"):
            text += f", {option}=ON (not a build to measure)"
    return text


def generate(folder, statements, features):
    subprocess.run([sys.executable, GENERATOR, "--statements", str(statements), "--features", features, folder],
                   check=True)


def compiles(sbc, folder):
    """True when sbc compiles the program in `folder` without an error or a
    warning (the empty lines that array accesses and calls put on the
    console are no message)."""
    result = subprocess.run([sbc], cwd=folder, env=EMPTY_PATH, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0 or result.stdout.strip():
        return False, result.stdout.strip().splitlines()[-1:] or [f"status {result.returncode}"]
    return True, []


def prepared(work, name, statements, features):
    """The folder holding the programs called `name`, generated when missing
    or made with other arguments or by another generator."""
    folder = os.path.join(work, name)
    if statements is None:
        os.makedirs(folder, exist_ok=True)
        write_atomically(os.path.join(folder, "tst.bas"), SMALL_PROGRAM)
        write_atomically(os.path.join(folder, "tst.c"), SMALL_PROGRAM_IN_C)
        return folder
    stamp = f"{statements} {features} {os.path.getmtime(GENERATOR)}"
    stamp_file = os.path.join(folder, "generated-with")
    if os.path.exists(stamp_file) and open(stamp_file).read() == stamp:
        return folder
    generate(folder, statements, features)
    write_atomically(stamp_file, stamp)
    return folder


def peak_memory_kib(command, folder):
    result = subprocess.run(["/usr/bin/time", "-v"] + command, cwd=folder, env=EMPTY_PATH,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr)
    return int(found.group(1)) if found else None


def timed(commands, folder, rounds, runs):
    """The median time in seconds of each command (a list of arguments) over
    `rounds` hyperfine runs of `runs` runs each, the commands' order turning
    by one place from each round to the next."""
    times = [[] for _ in commands]
    handle, report = tempfile.mkstemp(prefix="hyperfine.", suffix=".json", dir=folder)
    os.close(handle)
    try:
        for round_ in range(rounds):
            order = [(i + round_) % len(commands) for i in range(len(commands))]
            arguments = [shutil.which("hyperfine"), "--shell=none", "--style", "none", "--warmup", "1", "--runs", str(runs),
                         "--export-json", report]
            for i in order:
                arguments += ["--command-name", str(i), " ".join(commands[i])]
            # hyperfine's warnings about outliers are left out; an error is not
            result = subprocess.run(arguments, cwd=folder, env=EMPTY_PATH, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, text=True)
            if result.returncode != 0:
                sys.exit(f"bench.py: hyperfine failed in {folder}:\n{result.stderr}")
            for result in json.load(open(report))["results"]:
                times[int(result["command"])] += result["times"]
    finally:
        os.remove(report)
    return [statistics.median(t) for t in times]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--sbc", default=os.path.join(HERE, "..", "build", "sbc"))
    parser.add_argument("--reference", help="a second sbc to compare with, such as the build before a change")
    parser.add_argument("--programs", default=",".join(PROGRAMS), help="names of the programs to time")
    parser.add_argument("--rounds", type=int, help="rounds for every program (default: the table's)")
    parser.add_argument("--quick", action="store_true", help="a third of the rounds: a rough look")
    parser.add_argument("--work", default=default_work_folder())
    args = parser.parse_args()

    tools = {tool: shutil.which(tool) for tool in ("hyperfine", "tcc")}
    for tool, path in tools.items():
        if path is None:
            sys.exit(f"bench.py: {tool} is not installed (apt-get install {tool})")
    if not os.path.exists("/usr/bin/time"):
        sys.exit("bench.py: /usr/bin/time is not installed (apt-get install time)")
    compilers = [os.path.abspath(args.sbc)] + ([os.path.abspath(args.reference)] if args.reference else [])
    for sbc in compilers:
        if not os.access(sbc, os.X_OK):
            sys.exit(f"bench.py: no compiler at {sbc}; build it first or give --sbc")
    names = args.programs.split(",")
    for name in names:
        if name not in PROGRAMS:
            sys.exit(f"bench.py: no program {name!r}; the programs are {', '.join(PROGRAMS)}")

    print(f"sbc: {compilers[0]}  ({build_type(compilers[0])})")
    if args.reference:
        print(f"reference: {compilers[1]}  ({build_type(compilers[1])})")
    columns = f"{'program':<11} {'lines':>8} {'sbc ms':>9} {'tcc ms':>9} {'sbc/tcc':>7}"
    if args.reference:
        columns += f" {'ref ms':>9} {'sbc/ref':>7}"
    print("\n" + columns + f" {'peak KiB':>9}", flush=True)
    medians = {}
    for name in names:
        statements, features, rounds, runs = PROGRAMS[name]
        rounds = args.rounds or (max(2, rounds // 3) if args.quick else rounds)
        folder = prepared(args.work, name, statements, features)
        for sbc in compilers:
            ok, message = compiles(sbc, folder)
            if not ok:
                sys.exit(f"bench.py: {sbc} fails on {folder}/tst.bas: {' '.join(message)}")
        commands = [[compilers[0]], [tools["tcc"], "-c", "tst.c", "-o", "tst.o"]] + [[c] for c in compilers[1:]]
        times = timed(commands, folder, rounds, runs)
        medians[name] = times[0]
        lines = sum(1 for _ in open(os.path.join(folder, "tst.bas"), "rb"))
        row = f"{name:<11} {lines:>8} {times[0] * 1000:>9.3f} {times[1] * 1000:>9.3f} {times[0] / times[1]:>7.2f}"
        if args.reference:
            row += f" {times[2] * 1000:>9.3f} {times[0] / times[2]:>7.2f}"
        memory = peak_memory_kib([compilers[0]], folder)
        print(row + f" {memory if memory else '?':>9}", flush=True)
    for small, large in (("100k", "1M"), ("100k-plain", "1M-plain")):
        if small in medians and large in medians:
            print(f"growth {small} -> {large}: 10 times the statements take "
                  f"{medians[large] / medians[small]:.1f} times as long")


if __name__ == "__main__":
    main()
