#!/usr/bin/env python3
"""Checks that compiled programs compute what the source says.

Usage: run_semantic.py SBC [COUNT] [SEED]

Generates random programs over BYTE, INTEGER and LONG variables and array
elements with known values: assignments, IF blocks, FOR loops (number steps
of either sign and computed steps, EXIT FOR), DO loops (WHILE or UNTIL at
either end, or left with EXIT DO), SELECT CASE blocks (CASE, CASE IS with
every relation, CASE ELSE, STAY, EXIT SELECT), nested in one another, and
SUBs and FUNCTIONs with parameters and locals, defined between statements
of the main program and called from it, from each other and recursively,
with RETURN inside their structures. Elements are read and written with
number subscripts, with subscripts computed from the INTEGER variables P
and Q, whose values lie within every bound, and with elements of an INTEGER
array as subscripts; a FUNCTION with a local array is called among them.
Deep expressions run out of registers and spill.

Each program is compiled with "SBC --runnable", assembled and run on the x86
emulator of tests/exec with the variables and elements preset to their
values, and every variable and every element at the exit is compared with
the value a reference run of the source gives. Programs whose run would trap
(a division by zero or a quotient that does not fit), loop too long, make
too many calls, or whose number operands fold to a value the variable's type
cannot hold are skipped. The run fails when a kind of loop, case or call was
never checked.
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
    if kind == "fcall":
        return f"{e[1]}({', '.join(text(a) for a in (e[2],) + e[3])})"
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
    if kind == "fcall":
        # the depth argument is INTEGER whatever the program's type
        depth = evaluate(e[2], env, 16)[0]
        values = [evaluate(a, env, bits)[0] for a in e[3]]
        return CALLS.call(e[1], depth, values, env), False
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

def run_program(asm, presets, arrays):
    """The final values of the program's variables and elements, by the names
    and keys of the source, after it ran on the executor from `presets`."""
    result = run_x86.run(asm, max_steps=MAX_STEPS, presets=presets)
    if result.exit_status != 0:
        raise run_x86.ExecutionError("interrupt", f"exit status {result.exit_status}")
    got = {name: g.value() for name, g in result.globals.items() if not arrays or name not in arrays.bounds}
    if arrays:
        got.update(arrays.read_back({name: result.globals[name].data for name in arrays.bounds}))
    return got


# ------------------------------------------------------------ statements side

MAX_PASSES = 40     # passes of one loop; longer runs are skipped
MAX_CALLS = 600     # procedure calls of one run; programs that make more are skipped
MAX_STEPS = 3_000_000
RELATIONS = ["=", "<", ">", "<=", ">=", "<>"]
COUNTERS = ["R1", "R2"]             # the main program's DO counters (INTEGER)
LOCAL_COUNTERS = ["LR1", "LR2"]     # a procedure's DO counters
LOCAL_LOOPS = ["LI", "LJ"]          # a procedure's FOR variables


class ExitStructure(Exception):
    """EXIT FOR, EXIT SELECT or EXIT DO on its way to the structure it leaves."""

    def __init__(self, kind):
        super().__init__(kind)
        self.kind = kind


class Return(Exception):
    """RETURN on its way out of the procedure, with the value of a FUNCTION."""

    def __init__(self, value):
        super().__init__(value)
        self.value = value


class Procedure:
    """A generated SUB or FUNCTION: Gk (DP AS INTEGER, U1 AS type ...) AS type, or Sk (...). DP is
    the depth: the body starts with a RETURN when it is 0 or less, and calls the procedure itself
    only with DP - 1, so that every recursion ends."""

    def __init__(self, name, is_function, params, locals_):
        self.name = name
        self.is_function = is_function
        self.params = params    # the parameters of the program's type, after DP
        self.locals = locals_   # the locals of the program's type
        self.body = []          # statements, the guard first


class Scope:
    """What the statements of one body may use."""

    def __init__(self, names, targets, loop_names, counters, functions, subs, stores, procedure=None):
        self.names = names            # variables of the program's type that expressions read
        self.targets = targets        # variables of the program's type that assignments write
        self.loop_names = loop_names  # INTEGER FOR variables, outermost first
        self.counters = counters      # INTEGER DO counters, outermost first
        self.functions = functions    # FUNCTIONs the expressions may call
        self.subs = subs              # SUBs the statements may call
        self.stores = stores          # whether elements may be stored
        self.procedure = procedure    # the procedure whose body this is, None in the main program


class Generator:
    """Random statements of one program. Loop variables and DO counters are
    never assigned in their loop, loop bounds come from the small variables M
    and N, numbers and outer loop variables, and DO counters start at 0 to 3
    and count down, so every loop ends after a few passes. FUNCTIONs write
    only their parameters and locals, so an expression's value does not
    depend on the order in which its calls are made; SUBs, called as
    statements, write globals."""

    def __init__(self, rnd, typ, arrays):
        self.rnd = rnd
        self.typ = typ
        self.numbers = typ == "INTEGER"  # number literals are INTEGER
        self.arrays = arrays  # the program's arrays, or None
        self.procedures = []
        self.scope = self.main_scope()

    def main_scope(self):
        functions = [p for p in self.procedures if p.is_function]
        subs = [p for p in self.procedures if not p.is_function]
        return Scope(["A", "B", "C", "D", "X"], ["X", "C", "D"], ["I", "J"], COUNTERS, functions, subs, True)

    def depth_argument(self, callee):
        procedure = self.scope.procedure
        if procedure is not None and (callee is procedure or self.rnd.random() < 0.5):
            return ("-", ("var", "DP"), ("num", 1))
        return ("num", self.rnd.randint(0, 2))

    def call(self, callee, depth):
        args = tuple(self.expr(self.scope.names, depth) for _ in callee.params)
        return (callee.name, self.depth_argument(callee), args)

    def expr(self, names, depth):
        def leaf(rnd):
            if self.scope.functions and depth > 0 and rnd.random() < 0.08:
                return ("fcall",) + self.call(rnd.choice(self.scope.functions), min(depth - 1, 2))
            if self.arrays and self.arrays.local and rnd.random() < 0.1:
                return self.arrays.call(rnd)
            if self.arrays and rnd.random() < 0.3:
                return self.arrays.element(rnd)
            if not self.numbers or rnd.random() < 0.7:
                return ("var", rnd.choice(names))
            return ("num", rnd.choice([0, 1, 2, 3, 4, 5, 7, 8, 16, 100]))

        return gen_expr(self.rnd, leaf, depth)

    def block(self, depth, loops, selects, dos, size):
        return [self.statement(depth, loops, selects, dos) for _ in range(size)]

    def statement(self, depth, loops, selects, dos):
        rnd = self.rnd
        scope = self.scope
        names = scope.names + loops
        r = rnd.random()
        if depth > 0 and self.typ == "INTEGER" and len(loops) < 2 and r < 0.22:
            return self.for_loop(depth, loops, selects, dos)
        if depth > 0 and dos < 2 and r < 0.32:
            return self.do_loop(depth, loops, selects, dos)
        if depth > 0 and r < 0.5:
            return self.select(depth, loops, selects, dos)
        if depth > 0 and r < 0.64:
            then = self.block(depth - 1, loops, selects, dos, rnd.randint(1, 2))
            other = self.block(depth - 1, loops, selects, dos, rnd.randint(0, 2))
            return ("if", self.expr(names, rnd.randint(1, 4)), then, other)
        kinds = [kind for kind, open_ in (("FOR", loops), ("SELECT", selects), ("DO", dos)) if open_]
        if kinds and r < 0.74:
            return ("exit", self.expr(names, rnd.randint(1, 3)), rnd.choice(kinds))
        if scope.procedure is not None and (loops or selects or dos) and r < 0.81:
            value = self.expr(names, rnd.randint(1, 3)) if scope.procedure.is_function else None
            return ("return", self.expr(names, rnd.randint(1, 2)), value)
        if scope.subs and r < 0.82:
            return ("scall",) + self.call(rnd.choice(scope.subs), 2)
        if scope.stores and self.arrays and r < 0.9:
            return ("store", self.arrays.element(rnd), self.expr(names, rnd.randint(1, 5)))
        return ("assign", rnd.choice(scope.targets), self.expr(names, rnd.randint(1, 5)))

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

    def for_loop(self, depth, loops, selects, dos):
        rnd = self.rnd
        var = self.scope.loop_names[len(loops)]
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
        body = self.block(depth - 1, loops + [var], selects, dos, rnd.randint(1, 3))
        return ("for", var, self.bound(loops), self.bound(loops), step, body)

    def do_loop(self, depth, loops, selects, dos):
        rnd = self.rnd
        form = rnd.choice(["WHILE", "UNTIL", "LOOP WHILE", "LOOP UNTIL", "EXIT"])
        body = self.block(depth - 1, loops, selects, dos + 1, rnd.randint(1, 2))
        return ("do", self.scope.counters[dos], rnd.randint(0, 3), form, body)

    def select(self, depth, loops, selects, dos):
        rnd = self.rnd
        names = self.scope.names + ["M", "N"] + loops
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
            body = self.block(depth - 1, loops, selects + 1, dos, rnd.randint(0, 2))
            cases.append((form, body, not last and rnd.random() < 0.3))
        return ("select", self.expr(names, rnd.randint(0, 3)), cases)

    def procedure(self, is_function):
        """A new SUB or FUNCTION that may call itself and the procedures before it."""
        rnd = self.rnd
        k = len(self.procedures) + 1
        params = ["U1", "U2"][:rnd.randint(1, 2)]
        locals_ = ["L1", "L2"] if is_function else []
        proc = Procedure(("G" if is_function else "S") + str(k), is_function, params, locals_)
        earlier = self.procedures
        functions = [p for p in earlier if p.is_function] + ([proc] if is_function else [])
        subs = [] if is_function else [p for p in earlier if not p.is_function] + [proc]
        names = params + locals_ + ["A", "B", "C", "D", "X"]
        targets = params + locals_ if is_function else params + ["X", "C", "D"]
        self.scope = Scope(names, targets, LOCAL_LOOPS, LOCAL_COUNTERS, functions, subs, not is_function, proc)
        if is_function:
            # the value at depth 0 calls nothing; the locals' first values
            # read the parameters and globals only
            saved = self.scope
            self.scope = Scope(params + ["A", "B"], [], [], [], [], [], False, proc)
            guard = self.expr(self.scope.names, rnd.randint(0, 2))
            self.scope = Scope(params + ["A", "B", "C"], [], [], [], functions, [], False, proc)
            proc.body.append(("guard", guard))
            for name in locals_:
                proc.body.append(("assign", name, self.expr(self.scope.names, rnd.randint(0, 3))))
            self.scope = saved
        else:
            proc.body.append(("guard", None))
        proc.body += self.block(rnd.randint(1, 2), [], 0, 0, rnd.randint(1, 3))
        if is_function:
            proc.body.append(("return", None, self.expr(names, rnd.randint(1, 4))))
        self.procedures.append(proc)
        self.scope = self.main_scope()
        return proc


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
        elif kind == "scall":
            out.append(text(("fcall",) + s[1:]))
        elif kind == "if":
            out.append(f"IF {text(s[1])} THEN")
            render(s[2], out)
            if s[3]:
                out.append("ELSE")
                render(s[3], out)
            out.append("END IF")
        elif kind == "exit":
            out += [f"IF {text(s[1])} THEN", f"EXIT {s[2]}", "END IF"]
        elif kind == "guard":
            out += ["IF DP <= 0 THEN", "RETURN" if s[1] is None else f"RETURN {text(s[1])}", "END IF"]
        elif kind == "return":
            # RETURN under a condition, or as the last statement of a FUNCTION
            line = "RETURN" if s[2] is None else f"RETURN {text(s[2])}"
            out += [line] if s[1] is None else [f"IF {text(s[1])} THEN", line, "END IF"]
        elif kind == "for":
            _, var, start, end, step, body = s
            head = f"FOR {var} = {text(start)} TO {text(end)}"
            out.append(head + (f" STEP {step_text(step)}" if step else ""))
            render(body, out)
            out.append(f"NEXT {var}")
        elif kind == "do":
            _, counter, start, form, body = s
            out.append(f"{counter} = {start}")
            out.append({"WHILE": f"DO WHILE {counter} > 0", "UNTIL": f"DO UNTIL {counter} <= 0"}.get(form, "DO"))
            if form == "EXIT":
                out += [f"IF {counter} <= 0 THEN", "EXIT DO", "END IF"]
            render(body, out)
            out.append(f"{counter} = {counter} - 1")
            out.append({"LOOP WHILE": f"LOOP WHILE {counter} > 0", "LOOP UNTIL": f"LOOP UNTIL {counter} <= 0"}
                       .get(form, "LOOP"))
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


def render_procedure(proc, typ):
    params = ", ".join(["DP AS INTEGER"] + [f"{p} AS {typ}" for p in proc.params])
    head = f"FUNCTION {proc.name} ({params}) AS {typ}" if proc.is_function else f"SUB {proc.name} ({params})"
    locals_ = [f"{n} AS {typ}" for n in proc.locals] + [f"{n} AS INTEGER" for n in LOCAL_LOOPS + LOCAL_COUNTERS]
    return [head, "DIM " + ", ".join(locals_)] + render(proc.body, []) + \
        ["END FUNCTION" if proc.is_function else "END SUB"]


def has_kind(e, kind):
    return e[0] == kind or any(isinstance(part, tuple) and has_kind(part, kind) for part in e[1:])


def holds(relation, a, b):
    return {"=": a == b, "<": a < b, ">": a > b, "<=": a <= b, ">=": a >= b, "<>": a != b}[relation]


class Env:
    """The variables a procedure's body sees: its parameters and locals, then
    the globals. A name it does not own is read and written as a global."""

    def __init__(self, own, globals_):
        self.own = own
        self.globals = globals_

    def __getitem__(self, name):
        if name in self.own:
            if self.own[name] is None:
                raise AssertionError(f"{name} is read before it is set")
            return self.own[name]
        return self.globals[name]

    def __setitem__(self, name, value):
        if name in self.own:
            self.own[name] = value
        else:
            self.globals[name] = value


class Calls:
    """Runs the calls of the reference run: one Reference per call, with the
    callee's parameters and locals before the globals."""

    def __init__(self, procedures, bits, seen):
        self.procedures = {p.name: p for p in procedures}
        self.bits = bits
        self.seen = seen
        self.count = 0
        self.active = []  # names of the procedures being run, outermost first

    def call(self, name, depth, values, env):
        proc = self.procedures[name]
        self.count += 1
        if self.count > MAX_CALLS:
            raise Skip("many calls")
        self.seen.add("FUNCTION call" if proc.is_function else "SUB call")
        if name in self.active:
            self.seen.add("recursive call")
        own = {"DP": depth, **dict(zip(proc.params, values))}
        own.update({n: None for n in proc.locals + LOCAL_LOOPS + LOCAL_COUNTERS})
        reference = Reference(Env(own, getattr(env, "globals", env)), self.bits, self.seen)
        self.active.append(name)
        try:
            reference.block(proc.body)
        except Return as leave:
            return leave.value
        finally:
            self.active.pop()
        if proc.is_function:
            raise AssertionError(f"{name} ended without RETURN")
        return None


CALLS = None  # the Calls of the program being checked


class Reference:
    """Runs the statements on the values of the source, as the program does."""

    def __init__(self, env, bits, seen=None):
        self.env = env
        self.bits = bits
        self.seen = set() if seen is None else seen  # the kinds of loops, cases and calls that ran

    def value(self, e, bits=None):
        if has_kind(e, "elem"):
            self.seen.add("element read")
        if has_kind(e, "call"):
            self.seen.add("function call")
        return evaluate(e, self.env, bits or self.bits)[0]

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
        elif kind == "scall":
            _, name, depth, args = s
            CALLS.call(name, self.value(depth, 16), [self.value(a) for a in args], self.env)
        elif kind == "if":
            self.block(s[2] if self.value(s[1]) != 0 else s[3])
        elif kind == "exit":
            if self.value(s[1]) != 0:
                self.seen.add("EXIT " + s[2])
                raise ExitStructure(s[2])
        elif kind == "guard":
            if self.env["DP"] <= 0:
                raise Return(None if s[1] is None else self.value(s[1]))
        elif kind == "return":
            if s[1] is None or self.value(s[1]) != 0:
                if s[1] is not None:
                    self.seen.add("RETURN inside a structure")
                raise Return(None if s[2] is None else self.value(s[2]))
        elif kind == "for":
            self.for_loop(*s[1:])
        elif kind == "do":
            self.do_loop(*s[1:])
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
                raise Skip("long loop")
            try:
                self.block(body)
            except ExitStructure as leave:
                if leave.kind != "FOR":
                    raise
                return
            self.env[var] = wrap(self.env[var] + step_value, self.bits)

    def do_loop(self, counter, start, form, body):
        self.seen.add("DO " + form)
        self.env[counter] = start
        while True:
            if form in ("WHILE", "UNTIL", "EXIT") and self.env[counter] <= 0:
                return
            try:
                self.block(body)
            except ExitStructure as leave:
                if leave.kind != "DO":
                    raise
                return
            self.env[counter] -= 1
            if form in ("LOOP WHILE", "LOOP UNTIL") and self.env[counter] <= 0:
                return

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
            "function call", "DO WHILE", "DO UNTIL", "DO LOOP WHILE", "DO LOOP UNTIL", "DO EXIT", "EXIT DO",
            "FUNCTION call", "SUB call", "recursive call", "RETURN inside a structure"] + \
           ["CASE IS " + r for r in RELATIONS]


# ---------------------------------------------------------------------- main

def make_program(rnd, typ, arrays):
    """(statements before the procedures, the procedures, the statements after them)."""
    generator = Generator(rnd, typ, arrays)
    before = generator.block(1, [], 0, 0, rnd.randint(0, 1))
    procedures = [generator.procedure(rnd.random() < 0.6) for _ in range(rnd.choice([0, 1, 1, 2, 3]))]
    after = generator.block(rnd.randint(1, 3), [], 0, 0, rnd.randint(1, 3))
    return before, procedures, after


def main():
    global CALLS
    sbc = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rnd = random.Random(seed)
    work = tempfile.mkdtemp(prefix="sbc-semantic-")
    failures = checked = skipped = 0
    covered = {f: 0 for f in FEATURES}
    reasons = {}
    try:
        for case in range(count):
            typ = rnd.choice(["BYTE", "INTEGER", "LONG", "INTEGER"])
            bits = WIDTH[typ]
            limit = {8: 100, 16: 3000, 32: 100000}[bits]
            env = {n: rnd.randint(-limit, limit) for n in ["A", "B", "C", "D"]}
            env.update(X=0, I=0, J=0, M=rnd.randint(-3, 8), N=rnd.randint(-3, 8), K=rnd.choice([-3, -2, -1, 1, 2, 3]))
            typed = list(env)
            env.update({n: 0 for n in COUNTERS})
            arrays = Arrays(rnd, typ, limit) if rnd.random() < 0.5 else None
            scalars = dict(env)
            if arrays:
                env.update(arrays.values)
                scalars.update(arrays.index)
            before, procedures, after = make_program(rnd, typ, arrays)
            reference = Reference(dict(env), bits)
            CALLS = Calls(procedures, bits, reference.seen)
            try:
                reference.block(before + after)
            except Skip as why:
                skipped += 1
                reasons[str(why) or "trap or fold"] = reasons.get(str(why) or "trap or fold", 0) + 1
                continue
            expected = dict(reference.env)
            if arrays:
                expected.update(arrays.index)  # no statement assigns P and Q
            declarations = [f"DIM {', '.join(f'{n} AS {typ}' for n in typed)}",
                            f"DIM {', '.join(f'{n} AS INTEGER' for n in COUNTERS)}"]
            if arrays:
                declarations.append(arrays.declaration())
            if arrays and arrays.local:
                declarations += arrays.function()
            lines = declarations + render(before, [])
            for proc in procedures:
                lines += render_procedure(proc, typ)
            source = "\n".join(lines + render(after, [])) + "\n"
            with open(os.path.join(work, "tst.bas"), "w") as f:
                f.write(source)
            proc = subprocess.run([sbc, "--runnable"], cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                                  env={"PATH": "/nonexistent"}, timeout=30)
            if proc.returncode != 0:
                out = proc.stdout.decode()
                # refusals the source deserves: more than 100 records or 200
                # tokens, a division by a number that folds to 0, or a folded
                # number too large for its instruction
                if any(m in out for m in ("Formula too complex.", "Statement too complex", "Division through 0",
                                          "Number too large for ")):
                    skipped += 1
                    reasons["refused"] = reasons.get("refused", 0) + 1
                    continue
                print(f"FAIL compile\n{source}{out}")
                failures += 1
                continue
            with open(os.path.join(work, "tst.asm"), "rb") as f:
                asm = f.read().decode()
            presets = dict(scalars)
            if arrays:
                presets.update(arrays.memory(env))
            try:
                got = run_program(asm, presets, arrays)
                problems = {n: (got.get(n), expected.get(n)) for n in set(expected) | set(got)
                            if got.get(n) != expected.get(n)}
            except run_x86.ExecutionError as err:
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
    print(f"{checked} programs checked, {skipped} skipped ({reasons}), {failures} failed")
    print("checked runs of: " + ", ".join(f"{f} {n}" for f, n in covered.items()))
    missing = [f for f, n in covered.items() if n == 0]
    if missing:
        print("never checked: " + ", ".join(missing))
    sys.exit(1 if failures or checked == 0 or missing else 0)


if __name__ == "__main__":
    main()
