#!/usr/bin/env python3
"""Checks that compiled programs compute what the source says.

Usage: run_semantic.py SBC [COUNT] [SEED]

Generates random programs over BYTE, INTEGER and LONG variables and array
elements with known values: assignments, IF blocks, FOR loops (number steps
of either sign and computed steps, EXIT FOR) and SELECT CASE blocks (CASE,
CASE IS with every relation, CASE ELSE, STAY, EXIT SELECT), nested in one
another. Elements are read and written with number subscripts, with
subscripts computed from the INTEGER variables P and Q, whose values lie
within every bound, and with elements of an INTEGER array as subscripts; a
FUNCTION with a local array is called among them.
Each program is compiled with SBC, the code between ".STARTUP" and the
program tail runs on a small simulator of the 8086/386 instructions the
compiler emits, and every variable and every element is compared with the
value a reference run of the source gives.
Programs whose run would trap (a division by zero or a quotient that does not
fit), loop too long, or whose number operands fold to a value the variable's
type cannot hold are skipped. The run fails when a kind of loop or case was
never checked.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

WIDTH = {"BYTE": 8, "INTEGER": 16, "LONG": 32}
PRECEDENCE = {"*": 2, "/": 2, "MOD": 2, "+": 3, "-": 3, "=": 4, "<": 4, ">": 4, "<=": 4, ">=": 4, "<>": 4,
              "AND": 6, "OR": 6, "XOR": 6}


def wrap(v, bits):
    v &= (1 << bits) - 1
    return v - (1 << bits) if v >> (bits - 1) else v


class Skip(Exception):
    pass


# ---------------------------------------------------------------- source side

def gen_expr(rnd, leaf, depth):
    """A random expression tree: ("var", name) | ("num", v) | ("elem", array, subscripts) | (op, a, b)
    | ("neg", a) | ("not", a); `leaf` makes the operands."""
    if depth == 0 or rnd.random() < 0.25:
        return leaf(rnd)
    r = rnd.random()
    if r < 0.08:
        return ("neg", gen_expr(rnd, leaf, depth - 1))
    if r < 0.14:
        return ("not", gen_expr(rnd, leaf, depth - 1))
    op = rnd.choice(["+", "-", "*", "/", "MOD", "+", "-", "*", "AND", "OR", "XOR", "=", "<", ">", "<=", ">=", "<>"])
    return (op, gen_expr(rnd, leaf, depth - 1), gen_expr(rnd, leaf, depth - 1))


class Arrays:
    """The arrays of one program: V with one subscript and W with two, of the program's type, and the
    INTEGER array Z, whose elements serve as subscripts. Every bound holds the values of the INTEGER
    variables P and Q, which no statement assigns, and every element of Z lies between them, so every
    subscript is within its bounds."""

    def __init__(self, rnd, typ, limit):
        self.typ = typ
        self.index = {"P": rnd.randint(-4, 8), "Q": rnd.randint(-4, 8)}
        low, high = min(self.index.values()), max(self.index.values())
        self.bounds = {
            name: [(low - rnd.randint(0, 3), high + rnd.randint(0, 3)) for _ in range(dims)]
            for name, dims in (("V", 1), ("W", 2), ("Z", 1))
        }
        self.values = {}
        for name, bounds in self.bounds.items():
            for key in self.keys(bounds):
                self.values[(name, key)] = rnd.randint(low, high) if name == "Z" else rnd.randint(-limit, limit)
        # F(N) keeps A and B in a local array L, whose bounds hold every subscript value
        self.local = (low - rnd.randint(0, 2), high + rnd.randint(0, 2)) if rnd.random() < 0.5 else None

    def type_of(self, name):
        return "INTEGER" if name == "Z" else self.typ

    def size(self, name):
        return WIDTH[self.type_of(name)] // 8

    @staticmethod
    def keys(bounds):
        keys = [()]
        for lo, hi in bounds:
            keys = [k + (v,) for k in keys for v in range(lo, hi + 1)]
        return keys

    def declaration(self):
        items = [f"{name}({', '.join(f'{lo} TO {hi}' for lo, hi in bounds)}) AS {self.type_of(name)}"
                 for name, bounds in self.bounds.items()]
        return "DIM " + ", ".join(items) + ", P AS INTEGER, Q AS INTEGER"

    def subscript(self, rnd, lo, hi, nested=True):
        """("sub", text, value) within lo..hi: a number, P or Q, P or Q plus or minus a number, or an
        element of Z."""
        while True:
            r = rnd.random()
            if r < 0.3:
                v = rnd.randint(lo, hi)
                return ("sub", str(v), v)
            if r < 0.85 or not nested:
                name = rnd.choice("PQ")
                v = self.index[name]
                if r < 0.65:
                    return ("sub", name, v)
                d = rnd.randint(1, 3)
                if rnd.random() < 0.5 and lo <= v + d <= hi:
                    return ("sub", f"{name} + {d}", v + d)
                if lo <= v - d <= hi:
                    return ("sub", f"{name} - {d}", v - d)
                continue
            zlo, zhi = self.bounds["Z"][0]
            inner = self.subscript(rnd, zlo, zhi, False)
            return ("sub", f"Z({inner[1]})", self.values[("Z", (inner[2],))])

    def function(self):
        """The source of F: its value is A + B, or B + B when N is L's upper bound."""
        lo, hi = self.local
        return [f"FUNCTION F (N AS INTEGER) AS {self.typ}", f"DIM L({lo} TO {hi}) AS {self.typ}", "L(N) = A",
                f"L({hi}) = B", f"RETURN L(N) + L({hi})", "END FUNCTION"]

    def call(self, rnd):
        lo, hi = self.local
        return ("call", self.subscript(rnd, lo, hi), hi)

    def element(self, rnd, names=("V", "W")):
        name = rnd.choice(names)
        return ("elem", name, tuple(self.subscript(rnd, lo, hi) for lo, hi in self.bounds[name]))

    def offset(self, name, key):
        """The byte offset of an element: the last subscript varies fastest."""
        offset, stride = 0, self.size(name)
        for (lo, hi), v in reversed(list(zip(self.bounds[name], key))):
            offset += (v - lo) * stride
            stride *= hi - lo + 1
        return offset

    def memory(self, values):
        """The bytes of every array holding `values`."""
        memory = {}
        for name, bounds in self.bounds.items():
            size = self.size(name)
            data = bytearray(self.offset(name, tuple(hi for lo, hi in bounds)) + size)
            for key in self.keys(bounds):
                at = self.offset(name, key)
                data[at:at + size] = (values[(name, key)] & ((1 << 8 * size) - 1)).to_bytes(size, "little")
            memory[name] = data
        return memory

    def read_back(self, memory):
        values = {}
        for name, bounds in self.bounds.items():
            size = self.size(name)
            for key in self.keys(bounds):
                at = self.offset(name, key)
                values[(name, key)] = wrap(int.from_bytes(memory[name][at:at + size], "little"), 8 * size)
        return values




def text(e, parent_prec=99, right=False):
    kind = e[0]
    if kind == "var":
        return e[1]
    if kind == "num":
        return str(e[1])
    if kind == "elem":
        return f"{e[1]}({', '.join(sub[1] for sub in e[2])})"
    if kind == "call":
        return f"F({e[1][1]})"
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
    if kind == "elem":
        return env[(e[1], tuple(sub[2] for sub in e[2]))], False
    if kind == "call":
        return wrap((env["A"] if e[1][2] != e[2] else env["B"]) + env["B"], bits), False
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

REG16 = ["ax", "bx", "cx", "dx"]
REG8L = ["al", "bl", "cl", "dl"]
REG8H = ["ah", "bh", "ch", "dh"]
REG32 = ["eax", "ebx", "ecx", "edx"]


class Machine:
    def __init__(self, memory, sizes, arrays=None):
        self.r = [0, 0, 0, 0]  # eax..edx as unsigned 32-bit
        self.index = {"si": 0, "di": 0, "bp": 0, "sp": 0xFFF0}  # the other 16-bit registers, unsigned
        self.stack = bytearray(0x10000)  # the stack segment
        self.equates = {}  # name -> value of the EQU lines
        self.mem = dict(memory)  # name -> signed value
        self.size = dict(sizes)  # name -> bytes
        self.arrays = dict(arrays or {})  # name -> bytes of the array
        self.temp = bytearray(256)
        self.zf = self.sf = self.of = self.cf = False

    def place(self, operand):
        """(bytes, offset, bits) of a memory operand with a size prefix, or None."""
        m = re.fullmatch(r"(byte|word|dword) ptr\[(\$_temp_data|_(\w+)|bp)(?:\+(si|di))?(?:([+-]) ?(-?\d+))?\]",
                         operand)
        if not m:
            return None
        bits = {"byte": 8, "word": 16, "dword": 32}[m.group(1)]
        data = self.stack if m.group(2) == "bp" else self.temp if m.group(3) is None else self.arrays[m.group(3)]
        offset = (self.index[m.group(4)] if m.group(4) else 0) + int(m.group(6) or 0) * (-1 if m.group(5) == "-" else 1)
        if m.group(2) == "bp":
            offset = (offset + self.index["bp"]) & 0xFFFF
        if offset < 0 or offset + bits // 8 > len(data):
            raise AssertionError(f"{operand} addresses offset {offset}, outside its {len(data)} bytes")
        return data, offset, bits

    def reg(self, name):
        if name in REG32:
            return REG32.index(name), 32, 0
        if name in REG16:
            return REG16.index(name), 16, 0
        if name in REG8L:
            return REG8L.index(name), 8, 0
        if name in REG8H:
            return REG8H.index(name), 8, 8
        return None

    def read(self, operand, bits_hint=None):
        operand = operand.strip()
        if operand in self.index:
            return wrap(self.index[operand], 16), 16
        if operand in self.equates:
            return self.equates[operand], 16
        r = self.reg(operand)
        if r:
            i, bits, shift = r
            return wrap(self.r[i] >> shift, bits), bits
        place = self.place(operand)
        if place:
            data, off, bits = place
            v = int.from_bytes(data[off:off + bits // 8], "little")
            return wrap(v, bits), bits
        if operand.startswith("_"):
            name = operand[1:]
            return self.mem[name], self.size[name] * 8
        if re.fullmatch(r"-?\d+", operand):
            bits = bits_hint or 32
            v = int(operand)
            if wrap(v, bits) != v and not (0 <= v < (1 << bits)):
                raise AssertionError(f"immediate {v} does not fit {bits} bits")
            return wrap(v, bits), bits
        raise AssertionError(f"unknown operand {operand!r}")

    def write(self, operand, value):
        operand = operand.strip()
        if operand in self.index:
            self.index[operand] = value & 0xFFFF
            return
        r = self.reg(operand)
        if r:
            i, bits, shift = r
            mask = ((1 << bits) - 1) << shift
            self.r[i] = (self.r[i] & ~mask) | ((value << shift) & mask)
            self.r[i] &= 0xFFFFFFFF
            return
        place = self.place(operand)
        if place:
            data, off, bits = place
            data[off:off + bits // 8] = (value & ((1 << bits) - 1)).to_bytes(bits // 8, "little")
            return
        if operand.startswith("_"):
            name = operand[1:]
            self.mem[name] = wrap(value, self.size[name] * 8)
            return
        raise AssertionError(f"cannot write {operand!r}")

    def width(self, a, b=None):
        for o in (a, b):
            if o is None:
                continue
            o = o.strip()
            if o in self.index:
                return 16
            if self.reg(o):
                return self.reg(o)[1]
            if "ptr" in o:
                return {"byte": 8, "word": 16, "dword": 32}[o.split()[0]]
            if o.startswith("_"):
                return self.size[o[1:]] * 8
        raise AssertionError(f"no operand size in {a!r}, {b!r}")

    def flags(self, result, bits):
        v = wrap(result, bits)
        self.zf = v == 0
        self.sf = v < 0

    def push(self, value, bits):
        self.index["sp"] = (self.index["sp"] - bits // 8) & 0xFFFF
        at = self.index["sp"]
        self.stack[at:at + bits // 8] = (value & ((1 << bits) - 1)).to_bytes(bits // 8, "little")

    def pop(self, bits):
        at = self.index["sp"]
        self.index["sp"] = (at + bits // 8) & 0xFFFF
        return wrap(int.from_bytes(self.stack[at:at + bits // 8], "little"), bits)

    def run(self, lines):
        labels = {}
        code = []
        for line in lines:
            if line.endswith(":") and line.startswith("@"):
                labels[line[:-1]] = len(code)
            elif line.endswith(":") and line.startswith("_"):
                # a procedure: the main program falls over it, a call enters it
                code.append("proc")
                labels[line[:-1]] = len(code)
            elif re.fullmatch(r"@STACK\d+ EQU -?\d+", line):
                name, _, value = line.split()
                self.equates[name] = int(value)
                code.append("endp")
            elif line.startswith(";") or line == "":
                continue
            else:
                code.append(line)
        pc = 0
        steps = 0
        while pc < len(code):
            steps += 1
            if steps > 100000:
                raise AssertionError("the code does not end")
            line = code[pc]
            pc += 1
            mnemonic, _, rest = line.partition(" ")
            args = [a for a in rest.split(",")] if rest else []
            if mnemonic == "proc":
                pc = code.index("endp", pc) + 1
            elif mnemonic == "endp":
                pass
            elif mnemonic == "push":
                bits = 16 if re.fullmatch(r" *-?\d+", args[0]) else self.width(args[0])
                self.push(self.read(args[0], bits)[0], bits)
            elif mnemonic == "pop":
                self.write(args[0], self.pop(self.width(args[0])))
            elif mnemonic == "call":
                self.push(pc, 32)  # a far return address
                pc = labels[args[0].strip()]
            elif mnemonic == "retf":
                pc = self.pop(32)
                self.index["sp"] = (self.index["sp"] + (int(args[0]) if args else 0)) & 0xFFFF
            elif mnemonic == "movzx":
                v, bits = self.read(args[1])
                self.write(args[0], v & ((1 << bits) - 1))
            elif mnemonic == "mov":
                bits = self.width(args[0], args[1])
                v, _ = self.read(args[1], bits)
                self.write(args[0], v)
            elif mnemonic in ("add", "sub", "and", "or", "xor", "cmp"):
                bits = self.width(args[0], args[1])
                a, _ = self.read(args[0], bits)
                b, _ = self.read(args[1], bits)
                if mnemonic == "add":
                    r = a + b
                    self.of = wrap(r, bits) != r
                elif mnemonic in ("sub", "cmp"):
                    r = a - b
                    self.of = wrap(r, bits) != r
                elif mnemonic == "and":
                    r, self.of = a & b, False
                elif mnemonic == "or":
                    r, self.of = a | b, False
                else:
                    r, self.of = a ^ b, False
                self.flags(r, bits)
                if mnemonic != "cmp":
                    self.write(args[0], wrap(r, bits))
            elif mnemonic in ("inc", "dec", "neg", "not"):
                bits = self.width(args[0])
                a, _ = self.read(args[0], bits)
                r = {"inc": a + 1, "dec": a - 1, "neg": -a, "not": ~a}[mnemonic]
                if mnemonic != "not":
                    self.of = wrap(r, bits) != r
                    self.flags(r, bits)
                self.write(args[0], wrap(r, bits))
            elif mnemonic in ("shl", "sar"):
                bits = self.width(args[0])
                a, _ = self.read(args[0], bits)
                n = int(args[1])
                r = a << n if mnemonic == "shl" else a >> n
                self.flags(r, bits)
                self.write(args[0], wrap(r, bits))
            elif mnemonic in ("cbw", "cwd", "cdq"):
                if mnemonic == "cbw":
                    self.write("ax", wrap(self.read("al")[0], 16))
                elif mnemonic == "cwd":
                    self.write("dx", -1 if self.read("ax")[0] < 0 else 0)
                else:
                    self.write("edx", -1 if self.read("eax")[0] < 0 else 0)
            elif mnemonic == "imul":
                bits = self.width(args[0])
                b, _ = self.read(args[0], bits)
                acc = {8: "al", 16: "ax", 32: "eax"}[bits]
                p = self.read(acc)[0] * b
                if bits == 8:
                    self.write("ax", p)
                else:
                    self.write(acc, p)
                    self.write({16: "dx", 32: "edx"}[bits], p >> bits)
            elif mnemonic == "idiv":
                bits = self.width(args[0])
                d, _ = self.read(args[0], bits)
                if bits == 8:
                    n = self.read("ax")[0]
                else:
                    lo = self.read({16: "ax", 32: "eax"}[bits])[0] & ((1 << bits) - 1)
                    hi = self.read({16: "dx", 32: "edx"}[bits])[0]
                    n = (hi << bits) | lo
                if d == 0:
                    raise AssertionError("division by zero at run time")
                q = abs(n) // abs(d)
                if (n < 0) != (d < 0):
                    q = -q
                rem = n - q * d
                if wrap(q, bits) != q:
                    raise AssertionError("quotient overflow at run time")
                if bits == 8:
                    self.write("al", q)
                    self.write("ah", rem)
                else:
                    self.write({16: "ax", 32: "eax"}[bits], q)
                    self.write({16: "dx", 32: "edx"}[bits], rem)
            elif mnemonic.startswith("j"):
                target = args[0].strip()
                taken = {
                    "jmp": True, "je": self.zf, "jz": self.zf, "jne": not self.zf, "jnz": not self.zf,
                    "jl": self.sf != self.of, "jge": self.sf == self.of,
                    "jle": self.zf or self.sf != self.of, "jg": not self.zf and self.sf == self.of,
                    "jns": not self.sf,
                }[mnemonic]
                if taken:
                    if target == "$+5":
                        pc += 1  # over the following near jump
                    elif target in labels:
                        pc = labels[target]
                    else:
                        raise AssertionError(f"jump to the missing label {target}")
            else:
                raise AssertionError(f"unknown instruction {line!r}")


def code_lines(asm):
    lines = asm.split("\r\n")
    start = lines.index("  int 21h") + 1
    end = max(i for i, l in enumerate(lines) if l.startswith("  $TEMPVARSIZE equ"))
    return [l[2:] if l.startswith("  ") else l for l in lines[start:end]
            if l.strip() not in (".CODE", ".DATA") and not re.match(r"^  _\w+ d[bwd] ", l)]


# ------------------------------------------------------------ statements side

MAX_PASSES = 40  # passes of one loop; longer runs are skipped
RELATIONS = ["=", "<", ">", "<=", ">=", "<>"]


class ExitStructure(Exception):
    """EXIT FOR or EXIT SELECT on its way to the structure it leaves."""

    def __init__(self, kind):
        super().__init__(kind)
        self.kind = kind


class Generator:
    """Random statements of one program. Loop variables are never assigned in
    their loop, and loop bounds come from the small variables M and N, numbers
    and outer loop variables, so every loop ends after a few passes."""

    def __init__(self, rnd, typ, arrays):
        self.rnd = rnd
        self.typ = typ
        self.numbers = typ == "INTEGER"  # number literals are INTEGER
        self.arrays = arrays  # the program's arrays, or None

    def expr(self, names, depth):
        def leaf(rnd):
            if self.arrays and self.arrays.local and rnd.random() < 0.1:
                return self.arrays.call(rnd)
            if self.arrays and rnd.random() < 0.3:
                return self.arrays.element(rnd)
            if not self.numbers or rnd.random() < 0.7:
                return ("var", rnd.choice(names))
            return ("num", rnd.choice([0, 1, 2, 3, 4, 5, 7, 8, 16, 100]))

        return gen_expr(self.rnd, leaf, depth)

    def block(self, depth, loops, selects, size):
        return [self.statement(depth, loops, selects) for _ in range(size)]

    def statement(self, depth, loops, selects):
        rnd = self.rnd
        names = ["A", "B", "C", "D", "X"] + loops
        r = rnd.random()
        if depth > 0 and self.typ == "INTEGER" and len(loops) < 2 and r < 0.3:
            return self.for_loop(depth, loops, selects)
        if depth > 0 and r < 0.55:
            return self.select(depth, loops, selects)
        if depth > 0 and r < 0.7:
            then = self.block(depth - 1, loops, selects, rnd.randint(1, 2))
            other = self.block(depth - 1, loops, selects, rnd.randint(0, 2))
            return ("if", self.expr(names, rnd.randint(1, 4)), then, other)
        if (loops or selects) and r < 0.8:
            kind = "FOR" if loops and (not selects or rnd.random() < 0.5) else "SELECT"
            return ("exit", self.expr(names, rnd.randint(1, 3)), kind)
        if self.arrays and r < 0.9:
            return ("store", self.arrays.element(rnd), self.expr(names, rnd.randint(1, 5)))
        return ("assign", rnd.choice(["X", "C", "D"]), self.expr(names, rnd.randint(1, 5)))

    def bound(self, loops):
        rnd = self.rnd
        r = rnd.random()
        if r < 0.35:
            return ("num", rnd.randint(0, 9))
        if r < 0.6:
            return ("var", rnd.choice(["M", "N"] + loops))
        if r < 0.8:
            return (rnd.choice(["+", "-"]), ("var", rnd.choice(["M", "N"])), ("num", rnd.randint(1, 4)))
        if self.arrays and r < 0.9:
            return self.arrays.element(rnd, ("Z",))
        return ("-", ("var", rnd.choice(["M", "N"])), ("var", rnd.choice(["M", "N"] + loops)))

    def for_loop(self, depth, loops, selects):
        rnd = self.rnd
        var = "I" if "I" not in loops else "J"
        r = rnd.random()
        if r < 0.25:
            step = None
        elif r < 0.55:
            v = rnd.choice([1, 2, 3, -1, -2, -3])
            step = ("-", ("num", 1), ("num", 1 - v)) if rnd.random() < 0.2 else ("num", v)
            if step[0] == "num" and v < 0:
                step = ("neg", ("num", -v))
        else:
            step = rnd.choice([("var", "K"), ("neg", ("var", "K")), ("*", ("var", "K"), ("num", 2)),
                               ("+", ("var", "K"), ("var", "M")), ("-", ("var", "K"), ("num", 1))])
        body = self.block(depth - 1, loops + [var], selects, rnd.randint(1, 3))
        return ("for", var, self.bound(loops), self.bound(loops), step, body)

    def select(self, depth, loops, selects):
        rnd = self.rnd
        names = ["A", "B", "C", "D", "X", "M", "N"] + loops
        cases = []
        count = rnd.randint(1, 4)
        for i in range(count):
            last = i == count - 1
            r = rnd.random()
            if last and r < 0.4:
                form = ("else",)
            elif r < 0.6:
                form = ("value", self.expr(names, rnd.randint(0, 2)))
            else:
                form = ("is", rnd.choice(RELATIONS), self.expr(names, rnd.randint(0, 2)))
            body = self.block(depth - 1, loops, selects + 1, rnd.randint(0, 2))
            cases.append((form, body, not last and rnd.random() < 0.3))
        return ("select", self.expr(names, rnd.randint(0, 3)), cases)


def step_text(step):
    # a negative number step is written "-v", which the compiler folds
    if step[0] == "neg" and step[1][0] == "num":
        return "-" + str(step[1][1])
    return text(step)


def render(stmts, out):
    for s in stmts:
        kind = s[0]
        if kind == "assign":
            out.append(f"{s[1]} = {text(s[2])}")
        elif kind == "store":
            out.append(f"{text(s[1])} = {text(s[2])}")
        elif kind == "if":
            out.append(f"IF {text(s[1])} THEN")
            render(s[2], out)
            if s[3]:
                out.append("ELSE")
                render(s[3], out)
            out.append("END IF")
        elif kind == "exit":
            out += [f"IF {text(s[1])} THEN", f"EXIT {s[2]}", "END IF"]
        elif kind == "for":
            _, var, start, end, step, body = s
            head = f"FOR {var} = {text(start)} TO {text(end)}"
            out.append(head + (f" STEP {step_text(step)}" if step else ""))
            render(body, out)
            out.append(f"NEXT {var}")
        else:
            _, selector, cases = s
            out.append(f"SELECT CASE {text(selector)}")
            for form, body, stay in cases:
                if form[0] == "else":
                    out.append("CASE ELSE")
                elif form[0] == "value":
                    out.append(f"CASE {text(form[1])}")
                else:
                    out.append(f"CASE IS {form[1]} {text(form[2], 4)}")
                render(body, out)
                if stay:
                    out.append("STAY")
            out.append("END SELECT")
    return out


def has_kind(e, kind):
    return e[0] == kind or any(isinstance(part, tuple) and has_kind(part, kind) for part in e[1:])


def holds(relation, a, b):
    return {"=": a == b, "<": a < b, ">": a > b, "<=": a <= b, ">=": a >= b, "<>": a != b}[relation]


class Reference:
    """Runs the statements on the values of the source, as the program does."""

    def __init__(self, env, bits):
        self.env = env
        self.bits = bits
        self.seen = set()  # the kinds of loops and cases that ran

    def value(self, e):
        if has_kind(e, "elem"):
            self.seen.add("element read")
        if has_kind(e, "call"):
            self.seen.add("function call")
        return evaluate(e, self.env, self.bits)[0]

    def block(self, stmts):
        for s in stmts:
            self.statement(s)

    def statement(self, s):
        kind = s[0]
        if kind == "assign":
            self.env[s[1]] = self.value(s[2])
        elif kind == "store":
            target = s[1]
            self.env[(target[1], tuple(sub[2] for sub in target[2]))] = self.value(s[2])
            self.seen.add("element stored")
        elif kind == "if":
            self.block(s[2] if self.value(s[1]) != 0 else s[3])
        elif kind == "exit":
            if self.value(s[1]) != 0:
                self.seen.add("EXIT " + s[2])
                raise ExitStructure(s[2])
        elif kind == "for":
            self.for_loop(*s[1:])
        else:
            self.select(*s[1:])

    def for_loop(self, var, start, end, step, body):
        # the end value and the step are computed before the start value
        end_value = self.value(end)
        step_value = 1 if step is None else self.value(step)
        if step is None or evaluate(step, self.env, self.bits)[1]:
            self.seen.add("FOR number step " + ("< 0" if step_value < 0 else "> 0"))
        else:
            self.seen.add("FOR computed step " + ("< 0" if step_value < 0 else ">= 0"))
        self.env[var] = self.value(start)
        passes = 0
        while not (self.env[var] < end_value if step_value < 0 else self.env[var] > end_value):
            passes += 1
            if passes > MAX_PASSES:
                raise Skip()
            try:
                self.block(body)
            except ExitStructure as leave:
                if leave.kind != "FOR":
                    raise
                return
            self.env[var] = wrap(self.env[var] + step_value, self.bits)

    def select(self, selector, cases):
        chosen = self.value(selector)
        stayed = False
        for form, body, stay in cases:
            if stayed:
                self.seen.add("STAY")
            elif form[0] == "value":
                if chosen != self.value(form[1]):
                    continue
            elif form[0] == "is":
                if not holds(form[1], chosen, self.value(form[2])):
                    continue
            self.seen.add("CASE " + (form[0] if form[0] != "is" else "IS " + form[1]))
            try:
                self.block(body)
            except ExitStructure as leave:
                if leave.kind != "SELECT":
                    raise
                return
            if not stay:
                return
            stayed = True


FEATURES = ["FOR number step > 0", "FOR number step < 0", "FOR computed step >= 0", "FOR computed step < 0",
            "EXIT FOR", "CASE value", "CASE else", "STAY", "EXIT SELECT", "element read", "element stored",
            "function call"] + \
           ["CASE IS " + r for r in RELATIONS]


# ---------------------------------------------------------------------- main

def main():
    sbc = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rnd = random.Random(seed)
    work = tempfile.mkdtemp(prefix="sbc-semantic-")
    failures = checked = skipped = 0
    covered = {f: 0 for f in FEATURES}
    try:
        for case in range(count):
            typ = rnd.choice(["BYTE", "INTEGER", "LONG", "INTEGER"])
            bits = WIDTH[typ]
            limit = {8: 100, 16: 3000, 32: 100000}[bits]
            env = {n: rnd.randint(-limit, limit) for n in ["A", "B", "C", "D"]}
            env.update(X=0, I=0, J=0, M=rnd.randint(-3, 8), N=rnd.randint(-3, 8), K=rnd.choice([-3, -2, -1, 1, 2, 3]))
            arrays = Arrays(rnd, typ, limit) if rnd.random() < 0.5 else None
            scalars = dict(env)
            sizes = {n: bits // 8 for n in env}
            if arrays:
                env.update(arrays.values)
                scalars.update(arrays.index)
                sizes.update({n: 2 for n in arrays.index})
            statements = Generator(rnd, typ, arrays).block(rnd.randint(1, 3), [], 0, rnd.randint(1, 3))
            reference = Reference(dict(env), bits)
            try:
                reference.block(statements)
            except Skip:
                skipped += 1
                continue
            expected = reference.env
            names = ", ".join(f"{n} AS {typ}" for n in env if isinstance(n, str))
            declarations = [f"DIM {names}"] + ([arrays.declaration()] if arrays else [])
            if arrays and arrays.local:
                declarations += arrays.function()
            source = "\n".join(declarations + render(statements, [])) + "\n"
            with open(os.path.join(work, "tst.bas"), "w") as f:
                f.write(source)
            proc = subprocess.run([sbc], cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                                  env={"PATH": "/nonexistent"}, timeout=30)
            if proc.returncode != 0:
                out = proc.stdout.decode()
                # refusals the source deserves: more than 100 records or 200
                # tokens, a division by a number that folds to 0, or a folded
                # number too large for its instruction
                if any(m in out for m in ("Formula too complex.", "Statement too complex", "Division through 0",
                                          "Number too large for ")):
                    skipped += 1
                    continue
                print(f"FAIL compile\n{source}{out}")
                failures += 1
                continue
            with open(os.path.join(work, "tst.asm"), "rb") as f:
                asm = f.read().decode()
            machine = Machine(scalars, sizes, arrays.memory(env) if arrays else None)
            try:
                machine.run(code_lines(asm))
                got = {n: machine.mem[n] for n in expected if isinstance(n, str)}
                if arrays:
                    got.update(arrays.read_back(machine.arrays))
                problems = {n: (got[n], expected[n]) for n in expected if got[n] != expected[n]}
            except AssertionError as err:
                problems = {"run": str(err)}
            checked += 1
            if problems:
                failures += 1
                print(f"FAIL values (got, expected) {problems} with {env}\n{source}{asm}")
                if failures > 3:
                    break
            else:
                for feature in reference.seen:
                    covered[feature] += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{checked} programs checked, {skipped} skipped, {failures} failed")
    print("checked runs of: " + ", ".join(f"{f} {n}" for f, n in covered.items()))
    missing = [f for f, n in covered.items() if n == 0]
    if missing:
        print("never checked: " + ", ".join(missing))
    sys.exit(1 if failures or checked == 0 or missing else 0)


if __name__ == "__main__":
    main()
