#!/usr/bin/env python3
"""Checks that compiled expressions compute what the source says.

Usage: run_semantic.py SBC [COUNT] [SEED]

Generates random assignments and IF conditions over BYTE, INTEGER and LONG
variables with known values, compiles each program with "SBC --runnable",
assembles and runs it on the x86 emulator of tests/exec with the variables
preset to those values, and compares every variable at the exit with the
value a reference evaluation of the source gives. Cases whose run would trap (a
division by zero or a quotient that does not fit) or whose number operands
fold to a value the variable's type cannot hold are skipped.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "exec"))
import run_x86  # noqa: E402

WIDTH = {"BYTE": 8, "INTEGER": 16, "LONG": 32}
PRECEDENCE = {"*": 2, "/": 2, "MOD": 2, "+": 3, "-": 3, "=": 4, "<": 4, ">": 4, "<=": 4, ">=": 4, "<>": 4,
              "AND": 6, "OR": 6, "XOR": 6}


def wrap(v, bits):
    v &= (1 << bits) - 1
    return v - (1 << bits) if v >> (bits - 1) else v


class Skip(Exception):
    pass


# ---------------------------------------------------------------- source side

def gen_expr(rnd, names, depth, numbers=True):
    """A random expression tree: ("var", name) | ("num", v) | (op, a, b) | ("neg", a) | ("not", a)."""
    if depth == 0 or rnd.random() < 0.25:
        if not numbers or rnd.random() < 0.7:
            return ("var", rnd.choice(names))
        return ("num", rnd.choice([0, 1, 2, 3, 4, 5, 7, 8, 16, 100]))
    r = rnd.random()
    if r < 0.08:
        return ("neg", gen_expr(rnd, names, depth - 1, numbers))
    if r < 0.14:
        return ("not", gen_expr(rnd, names, depth - 1, numbers))
    op = rnd.choice(["+", "-", "*", "/", "MOD", "+", "-", "*", "AND", "OR", "XOR", "=", "<", ">", "<=", ">=", "<>"])
    return (op, gen_expr(rnd, names, depth - 1, numbers), gen_expr(rnd, names, depth - 1, numbers))


def text(e, parent_prec=99, right=False):
    kind = e[0]
    if kind == "var":
        return e[1]
    if kind == "num":
        return str(e[1])
    if kind in ("neg", "not"):
        inner = text(e[1], 0)
        return "(" + ("-" if kind == "neg" else "NOT ") + inner + ")"
    p = PRECEDENCE[kind]
    s = text(e[1], p) + " " + kind + " " + text(e[2], p, True)
    if p > parent_prec or (p == parent_prec and right) or (p == 4 and parent_prec == 4):
        return "(" + s + ")"
    return s


def evaluate(e, env, bits):
    """The value at run time; also reports whether only numbers took part (folded at compile time)."""
    kind = e[0]
    if kind == "var":
        return env[e[1]], False
    if kind == "num":
        return e[1], True
    if kind in ("neg", "not"):
        v, const = evaluate(e[1], env, bits)
        r = -v if kind == "neg" else ~v
        return (wrap(r, 32), True) if const else (wrap(r, bits), False)
    a, ca = evaluate(e[1], env, bits)
    b, cb = evaluate(e[2], env, bits)
    const = ca and cb
    w = 32 if const else bits
    op = kind
    if op == "+":
        r = a + b
    elif op == "-":
        r = a - b
    elif op == "*":
        r = a * b
    elif op in ("/", "MOD"):
        if b == 0:
            raise Skip()
        q = abs(a) // abs(b)
        if (a < 0) != (b < 0):
            q = -q
        if op == "/":
            if not const and wrap(q, bits) != q:
                raise Skip()  # the quotient does not fit: idiv traps
            r = q
        else:
            r = a - q * b
    elif op == "AND":
        r = a & b
    elif op == "OR":
        r = a | b
    elif op == "XOR":
        r = a ^ b
    else:
        r = -1 if {"=": a == b, "<": a < b, ">": a > b, "<=": a <= b, ">=": a >= b, "<>": a != b}[op] else 0
    r = wrap(r, w)
    if const and wrap(r, bits) != r:
        raise Skip()  # a folded number the operand type cannot hold
    return r, const


# --------------------------------------------------------------- machine side

def run_program(asm, env):
    """The globals after the program ran on the executor, starting from env;
    a run that does not end well gives {"run": the failure}."""
    try:
        return run_x86.run(asm, max_steps=200_000, presets=env).values()
    except run_x86.ExecutionError as err:
        return {"run": str(err)}


# ---------------------------------------------------------------------- main

def main():
    sbc = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rnd = random.Random(seed)
    work = tempfile.mkdtemp(prefix="sbc-semantic-")
    failures = checked = skipped = 0
    try:
        for case in range(count):
            typ = rnd.choice(["BYTE", "INTEGER", "LONG", "INTEGER"])
            bits = WIDTH[typ]
            names = ["A", "B", "C", "D"]
            limit = {8: 100, 16: 3000, 32: 100000}[bits]
            env = {n: rnd.randint(-limit, limit) for n in names}
            env["X"] = 0
            statements = []
            expected = dict(env)
            try:
                for _ in range(rnd.randint(1, 3)):
                    # number literals are INTEGER, so BYTE and LONG expressions have none
                    e = gen_expr(rnd, names, rnd.randint(1, 8), typ == "INTEGER")
                    value, const = evaluate(e, expected, bits)
                    if rnd.random() < 0.7:
                        statements.append(f"X = {text(e)}")
                        expected["X"] = value
                    else:
                        other = rnd.choice(names)
                        statements += [f"IF {text(e)} THEN", f"X = {other}", "ELSE", f"X = X - {other}", "END IF"]
                        expected["X"] = expected[other] if value != 0 else wrap(expected["X"] - expected[other], bits)
            except Skip:
                skipped += 1
                continue
            source = f"DIM A AS {typ}, B AS {typ}, C AS {typ}, D AS {typ}, X AS {typ}\n" + "\n".join(statements) + "\n"
            with open(os.path.join(work, "tst.bas"), "w") as f:
                f.write(source)
            proc = subprocess.run([sbc, "--runnable"], cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                                  env={"PATH": "/nonexistent"}, timeout=30)
            if proc.returncode != 0:
                out = proc.stdout.decode()
                # refusals the source deserves: more than 100 records or 200
                # tokens, or a division by a number that folds to 0
                if any(m in out for m in ("Formula too complex.", "Statement too complex", "Division through 0")):
                    skipped += 1
                    continue
                print(f"FAIL compile\n{source}{out}")
                failures += 1
                continue
            with open(os.path.join(work, "tst.asm"), "rb") as f:
                asm = f.read().decode()
            final = run_program(asm, env)
            problems = {n: (final.get(n), expected.get(n)) for n in set(expected) | set(final)
                        if final.get(n) != expected.get(n)}
            checked += 1
            if problems:
                failures += 1
                print(f"FAIL values (got, expected) {problems} with {env}\n{source}{asm}")
                if failures > 3:
                    break
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{checked} programs checked, {skipped} skipped, {failures} failed")
    sys.exit(1 if failures or checked == 0 else 0)


if __name__ == "__main__":
    main()
