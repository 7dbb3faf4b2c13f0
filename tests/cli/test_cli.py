#!/usr/bin/env python3
"""Command-line tests for sbc: every option, every exit status, installing.

Usage: test_cli.py SBC CMAKE BUILD_DIR

Each test runs sbc in a fresh scratch folder with standard input from
/dev/null and a stand-in "l" first on PATH that records its arguments in the
file l.ran of the folder it was started in.  BUILD_DIR and CMAKE are used by
the install test only.
"""
import os
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

SBC = CMAKE = BUILD_DIR = None
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

STAND_IN_L = """#!/bin/sh
printf '%s\\n' "$@" > l.ran
"""

HEAD = [
    "  ",
    "  ; Start up code",
    "  .MODEL MEDIUM",
    "  .386",
    "  .STACK",
    "  .CODE",
    "  .STARTUP",
    "  mov ah,4Ch",
    "  int 21h",
]
TAIL = [
    "  ",
    "  $TEMPVARSIZE equ 0",
    "  .DATA",
    "  $_temp_data db $TEMPVARSIZE dup (0)",
    "  END",
]

# A program that compiles, and the exact file it gives.
GOOD = "DIM X AS INTEGER\nX = 1\n"
GOOD_ASM = HEAD + [
    "",
    ";dim x as integer",
    "  .DATA",
    "  _X dw 0",
    "",
    ";x = 1",
    "  .CODE",
    "  mov _X, 1",
] + TAIL

# A program that fails in its second line, and what is written up to there.
BAD = "DIM X AS INTEGER, B AS BYTE\nX = B\n"
BAD_ASM = HEAD + [
    "",
    ";dim x as integer, b as byte",
    "  .DATA",
    "  _X dw 0",
    "  _B db 0",
    "",
    ";x = b",
]

# A program with the one warning; the compilation goes on after it.
WARN = "DIM X AS INTEGER\nX = X * 0\n"
WARN_ASM = HEAD + [
    "",
    ";dim x as integer",
    "  .DATA",
    "  _X dw 0",
    "",
    ";x = x * 0",
    "  .CODE",
    "  xor ax,ax",
    "  xor cx,cx",
    "  imul cx",
    "  mov _X,ax",
] + TAIL


def asm_bytes(lines):
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


class Run:
    """The result of one run of sbc."""

    def __init__(self, proc, cwd):
        self.status = proc.returncode
        self.out = proc.stdout.decode("latin-1")
        self.err = proc.stderr.decode("latin-1")
        ran = os.path.join(cwd, "l.ran")
        self.l_args = None
        if os.path.exists(ran):
            with open(ran) as f:
                self.l_args = f.read().splitlines()


class CliTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="sbc-cli-")
        self.bin = os.path.join(self.work, "bin")
        os.mkdir(self.bin)
        with open(os.path.join(self.bin, "l"), "w") as f:
            f.write(STAND_IN_L)
        os.chmod(os.path.join(self.bin, "l"), 0o755)
        self.dir = os.path.join(self.work, "run")
        os.mkdir(self.dir)

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def write(self, name, text, folder=None):
        path = os.path.join(folder or self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(text.encode("latin-1"))
        return path

    def read(self, name, folder=None):
        with open(os.path.join(folder or self.dir, name), "rb") as f:
            return f.read()

    def sbc(self, *args, cwd=None, program=None, close_stdout=False):
        cwd = cwd or self.dir
        env = dict(os.environ)
        env["PATH"] = self.bin + os.pathsep + env.get("PATH", "")
        with open(os.devnull, "rb") as devnull:
            proc = subprocess.run([program or SBC, *args], cwd=cwd, stdin=devnull,
                                  capture_output=True, env=env, timeout=60,
                                  preexec_fn=(lambda: os.close(1)) if close_stdout else None)
        return Run(proc, cwd)

    def files(self, folder=None):
        return sorted(os.listdir(folder or self.dir))


class BareRun(CliTest):
    """Without arguments sbc reads tst.bas and writes tst.asm, as it always has."""

    def test_success(self):
        self.write("tst.bas", GOOD)
        r = self.sbc()
        self.assertEqual((r.status, r.out, r.err, r.l_args), (0, "", "", ["tst.asm"]))
        self.assertEqual(self.read("tst.asm"), asm_bytes(GOOD_ASM))

    def test_error(self):
        self.write("tst.bas", BAD)
        r = self.sbc()
        self.assertEqual((r.status, r.err, r.l_args), (1, "", None))
        self.assertEqual(r.out, "Error in file TST.BAS at line 2 .\nX = B\nType mismatch.\n")
        self.assertEqual(self.read("tst.asm"), asm_bytes(BAD_ASM))

    def test_warning(self):
        self.write("tst.bas", WARN)
        r = self.sbc()
        self.assertEqual((r.status, r.err, r.l_args), (0, "", ["tst.asm"]))
        self.assertEqual(r.out, "file TST.BAS at line 2 .\nX = X * 0\nWarning: Multiplication with 0\n")
        self.assertEqual(self.read("tst.asm"), asm_bytes(WARN_ASM))

    def test_no_source(self):
        r = self.sbc()
        self.assertEqual((r.status, r.out, r.err, r.l_args),
                         (1, "tst.bas: No such file or directory\n", "", None))
        self.assertEqual(self.files(), [])


class SourceFile(CliTest):
    """sbc FILE.bas writes FILE.asm beside the source and hands it to l."""

    def test_beside_the_source(self):
        self.write("prog.bas", GOOD)
        r = self.sbc("prog.bas")
        self.assertEqual((r.status, r.out, r.err, r.l_args), (0, "", "", ["prog.asm"]))
        self.assertEqual(self.read("prog.asm"), asm_bytes(GOOD_ASM))
        self.assertEqual(self.files(), ["l.ran", "prog.asm", "prog.bas"])

    def test_in_another_folder_from_anywhere(self):
        # Relative and absolute names, run from a folder that is neither the
        # source's nor its parent.
        src = os.path.join(self.work, "src", "deep")
        self.write("prog.bas", GOOD, folder=src)
        elsewhere = os.path.join(self.work, "elsewhere")
        os.mkdir(elsewhere)
        for given in (os.path.join("..", "src", "deep", "prog.bas"), os.path.join(src, "prog.bas")):
            with self.subTest(given=given):
                r = self.sbc(given, cwd=elsewhere)
                want_asm = given[:-4] + ".asm"
                self.assertEqual((r.status, r.out, r.err, r.l_args), (0, "", "", [want_asm]))
                self.assertEqual(self.read("prog.asm", folder=src), asm_bytes(GOOD_ASM))
                self.assertEqual(self.files(elsewhere), ["l.ran"])
                os.remove(os.path.join(src, "prog.asm"))
                os.remove(os.path.join(elsewhere, "l.ran"))

    def test_messages_name_the_file_as_given(self):
        self.write("sub/Prog.bas", BAD)
        r = self.sbc(os.path.join("sub", "Prog.bas"))
        self.assertEqual((r.status, r.err, r.l_args), (1, "", None))
        self.assertEqual(r.out, "Error in file sub/Prog.bas at line 2 .\nX = B\nType mismatch.\n")
        self.assertEqual(self.read("sub/Prog.asm"), asm_bytes(BAD_ASM))

    def test_output_names(self):
        # The last extension of the file's own name becomes .asm; a name
        # without one gets .asm added; dots in folder names are no extension.
        for source, output in (("a.BAS", "a.asm"), ("b.txt", "b.asm"), ("c", "c.asm"),
                               ("d.e.bas", "d.e.asm"), ("f.d/g", "f.d/g.asm"), (".h", ".h.asm")):
            with self.subTest(source=source):
                self.write(source, GOOD)
                r = self.sbc(source)
                self.assertEqual((r.status, r.err, r.l_args), (0, "", [output]))
                self.assertEqual(self.read(output), asm_bytes(GOOD_ASM))

    def test_source_that_cannot_be_read(self):
        r = self.sbc("missing.bas")
        self.assertEqual((r.status, r.out, r.err, r.l_args),
                         (1, "missing.bas: No such file or directory\n", "", None))
        self.assertEqual(self.files(), [])

    def test_output_that_cannot_be_written(self):
        self.write("prog.bas", GOOD)
        r = self.sbc("prog.bas", "-o", os.path.join("nowhere", "prog.asm"))
        self.assertEqual((r.status, r.out, r.err, r.l_args),
                         (1, "nowhere/prog.asm: No such file or directory\n", "", None))

    def test_output_that_fills_up(self):
        self.write("prog.bas", GOOD)
        r = self.sbc("prog.bas", "-o", "/dev/full")
        self.assertEqual((r.status, r.out, r.err, r.l_args),
                         (1, "Error writing /dev/full: No space left on device\n", "", None))

    def test_standard_output_closed(self):
        self.write("prog.bas", GOOD)
        r = self.sbc("-o", "-", "prog.bas", close_stdout=True)
        self.assertEqual((r.status, r.err, r.l_args), (1, "standard output: Bad file descriptor\n", None))

    def test_double_dash_ends_the_options(self):
        self.write("-c.bas", GOOD)
        r = self.sbc("--", "-c.bas")
        self.assertEqual((r.status, r.out, r.err, r.l_args), (0, "", "", ["-c.asm"]))
        self.assertEqual(self.read("-c.asm"), asm_bytes(GOOD_ASM))


class ExistingOutput(CliTest):
    """An output file that is already there is replaced by the new text, and
    keeps its permissions; through a link the file linked to is written."""

    def test_permissions_kept(self):
        self.write("prog.bas", GOOD)
        self.write("prog.asm", "old text\n" * 1000)
        os.chmod(os.path.join(self.dir, "prog.asm"), 0o640)
        r = self.sbc("prog.bas")
        self.assertEqual((r.status, r.out, r.err), (0, "", ""))
        self.assertEqual(self.read("prog.asm"), asm_bytes(GOOD_ASM))
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.dir, "prog.asm")).st_mode), 0o640)

    def test_error_replaces_the_old_text_with_the_partial_output(self):
        self.write("tst.bas", BAD)
        self.write("tst.asm", "old text\n" * 1000)
        r = self.sbc()
        self.assertEqual(r.status, 1)
        self.assertEqual(self.read("tst.asm"), asm_bytes(BAD_ASM))

    def test_symbolic_link_written_through(self):
        self.write("prog.bas", GOOD)
        target = self.write("real.asm", "old text\n", folder=os.path.join(self.work, "elsewhere"))
        os.symlink(target, os.path.join(self.dir, "prog.asm"))
        r = self.sbc("prog.bas")
        self.assertEqual((r.status, r.out, r.err), (0, "", ""))
        self.assertTrue(os.path.islink(os.path.join(self.dir, "prog.asm")))
        self.assertEqual(self.read("real.asm", folder=os.path.join(self.work, "elsewhere")), asm_bytes(GOOD_ASM))

    def test_hard_link_written_under_both_names(self):
        self.write("prog.bas", GOOD)
        self.write("prog.asm", "old text\n")
        os.link(os.path.join(self.dir, "prog.asm"), os.path.join(self.dir, "other.asm"))
        r = self.sbc("prog.bas")
        self.assertEqual((r.status, r.out, r.err), (0, "", ""))
        self.assertEqual(self.read("prog.asm"), asm_bytes(GOOD_ASM))
        self.assertEqual(self.read("other.asm"), asm_bytes(GOOD_ASM))

    @unittest.skipIf(os.geteuid() == 0, "every file is writable for root")
    def test_read_only_output_refused(self):
        self.write("prog.bas", GOOD)
        self.write("prog.asm", "old text\n")
        os.chmod(os.path.join(self.dir, "prog.asm"), 0o444)
        r = self.sbc("prog.bas")
        self.assertEqual((r.status, r.out, r.err, r.l_args), (1, "prog.asm: Permission denied\n", "", None))
        self.assertEqual(self.read("prog.asm"), b"old text\n")


class LargeOutput(CliTest):
    """An output larger than the writer's buffer is written in several
    pieces: to a file and to a pipe it is the same text, and a write that
    fails on the way ends the compilation there, before any later message."""

    # 20,000 assignments of an element: about 1 MB of output, so that
    # several full buffers are written while the compilation goes on.
    DIM = "DIM A(1 TO 4) AS INTEGER, X AS INTEGER, B AS BYTE\n"
    BODY = "X = A(1)\n" * 20000

    def test_file_and_pipe_give_the_same_text(self):
        self.write("tst.bas", self.DIM + self.BODY)
        to_file = self.sbc()
        to_pipe = self.sbc("-o", "-")
        text = self.read("tst.asm")
        self.assertGreater(len(text), 3 * (1 << 18))
        self.assertEqual((to_file.status, to_file.err, to_file.l_args), (0, "", ["tst.asm"]))
        self.assertEqual((to_pipe.status, to_pipe.out.encode("latin-1")), (0, text))
        # The console's line ends after each formula with an element come
        # alike both ways, on the console of each (standard error with -o -).
        self.assertEqual(to_file.out, to_pipe.err)
        self.assertEqual(len(to_file.out) % 20000, 0)
        self.assertEqual(to_file.out, "\n" * len(to_file.out))

    def limited_run(self, limit):
        """sbc with files limited to `limit` bytes: a write beyond fails."""
        def limit_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ.get("PATH", ""))
        with open(os.devnull, "rb") as devnull:
            proc = subprocess.run([SBC], cwd=self.dir, stdin=devnull, capture_output=True, env=env,
                                  timeout=60, preexec_fn=limit_files)
        return Run(proc, self.dir)

    def test_write_that_fails_ends_before_later_messages(self):
        # The first full buffer fails to be written: the warning and the
        # error of the last two lines, which a write made at once never
        # reaches, are not shown; the file holds the text up to the limit.
        self.write("tst.bas", self.DIM.replace("A(1 TO 4) AS INTEGER, ", "") + "X = 1\n" * 30000)
        self.assertEqual(self.sbc("-c").status, 0)
        complete = self.read("tst.asm")
        self.write("tst.bas", self.DIM.replace("A(1 TO 4) AS INTEGER, ", "") + "X = 1\n" * 30000 +
                   "X = X * 0\nX = B\n")
        r = self.limited_run(100000)
        self.assertEqual((r.status, r.out, r.err, r.l_args),
                         (1, "Error writing tst.asm: File too large\n", "", None))
        self.assertEqual(self.read("tst.asm"), complete[:100000])

    def test_write_that_fails_drops_the_console_text_after_it(self):
        # The line ends the console shows for the formulas compiled after
        # the failing buffer was handed over are dropped with it: what shows
        # is what the formulas of the first buffer's statements gave.
        self.write("tst.bas", self.DIM + self.BODY)
        full = self.sbc("-c")
        first_buffer = self.read("tst.asm")[:1 << 18]
        r = self.limited_run(100000)
        self.assertEqual((r.status, r.err, r.l_args), (1, "", None))
        # An echo line is never split between buffers, and a statement's
        # formula is read (and its line ends shown) after its echo is
        # written: the statements whose echo the first buffer holds are the
        # ones compiled when it filled.
        per_statement = len(full.out) // 20000
        compiled = first_buffer.count(b";x = a(1)\r\n")
        self.assertEqual(r.out, "\n" * (per_statement * compiled) + "Error writing tst.asm: File too large\n")
        self.assertLess(len(r.out), len(full.out))


class Options(CliTest):
    def test_output_option(self):
        for args in (["prog.bas", "-o", "out/x.s"], ["-o", "out/x.s", "prog.bas"], ["-oout/x.s", "prog.bas"]):
            with self.subTest(args=args):
                self.write("prog.bas", GOOD)
                os.makedirs(os.path.join(self.dir, "out"), exist_ok=True)
                r = self.sbc(*args)
                self.assertEqual((r.status, r.out, r.err, r.l_args), (0, "", "", ["out/x.s"]))
                self.assertEqual(self.read("out/x.s"), asm_bytes(GOOD_ASM))
                self.assertFalse(os.path.exists(os.path.join(self.dir, "prog.asm")))

    def test_output_option_without_file_reads_tst_bas(self):
        self.write("tst.bas", BAD)
        r = self.sbc("-o", "x.asm")
        self.assertEqual((r.status, r.err, r.l_args), (1, "", None))
        self.assertEqual(r.out, "Error in file TST.BAS at line 2 .\nX = B\nType mismatch.\n")
        self.assertEqual(self.read("x.asm"), asm_bytes(BAD_ASM))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "tst.asm")))

    def test_standard_output(self):
        self.write("prog.bas", GOOD)
        r = self.sbc("-o", "-", "prog.bas")
        self.assertEqual((r.status, r.err, r.l_args), (0, "", None))
        self.assertEqual(r.out.encode("latin-1"), asm_bytes(GOOD_ASM))
        self.assertEqual(self.files(), ["prog.bas"])

    def test_standard_output_keeps_messages_apart(self):
        # The assembly text alone goes to standard output; the messages go to
        # standard error, so that the two never mix.
        self.write("prog.bas", BAD)
        r = self.sbc("prog.bas", "-o", "-")
        self.assertEqual((r.status, r.l_args), (1, None))
        self.assertEqual(r.out.encode("latin-1"), asm_bytes(BAD_ASM))
        self.assertEqual(r.err, "Error in file prog.bas at line 2 .\nX = B\nType mismatch.\n")
        self.write("prog.bas", WARN)
        r = self.sbc("prog.bas", "-o", "-")
        self.assertEqual((r.status, r.l_args), (0, None))
        self.assertEqual(r.out.encode("latin-1"), asm_bytes(WARN_ASM))
        self.assertEqual(r.err, "file prog.bas at line 2 .\nX = X * 0\nWarning: Multiplication with 0\n")

    def test_runnable(self):
        # The head goes on into the program, which exits after its last
        # statement; the option goes with every form of the command line.
        runnable = GOOD_ASM[:-len(TAIL)]
        runnable = [l for l in runnable if l not in ("  mov ah,4Ch", "  int 21h")] + ["  mov ax,4C00h", "  int 21h"]
        runnable += TAIL
        for args, output in ((["--runnable"], "tst.asm"), (["prog.bas", "--runnable"], "prog.asm"),
                             (["--runnable", "-c", "-o", "o.asm", "prog.bas"], "o.asm")):
            with self.subTest(args=args):
                self.write("tst.bas", GOOD)
                self.write("prog.bas", GOOD)
                r = self.sbc(*args)
                self.assertEqual((r.status, r.out, r.err), (0, "", ""))
                self.assertEqual(r.l_args, None if "-c" in args else [output])
                self.assertEqual(self.read(output), asm_bytes(runnable))
                for name in (output, "l.ran"):
                    if os.path.exists(os.path.join(self.dir, name)):
                        os.remove(os.path.join(self.dir, name))
        r = self.sbc("--runnable", "-o", "-", "prog.bas")
        self.assertEqual((r.status, r.err, r.l_args), (0, "", None))
        self.assertEqual(r.out.encode("latin-1"), asm_bytes(runnable))

    def test_compile_only(self):
        for args, output in ((["-c"], "tst.asm"), (["-c", "tst.bas"], "tst.asm"), (["prog.bas", "-c"], "prog.asm"),
                             (["-c", "-o", "o.asm", "prog.bas"], "o.asm")):
            with self.subTest(args=args):
                self.write("tst.bas", GOOD)
                self.write("prog.bas", GOOD)
                r = self.sbc(*args)
                self.assertEqual((r.status, r.out, r.err, r.l_args), (0, "", "", None))
                self.assertEqual(self.read(output), asm_bytes(GOOD_ASM))
                os.remove(os.path.join(self.dir, output))

    def test_compile_only_failure(self):
        self.write("tst.bas", BAD)
        r = self.sbc("-c")
        self.assertEqual((r.status, r.err, r.l_args), (1, "", None))
        self.assertEqual(r.out, "Error in file TST.BAS at line 2 .\nX = B\nType mismatch.\n")

    def test_help(self):
        for args in (["--help"], ["-h"], ["-c", "--help", "--frobnicate"]):
            with self.subTest(args=args):
                r = self.sbc(*args)
                self.assertEqual((r.status, r.err, r.l_args), (0, "", None))
                self.assertTrue(r.out.startswith("Usage: sbc [OPTION]... [FILE]\n"), r.out)
                for option in ("-o OUT", "-c", "--runnable", "--diagnostics=", "--help", "--version"):
                    self.assertIn(option, r.out)
                self.assertEqual(self.files(), [])

    def test_version(self):
        r = self.sbc("--version")
        self.assertEqual((r.status, r.err, r.l_args), (0, "", None))
        self.assertRegex(r.out, r"^sbc \d+\.\d+\.\d+\n$")
        self.assertEqual(self.files(), [])


class Executable(CliTest):
    """--exe writes a DOS executable under the output's name with .exe, runs
    no l, and leaves no executable behind after an error."""

    def test_names_and_no_l(self):
        for args, output in ((["--exe"], "tst.exe"), (["--exe", "prog.bas"], "prog.exe"),
                             (["sub/prog.v1.bas", "--exe"], "sub/prog.v1.exe"), (["--exe", "noext"], "noext.exe"),
                             (["--exe", "--extended", "-o", "o.bin", "prog.bas"], "o.bin")):
            with self.subTest(args=args):
                for name in ("tst.bas", "prog.bas", "sub/prog.v1.bas", "noext"):
                    self.write(name, GOOD)
                r = self.sbc(*args)
                self.assertEqual((r.status, r.out, r.err, r.l_args), (0, "", "", None))
                exe = self.read(output)
                self.assertEqual(exe[:2], b"MZ")
                self.assertNotIn("tst.asm", self.files())
                os.remove(os.path.join(self.dir, output))
        r = self.sbc("--exe", "-o", "-", "prog.bas")
        self.assertEqual((r.status, r.err), (0, ""))
        self.assertEqual(r.out.encode("latin-1")[:2], b"MZ")

    def test_error_leaves_no_executable(self):
        self.write("prog.bas", BAD)
        self.write("prog.exe", "an older program")
        r = self.sbc("--exe", "prog.bas")
        self.assertEqual((r.status, r.out, r.l_args),
                         (1, "Error in file prog.bas at line 2 .\nX = B\nType mismatch.\n", None))
        self.assertEqual(self.files(), ["prog.bas"])
        self.write("prog.bas", GOOD)
        r = self.sbc("--exe", "prog.bas", "-o", os.path.join("nowhere", "prog.exe"))
        self.assertEqual((r.status, r.out), (1, "nowhere/prog.exe: No such file or directory\n"))

    def test_program_too_large_for_an_executable(self):
        # Seven bytes of code a statement: 10,000 statements fill more than
        # the 64 KB of the one code segment, found when the code is laid out
        # at the end of the source; 70,000 make more lines than an executable
        # can hold, found while they are written (where exactly depends on the
        # output buffer), and the lines are not kept on.
        message = "X = X + 1\nProgram too large for an executable: more than 64 KB of code.\n"
        for statements in (10000, 70000):
            with self.subTest(statements=statements):
                self.write("prog.bas", "DIM X AS INTEGER\n" + "X = X + 1\n" * statements)
                r = self.sbc("--exe", "prog.bas")
                self.assertEqual((r.status, r.l_args), (1, None))
                self.assertTrue(r.out.startswith("Error in file prog.bas at line ") and r.out.endswith(message), r.out)
                line = int(r.out.split()[6])
                if statements == 10000:
                    self.assertEqual(line, 10001)
                else:
                    self.assertLess(line, 60000)
                self.assertEqual(self.files(), ["prog.bas"])

    @unittest.skipUnless(os.path.exists("/dev/full"), "no /dev/full")
    def test_output_that_fills_up(self):
        self.write("prog.bas", GOOD)
        r = self.sbc("--exe", "prog.bas", "-o", "/dev/full")
        self.assertEqual((r.status, r.out), (1, "Error writing /dev/full: No space left on device\n"))
        self.assertTrue(os.path.exists("/dev/full"))


class WrongCommandLine(CliTest):
    """A wrong command line is one line on standard error and status 2; nothing
    is read, written or run."""

    CASES = [
        (["-x"], "sbc: unknown option '-x'; try 'sbc --help'"),
        (["--frobnicate", "tst.bas"], "sbc: unknown option '--frobnicate'; try 'sbc --help'"),
        (["--help=yes"], "sbc: unknown option '--help=yes'; try 'sbc --help'"),
        (["-cx"], "sbc: unknown option '-cx'; try 'sbc --help'"),
        (["-o"], "sbc: option -o needs a file name; try 'sbc --help'"),
        (["tst.bas", "-o", ""], "sbc: option -o needs a file name; try 'sbc --help'"),
        (["-o", "a.asm", "-o", "b.asm"], "sbc: option -o given more than once; try 'sbc --help'"),
        (["tst.bas", "other.bas"], "sbc: more than one source file: 'tst.bas' and 'other.bas'; try 'sbc --help'"),
        ([""], "sbc: empty source file name; try 'sbc --help'"),
        (["-"], "sbc: the source cannot be read from standard input; try 'sbc --help'"),
        (["--diagnostics"], "sbc: option --diagnostics needs a format: gnu or classic; try 'sbc --help'"),
        (["--diagnostics=xml"], "sbc: unknown diagnostics format 'xml': use gnu or classic; try 'sbc --help'"),
        (["--diagnostics="], "sbc: unknown diagnostics format '': use gnu or classic; try 'sbc --help'"),
        (["tst.bas", "-o", "tst.bas"], "sbc: the output file would replace the source file 'tst.bas'; try 'sbc --help'"),
        (["-o", "./tst.bas"], "sbc: the output file would replace the source file 'tst.bas'; try 'sbc --help'"),
        (["tst.asm"], "sbc: the output file would replace the source file 'tst.asm'; try 'sbc --help'"),
    ]

    def test_cases(self):
        for args, message in self.CASES:
            with self.subTest(args=args):
                self.write("tst.bas", GOOD)
                self.write("tst.asm", "keep")
                r = self.sbc(*args)
                self.assertEqual((r.status, r.out, r.err, r.l_args), (2, "", message + "\n", None))
                self.assertEqual(self.read("tst.bas"), GOOD.encode("latin-1"))
                self.assertEqual(self.read("tst.asm"), b"keep")
                self.assertEqual(self.files(), ["tst.asm", "tst.bas"])

    def test_the_same_file_under_another_name(self):
        self.write("tst.bas", GOOD)
        os.symlink("tst.bas", os.path.join(self.dir, "link.asm"))
        r = self.sbc("tst.bas", "-o", "link.asm")
        self.assertEqual((r.status, r.out, r.l_args), (2, "", None))
        self.assertEqual(r.err, "sbc: the output file would replace the source file 'tst.bas'; try 'sbc --help'\n")
        self.assertEqual(self.read("tst.bas"), GOOD.encode("latin-1"))


class GnuDiagnostics(CliTest):
    """--diagnostics=gnu: FILE:LINE[:COLUMN]: error: MESSAGE, the statement
    and any notes, on standard error; the output file is the same as in the
    classic form."""

    def test_error(self):
        self.write("prog.bas", BAD)
        r = self.sbc("--diagnostics=gnu", "prog.bas")
        self.assertEqual((r.status, r.out, r.l_args), (1, "", None))
        self.assertEqual(r.err, "prog.bas:2:3: error: Type mismatch.\n  X = B\n"
                                "prog.bas:2:3: note: left operand is INTEGER, right operand is BYTE\n")
        self.assertEqual(self.read("prog.asm"), asm_bytes(BAD_ASM))

    def test_bare_source_named_as_on_disk(self):
        self.write("tst.bas", BAD)
        r = self.sbc("--diagnostics=gnu")
        self.assertEqual((r.status, r.out, r.l_args), (1, "", None))
        self.assertEqual(r.err, "tst.bas:2:3: error: Type mismatch.\n  X = B\n"
                                "tst.bas:2:3: note: left operand is INTEGER, right operand is BYTE\n")

    def test_warning(self):
        self.write("prog.bas", WARN)
        r = self.sbc("prog.bas", "--diagnostics=gnu")
        self.assertEqual((r.status, r.out, r.l_args), (0, "", ["prog.asm"]))
        self.assertEqual(r.err, "prog.bas:2: warning: Multiplication with 0\n  X = X * 0\n")
        self.assertEqual(self.read("prog.asm"), asm_bytes(WARN_ASM))

    def test_error_in_a_folder_with_standard_output(self):
        self.write("a/b.bas", "DIM X AS INTEGER\n\n  x = (1))  ' two\n")
        r = self.sbc("--diagnostics=gnu", "-o", "-", "a/b.bas")
        self.assertEqual((r.status, r.l_args), (1, None))
        self.assertEqual(r.err, "a/b.bas:3: error: Too many left parentheses: ) .\n  X = (1))\n")
        self.assertEqual(r.out.encode("latin-1"),
                         asm_bytes(HEAD + ["", ";dim x as integer", "  .DATA", "  _X dw 0", "", ";x = (1))"]))

    def test_file_errors(self):
        r = self.sbc("--diagnostics=gnu", "missing.bas")
        self.assertEqual((r.status, r.out, r.err, r.l_args),
                         (1, "", "missing.bas: No such file or directory\n", None))

    def test_classic_is_the_default(self):
        self.write("tst.bas", BAD)
        r = self.sbc("--diagnostics=classic", "-c")
        self.assertEqual((r.status, r.err, r.l_args), (1, "", None))
        self.assertEqual(r.out, "Error in file TST.BAS at line 2 .\nX = B\nType mismatch.\n")


class Install(CliTest):
    def test_install(self):
        prefix = os.path.join(self.work, "prefix")
        proc = subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", prefix],
                              capture_output=True, timeout=120)
        self.assertEqual(proc.returncode, 0, proc.stderr.decode())
        program = os.path.join(prefix, "bin", "sbc")
        self.assertTrue(os.stat(program).st_mode & stat.S_IXUSR)
        with open(os.path.join(prefix, "share", "man", "man1", "sbc.1"), "rb") as f:
            installed = f.read()
        with open(os.path.join(SOURCE_DIR, "docs", "sbc.1"), "rb") as f:
            self.assertEqual(installed, f.read())
        for document in ("language.md", "running.md"):
            self.assertTrue(os.path.exists(os.path.join(prefix, "share", "doc", "sbc", document)), document)
        self.write("tst.bas", GOOD)
        r = self.sbc("-c", program=program)
        self.assertEqual((r.status, r.out, r.err), (0, "", ""))
        self.assertEqual(self.read("tst.asm"), asm_bytes(GOOD_ASM))

    @unittest.skipUnless(shutil.which("groff"), "groff is not installed")
    def test_manual_page_is_well_formed(self):
        proc = subprocess.run(["groff", "-man", "-ww", "-z", os.path.join(SOURCE_DIR, "docs", "sbc.1")],
                              capture_output=True, timeout=60)
        self.assertEqual((proc.returncode, proc.stderr.decode()), (0, ""))


if __name__ == "__main__":
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    SBC = os.path.abspath(sys.argv[1])
    CMAKE = sys.argv[2]
    BUILD_DIR = os.path.abspath(sys.argv[3])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=1)
