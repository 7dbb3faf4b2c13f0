#!/usr/bin/env python3
"""Times sbc against tcc on generated programs of the same size.

Usage: bench.py [--sbc PATH] [--sizes N,N,...] [--features auto|all|LIST]
                [--runs R] [--work FOLDER]

For each size, genprog.py writes a program of that many statements and the
equivalent C program into FOLDER/N (kept between runs and written again only
when the size, the features or the generator change). FOLDER is by default
sbc-bench-UID in the temporary folder, one for each user; every file is
written under a temporary name and renamed when complete. hyperfine then times,
side by side in one run, sbc compiling the program and "tcc -c" compiling the
C program, and the script prints the ratio of the mean times (sbc / tcc),
sbc's peak memory (maximum resident set size from /usr/bin/time -v), and how
the time grows from the first size to each later one. It names the build
type of the sbc measured, as its build folder's CMakeCache.txt gives it.

With --features auto (the default) the generator uses the features the
given sbc compiles: each one is tried on a small program first.

sbc runs with an empty PATH, so that no command "l" is started after a
compilation. Needs python3, hyperfine, tcc and GNU time (Debian packages
hyperfine, tcc and time).
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "genprog.py")
FEATURES = ("if", "do", "for", "select", "proc", "array")
# sbc finds no "l" on this PATH.
EMPTY_PATH = {"PATH": "/nonexistent"}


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
        found = re.match(r"(CMAKE_BUILD_TYPE|CMAKE_CXX_COMPILER|SBC_SANITIZE|SBC_FUZZ):[A-Z]+=(.*)", line.strip())
        if found:
            settings[found.group(1)] = found.group(2)
    # CMakeLists.txt builds RelWithDebInfo when no type is given.
    text = settings.get("CMAKE_BUILD_TYPE") or "RelWithDebInfo (the default; none given)"
    compiler = settings.get("CMAKE_CXX_COMPILER")
    if compiler:
        text += f", compiled by {os.path.realpath(compiler)}"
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


def supported_features(sbc):
    chosen = []
    with tempfile.TemporaryDirectory() as scratch:
        for feature in FEATURES:
            generate(scratch, 2000, feature)
            ok, message = compiles(sbc, scratch)
            print(f"  {feature:7} {'yes' if ok else 'no: ' + ' '.join(message)}")
            if ok:
                chosen.append(feature)
    return ",".join(chosen) or "none"


def prepared(work, statements, features):
    """The folder holding the programs of `statements`, generated when
    missing or made with other arguments or by another generator."""
    folder = os.path.join(work, str(statements))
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--sbc", default=os.path.join(HERE, "..", "build", "sbc"))
    parser.add_argument("--sizes", default="100000,1000000")
    parser.add_argument("--features", default="auto")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--work", default=default_work_folder())
    args = parser.parse_args()

    for tool in ("hyperfine", "tcc"):
        if shutil.which(tool) is None:
            sys.exit(f"bench.py: {tool} is not installed (apt-get install {tool})")
    if not os.path.exists("/usr/bin/time"):
        sys.exit("bench.py: /usr/bin/time is not installed (apt-get install time)")
    sbc = os.path.abspath(args.sbc)
    if not os.access(sbc, os.X_OK):
        sys.exit(f"bench.py: no compiler at {sbc}; build it first or give --sbc")

    print(f"sbc: {sbc}")
    print(f"build type: {build_type(sbc)}")
    features = args.features
    if features == "auto":
        print(f"features that {sbc} compiles:")
        features = supported_features(sbc)
    print(f"features: {features}")

    first_time = None
    for statements in (int(s) for s in args.sizes.split(",")):
        folder = prepared(args.work, statements, features)
        ok, message = compiles(sbc, folder)
        if not ok:
            sys.exit(f"bench.py: sbc fails on {folder}/tst.bas: {' '.join(message)}")
        subprocess.run(["tcc", "-c", "tst.c", "-o", "tst.o"], cwd=folder, check=True)
        sizes = {name: os.path.getsize(os.path.join(folder, name)) for name in ("tst.bas", "tst.c", "tst.asm")}
        print(f"\n{statements} statements: tst.bas {sizes['tst.bas']} bytes, tst.c {sizes['tst.c']} bytes, "
              f"tst.asm {sizes['tst.asm']} bytes")
        handle, report = tempfile.mkstemp(prefix="hyperfine.", suffix=".json", dir=folder)
        os.close(handle)
        try:
            subprocess.run(["hyperfine", "--shell=none", "--warmup", "2", "--runs", str(args.runs),
                            "--export-json", report, "--command-name", "sbc", f"env PATH=/nonexistent {sbc}",
                            "--command-name", "tcc -c", "tcc -c tst.c -o tst.o"], cwd=folder, check=True)
            results = {r["command"]: r for r in json.load(open(report))["results"]}
        finally:
            os.remove(report)
        sbc_mean, tcc_mean = results["sbc"]["mean"], results["tcc -c"]["mean"]
        memory = peak_memory_kib([sbc], folder)
        print(f"ratio sbc / tcc: {sbc_mean / tcc_mean:.2f}  (sbc {sbc_mean * 1000:.1f} ms, tcc {tcc_mean * 1000:.1f} ms)")
        print(f"sbc peak memory: {memory} KiB ({memory / 1024:.2f} MiB)" if memory else "sbc peak memory: unknown")
        if first_time is None:
            first_time, first_size = sbc_mean, statements
        else:
            print(f"growth: {statements // first_size} times the statements take "
                  f"{sbc_mean / first_time:.1f} times as long")


if __name__ == "__main__":
    main()
