#!/usr/bin/env python3
"""Checks the message tables of docs/language.md against the compiler.

Usage: check_messages.py SBC [LANGUAGE_MD]

Every row of a message table whose example is one source line in backticks is
compiled alone as tst.bas; the run must fail with status 1 (status 0 for the
warning) and its console must end in that message (for the warning, the
message after "Warning: ").  In a message, the words WORD and NAME stand for
any word.  A feature that is not built yet ("... not supported yet.") skips
its row.  Rows whose example is not a single source line are not run.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def rows(path):
    """(section, message, example) for each table row with a runnable example."""
    section = ""
    in_messages = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("## "):
                in_messages = line.startswith("## 11.")
            if line.startswith("### "):
                section = line[4:].strip()
            if not in_messages or not line.startswith("| ") or section.startswith(("Files", "\"Expected")):
                continue
            cells = [c.strip().replace("\\|", "|") for c in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
            if len(cells) != 3 or cells[0] in ("message", "number") or set(cells[0]) <= set("-"):
                continue
            m = re.fullmatch(r"`([^`]+)`", cells[2])
            if not m or "..." in m.group(1):
                continue
            yield section, cells[0], m.group(1)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    sbc = os.path.abspath(sys.argv[1])
    doc = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "docs", "language.md")
    work = tempfile.mkdtemp(prefix="sbc-doc-")
    checked = skipped = failed = 0
    try:
        for section, message, example in rows(doc):
            warning = message.endswith(" (warning)")
            if warning:
                message = message[: -len(" (warning)")]
            with open(os.path.join(work, "tst.bas"), "wb") as f:
                f.write((example + "\n").encode("latin-1"))
            with open(os.devnull, "rb") as devnull:
                proc = subprocess.run([sbc, "-c"], cwd=work, stdin=devnull, capture_output=True, timeout=60)
            lines = proc.stdout.decode("latin-1").rstrip("\n").split("\n")
            last = lines[-1]
            if last.endswith(" not supported yet."):
                skipped += 1
                continue
            checked += 1
            pattern = re.escape(message).replace("WORD", r"\S+").replace("NAME", r"\S+")
            if warning:
                ok = proc.returncode == 0 and any(re.fullmatch("Warning: " + pattern, l) for l in lines)
            else:
                ok = proc.returncode == 1 and re.fullmatch(pattern, last.rstrip(" ")) is not None \
                    and last == last.rstrip(" ") + (" " if message.endswith("dork.") else "")
            if not ok:
                failed += 1
                print(f"FAIL {section}: {example!r}\n  expected {message!r}\n"
                      f"  got status {proc.returncode}: {proc.stdout.decode('latin-1')!r}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{checked - failed} passed, {failed} failed, {skipped} skipped")
    sys.exit(1 if failed or checked == 0 else 0)


if __name__ == "__main__":
    main()
