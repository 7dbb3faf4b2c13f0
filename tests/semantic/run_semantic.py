#!/usr/bin/env python3
"""Checks that compiled programs compute what the source says.

Usage: run_semantic.py SBC [COUNT] [SEED] [QUOTA] [--extended]

Generates random programs over BYTE, INTEGER and LONG variables and the
elements of global arrays of each type with one and two subscripts:
assignments of every operator, IF blocks, FOR loops (over INTEGER with
number steps of either sign, no STEP or computed steps, and over BYTE and
LONG with steps of their type), EXIT FOR, DO loops (WHILE or UNTIL at either
end, or left with EXIT DO), SELECT CASE blocks of each type (CASE value,
CASE IS with every relation and with numbers, variables, elements, calls
and expressions as the value, CASE ELSE, STAY, EXIT SELECT), nested in one
another. Between the statements of the main program stand SUBs and
FUNCTIONs with and without parameters: parameters, locals and results of
every type, numbers given to BYTE parameters, and local arrays of one or
two subscripts, with negative lower bounds too, filled by FOR loops. They
call each other and themselves, inside loops and SELECT CASE blocks and
with loops and SELECT CASE blocks after the inner call, RETURN from inside
each kind of structure, and FUNCTIONs change globals and global elements
that the expression calling them reads. Elements are read and written with
number subscripts, with subscripts computed from the INTEGER variables P and
Q, whose values lie within every bound, and with elements of an INTEGER
array as subscripts. Deep expressions run out of registers and spill, and
parentheses that the source does not need change the order of compilation.

The reference run evaluates an expression in the order the compiler
reduces it. In each list (the expression, a parenthesised group, an
argument or subscript) the walk starts at the first operator and moves on
to the next while that one binds more tightly; the operator it stops at is
compiled, and the walk starts again. Compiling an operator first solves its
operands that are groups, the left one first, then reads its variables and
elements: a call runs, and an element's subscripts are computed, when its
operator is compiled, and the arguments of a call are computed and pushed
one after the other. A variable or element plus or minus the number 0 needs
no instruction and is read only by the operator that uses the sum. So in
"A * B + F" A and B are read before F runs, in "A + B * F" after it, and in
"(A + F) + B * G" G runs before F. Numbers fold as the compiler folds them.

Nothing is left to chance that would make a run trap or loop: loop bounds,
steps, subscripts and divisors come from numbers and from variables that no
statement assigns, whose values the generator knows, every divisor is a
number, such a variable, or "(e AND 7) + 2" and its like, never 0 or -1,
and folded numbers stay small. Each program is compiled with
"SBC --runnable", assembled and run on the x86 emulator of tests/exec with
the variables and elements preset to their values, and every variable and
element at the exit is compared with the value the reference run gives.
The few programs the reference finds too costly (a loop of many passes,
many calls, a stack deeper than the program's) or the compiler refuses for
their size are skipped, with the reason counted.

With --extended, each program is compiled with "SBC --extended" instead
and ends with PRINT statements for every global variable and then every
element of every global array; the text it writes must be the reference's
values, one a line in decimal, as well as the values in memory.

At least COUNT programs (300 by default) are generated, then more while a
construct (each kind of loop, case, call and RETURN, local arrays,
recursion, FUNCTIONs that change what their caller reads, ...) has run in
fewer than QUOTA checked programs (COUNT / 40 by default), up to 3 * COUNT;
the generator favours the constructs that lag behind their share of the
quota. A table shows how often each construct ran. The run fails when a
program fails or a construct stays below its quota.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "exec"))
import run_x86  # noqa: E402

TYPES = ("BYTE", "INTEGER", "LONG")
WIDTH = {"BYTE": 8, "INTEGER": 16, "LONG": 32}
SIZE = {"BYTE": 1, "INTEGER": 2, "LONG": 4}
PREFIX = {"BYTE": "B", "INTEGER": "", "LONG": "L"}
# How tightly each operator binds, as the compiler ranks them: a smaller
# number binds more tightly. "call" and "@" apply a FUNCTION and an array to
# the list after them, ":=" is the assignment.
BINDING = {"call": 0, "@": 0, "neg": 1, "*": 2, "/": 2, "MOD": 2, "+": 3, "-": 3,
           "=": 4, "<": 4, ">": 4, "<=": 4, ">=": 4, "<>": 4, "not": 5, "AND": 6, "OR": 6, "XOR": 6, ":=": 99}
RELATIONS = ["=", "<", ">", "<=", ">=", "<>"]
ARITHMETIC = ["+", "-", "*", "+", "-", "*", "/", "MOD", "AND", "OR", "XOR"]
OPERATOR_WORDS = {"*", "/", "MOD", "+", "-", "AND", "OR", "XOR", "NOT"} | set(RELATIONS)

MAX_PASSES = 40        # passes of one loop; longer runs are skipped
MAX_CALLS = 1500       # procedure calls of one run; programs that make more are skipped
MAX_STACK = 900        # bytes of stack a run may use by the reference's estimate (the stack holds 1024)
MAX_STEPS = 5_000_000  # emulated instructions
MAX_TOKENS = 150       # words of one statement (the compiler takes 200)
MAX_RECORDS = 70       # estimated equation records of one expression (the compiler takes 100)


def wrap(v, bits):
    v &= (1 << bits) - 1
    return v - (1 << bits) if v >> (bits - 1) else v


def holds(relation, a, b):
    return {"=": a == b, "<": a < b, ">": a > b, "<=": a <= b, ">=": a >= b, "<>": a != b}[relation]


def quotient(a, b):
    """Division truncated toward zero, as idiv and the folding do."""
    q = abs(a) // abs(b)
    return -q if (a < 0) != (b < 0) else q


class Skip(Exception):
    """A program the reference run will not check; the text is the reason."""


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


# ------------------------------------------------------------------ symbols

class Array:
    """A global or local array: its bounds and which of its dimensions hold
    every value of P and Q (the others take number subscripts only)."""

    def __init__(self, name, typ, bounds, indexed, local=False):
        self.name = name
        self.typ = typ
        self.bounds = bounds
        self.indexed = indexed
        self.local = local

    def keys(self):
        keys = [()]
        for lo, hi in self.bounds:
            keys = [k + (v,) for k in keys for v in range(lo, hi + 1)]
        return keys

    def offset(self, key):
        """The byte offset of an element: the last subscript varies fastest."""
        offset, stride = 0, SIZE[self.typ]
        for (lo, hi), v in reversed(list(zip(self.bounds, key))):
            offset += (v - lo) * stride
            stride *= hi - lo + 1
        return offset

    def byte_size(self):
        return self.offset(tuple(hi for lo, hi in self.bounds)) + SIZE[self.typ]

    def declaration(self):
        return f"{self.name}({', '.join(f'{lo} TO {hi}' for lo, hi in self.bounds)}) AS {self.typ}"


class Procedure:
    """A generated SUB or FUNCTION (Sk, Gk), or SUB or FUNCTION without
    parameters (Sk, Nk). Those with parameters take the depth DP first:
    their body returns at once when it is 0 or less (after changing globals
    at most), and every call from a procedure passes DP - 1, so that every
    recursion ends; those without call procedures with depth 0 or 1 only,
    and never themselves."""

    def __init__(self, name, kind, params, result, locals_, arrays):
        self.name = name
        self.kind = kind              # "sub", "function", "sub0" or "function0"
        self.params = params          # [(name, type)], DP first for Sk and Gk
        self.result = result          # the FUNCTION's type, None for a SUB
        self.locals = locals_         # [(name, type)] of the scalar locals
        self.arrays = arrays          # {name: Array} of the local arrays
        self.global_writes = []       # [(type, tree)] of the globals and elements the body always assigns
        self.body = []

    @property
    def has_depth(self):
        return self.kind in ("sub", "function")

    def symbols(self):
        table = {name: ("var", typ) for name, typ in self.params + self.locals}
        for typ in TYPES:
            for name in LOCAL_LOOPS[typ]:
                table[name] = ("var", typ)
        for name in LOCAL_COUNTERS:
            table[name] = ("var", "INTEGER")
        table.update({name: ("array", a) for name, a in self.arrays.items()})
        return table

    def frame_bytes(self):
        """A generous estimate of the stack one call takes: arguments, the far
        return address and bp, locals, and room for temporaries and saved
        registers."""
        args = sum(max(2, SIZE[t]) for _, t in self.params)
        locals_ = sum(SIZE[t] for _, t in self.locals) + sum(a.byte_size() for a in self.arrays.values())
        locals_ += 2 * len(LOCAL_COUNTERS) + sum(SIZE[t] * len(LOCAL_LOOPS[t]) for t in TYPES)
        return args + 6 + locals_ + 64


def names(typ, *bases):
    return [PREFIX[typ] + base for base in bases]


def called(e):
    """The procedures an expression calls."""
    if e[0] in ("call", "call0"):
        yield e[1]
    for part in e[1:]:
        if isinstance(part, tuple):
            yield from called(part)


# The globals of every program, by type: variables that statements assign,
# inputs that only expressions read, and variables no statement assigns,
# whose values the generator knows: loop bounds (M, N), steps (K), divisors
# (E, and ONE and SEVEN where no numbers can be used).
TARGETS = {t: names(t, "C", "D", "X") for t in TYPES}
INPUTS = {t: names(t, "A", "B") for t in TYPES}
FIXED = {t: names(t, "M", "N", "K", "E") + ([] if t == "INTEGER" else names(t, "ONE", "SEVEN")) for t in TYPES}
LOOPS = {t: names(t, "I", "J") for t in TYPES}          # the main program's FOR variables
COUNTERS = ["R1", "R2"]                                  # the main program's DO counters
LOCAL_LOOPS = {t: ["F" + n for n in LOOPS[t]] for t in TYPES}   # a procedure's FOR variables
LOCAL_COUNTERS = ["FR1", "FR2"]                          # a procedure's DO counters
INDEXES = ["P", "Q"]                                     # INTEGER, within every bound
GLOBAL_TYPE = {n: t for t in TYPES for n in INPUTS[t] + TARGETS[t]}


# -------------------------------------------------------------- expressions
#
# An expression is a tree: ("var", name) | ("num", v) | ("elem", array,
# (subscripts...)) | ("call", procedure, (arguments...)) | ("call0",
# procedure) | (operator, left, right) | ("neg", x) | ("not", x) |
# ("paren", x), the last one being parentheses the source does not need.

def const_value(e):
    """The value the compiler folds a tree of numbers to, or None."""
    kind = e[0]
    if kind == "num":
        return e[1]
    if kind == "paren":
        return const_value(e[1])
    if kind in ("neg", "not"):
        v = const_value(e[1])
        return None if v is None else wrap(-v if kind == "neg" else ~v, 32)
    if kind in BINDING and kind not in ("call", "@"):
        a, b = const_value(e[1]), const_value(e[2])
        if a is None or b is None:
            return None
        return fold(kind, a, b)
    return None


def fold(op, a, b):
    if op in RELATIONS:
        return -1 if holds(op, a, b) else 0
    if op in ("/", "MOD"):
        if b == 0:
            raise Skip("division by zero")
        q = wrap(quotient(a, b), 32)
        return q if op == "/" else wrap(a - quotient(a, b) * b, 32)
    return wrap({"+": a + b, "-": a - b, "*": a * b, "AND": a & b, "OR": a | b, "XOR": a ^ b}[op], 32)


def tokens(e, parent=99, right=False):
    """The words of the source text of a tree, in parentheses where the
    binding of the operators needs them."""
    kind = e[0]
    if kind == "var":
        return [e[1]]
    if kind == "num":
        return [str(e[1])]
    if kind in ("elem", "call"):
        out = [(e[1] if kind == "elem" else e[1].name) + "("]
        for i, part in enumerate(e[2]):
            out += ([","] if i else []) + tokens(part)
        return out + [")"]
    if kind == "call0":
        return [e[1].name]
    if kind == "paren":
        return ["("] + tokens(e[1]) + [")"]
    if kind == "neg":
        return ["(", "-"] + tokens(e[1], 1) + [")"]
    if kind == "not":
        inner = ["NOT"] + tokens(e[1], 5)
        return inner if parent >= 6 else ["("] + inner + [")"]
    p = BINDING[kind]
    s = tokens(e[1], p) + [kind] + tokens(e[2], p, True)
    if p > parent or (p == parent and right) or (p == 4 and parent == 4):
        return ["("] + s + [")"]
    return s


def join(words):
    out = ""
    for w in words:
        if out and not out.endswith("(") and w not in (")", ","):
            out += " "
        out += w
    return out


def text(e, parent=99):
    return join(tokens(e, parent))


def count_records(words):
    """About how many equation records the compiler needs for the words:
    one a word, two for a name with a list, and a few more for each argument
    and subscript while the list is compiled."""
    return len(words) + 3 * sum(1 for w in words if w.endswith("(") or w == ",")


def has_top_level_loose_operator(e):
    """Whether the value's text holds, outside parentheses, an operator that
    binds no more tightly than a comparison."""
    kind = e[0]
    return kind in RELATIONS or kind in ("not", "AND", "OR", "XOR")


# ----------------------------------------------------------- the generator

class Scope:
    """What the statements of one body may use."""

    def __init__(self, proc, readable, targets, arrays, stores, functions, functions0, subs):
        self.proc = proc              # the procedure whose body this is, None in the main program
        self.readable = readable      # {type: scalar names that expressions read}
        self.targets = targets        # {type: scalar names that assignments write}
        self.arrays = arrays          # {type: arrays whose elements expressions read}
        self.stores = stores          # {type: arrays whose elements statements write}
        self.functions = functions    # {type: FUNCTIONs with the depth parameter, of that result}
        self.functions0 = functions0  # {type: FUNCTIONs without parameters, of that result}
        self.subs = subs              # SUBs the statements may call


class Generator:
    """Random statements of one program. Loop variables and DO counters are
    never assigned in their loop, loop bounds come from the fixed variables
    and numbers, DO counters start at 0 to 3 and count down, so every loop
    ends after a few passes. `focus` holds the constructs that lag behind
    their quota: the choices that make them are taken more often."""

    def __init__(self, rnd, program, focus):
        self.rnd = rnd
        self.program = program
        self.focus = focus
        self.procedures = []
        self.scope = None
        self.probing = None  # {type: (FUNCTIONs, the globals they change)} while a probe is made

    # --- choices

    def chance(self, base, *features):
        """True with probability `base`, raised for the constructs in focus."""
        if any(f in self.focus for f in features):
            base = min(0.9, base * 3 + 0.1)
        return self.rnd.random() < base

    def pick(self, options):
        """One of [(value, weight, features...)]: weights rise for the constructs in focus."""
        weights = [w * (4 if any(f in self.focus for f in fs) else 1) for _, w, *fs in options]
        return self.rnd.choices([o[0] for o in options], weights)[0]

    # --- expressions

    def number(self):
        return ("num", self.rnd.choice([0, 1, 2, 3, 4, 5, 7, 8, 16, 100, -1, -3, 255, 1000]))

    def leaf(self, typ, depth, extra):
        rnd, scope = self.rnd, self.scope
        if self.probing:
            # the globals that the FUNCTIONs change, and calls of them
            functions, writes = self.probing[typ]
            r = rnd.random()
            if r < 0.45 and writes:
                w = rnd.choice(writes)
                return (rnd.choice("+-"), w, ("num", 0)) if typ == "INTEGER" and rnd.random() < 0.3 else w
            if r < 0.8 and depth >= 0 and functions:
                f = rnd.choice(functions)
                return ("call0", f) if f.kind == "function0" else self.call(f, depth - 1)
        if depth > 0 and scope.functions[typ] and self.chance(0.08, "FUNCTION " + typ, "recursive call",
                                                              "FUNCTION changes a global read later",
                                                              "FUNCTION changes a global read before"):
            return self.call(rnd.choice(scope.functions[typ]), min(depth - 1, 2))
        if scope.functions0[typ] and self.chance(0.05, "FUNCTION without parameters",
                                                 "FUNCTION changes a global read later",
                                                 "FUNCTION changes a global read before"):
            return ("call0", rnd.choice(scope.functions0[typ]))
        if scope.arrays[typ] and self.chance(0.25, "element read", "local array read"):
            return self.element(rnd.choice(scope.arrays[typ]))
        if typ == "INTEGER" and rnd.random() < 0.3:
            return self.number()
        # a procedure reads its parameters often, so that their values count
        params = [n for n, t in scope.proc.params[1:] if t == typ] if scope.proc and scope.proc.has_depth else []
        if params and rnd.random() < 0.35:
            return ("var", rnd.choice(params))
        return ("var", rnd.choice(scope.readable[typ] + extra.get(typ, [])))

    def expr(self, typ, depth, extra=None):
        """A random expression of type `typ`; `extra` adds readable names (the open loops' variables)."""
        return self.sprinkle(self.subexpr(typ, depth, extra or {}))

    def sprinkle(self, e):
        """When the expression calls FUNCTIONs that change globals, some of its
        variables become those globals (or those globals plus 0), so that
        they are read before the calls and after them."""
        writes = {}
        for proc in called(e):
            for typ, w in proc.global_writes:
                writes.setdefault(typ, []).append(w)
        if not writes or not self.chance(0.5, "FUNCTION changes a global read later",
                                         "FUNCTION changes a global read before",
                                         "FUNCTION changes an element read later"):
            return e
        rnd = self.rnd

        def walk(x):
            if x[0] == "var" and GLOBAL_TYPE.get(x[1]) in writes and rnd.random() < 0.4:
                w = rnd.choice(writes[GLOBAL_TYPE[x[1]]])
                if GLOBAL_TYPE[x[1]] == "INTEGER" and rnd.random() < 0.3:
                    return (rnd.choice("+-"), w, ("num", 0))
                return w
            if x[0] in ("var", "num", "call0"):
                return x
            if x[0] == "call":
                return (x[0], x[1], tuple(walk(a) for a in x[2]))
            if x[0] == "elem":
                return x
            return (x[0],) + tuple(walk(part) for part in x[1:])

        return walk(e)

    def subexpr(self, typ, depth, extra):
        rnd = self.rnd
        if depth <= 0 or rnd.random() < 0.25:
            return self.leaf(typ, depth, extra)
        r = rnd.random()
        if r < 0.07:
            x = self.subexpr(typ, depth - 1, extra)
            return ("num", -x[1]) if x[0] == "num" else ("neg", x)
        if r < 0.12:
            return ("not", self.subexpr(typ, depth - 1, extra))
        if r < 0.17:
            return ("paren", self.subexpr(typ, depth - 1, extra))
        # comparisons are a sixth of the operators: their values, -1 and 0,
        # hide much of what their operands computed
        op = rnd.choice(ARITHMETIC) if rnd.random() < 0.83 else rnd.choice(RELATIONS)
        left = self.subexpr(typ, depth - 1, extra)
        right = self.divisor(typ, depth - 1, extra) if op in ("/", "MOD") else self.subexpr(typ, depth - 1, extra)
        # next to a call of a FUNCTION that changes globals, one of them is read
        for side, other in ((0, right), (1, left)):
            if other[0] in ("call", "call0") and side < (1 if op in ("/", "MOD") else 2):
                writes = [w for t, w in other[1].global_writes if t == typ]
                if writes and self.chance(0.4, "FUNCTION changes a global read later",
                                          "FUNCTION changes a global read before",
                                          "FUNCTION changes an element read later"):
                    left, right = (rnd.choice(writes), right) if side == 0 else (left, rnd.choice(writes))
                    break
        e = (op, left, right)
        v = const_value(e)
        if v is not None and not -32768 <= v <= 32767:
            return left  # a folded number too large for its instruction
        return e

    def divisor(self, typ, depth, extra):
        """A divisor that is never 0 or -1, so that no division traps."""
        rnd = self.rnd
        r = rnd.random()
        if typ == "INTEGER" and r < 0.35:
            return ("num", rnd.choice([2, 3, 4, 5, 7, 8, 16, -2, -5, 100]))
        if r < 0.55:
            return ("var", PREFIX[typ] + "E")
        seven = ("num", 7) if typ == "INTEGER" else ("var", PREFIX[typ] + "SEVEN")
        masked = ("AND", self.subexpr(typ, depth, extra), seven)
        if typ == "INTEGER":
            return ("paren", ("-", masked, ("num", 9))) if r < 0.7 else ("paren", ("+", masked, ("num", 2)))
        return ("paren", ("+", masked, ("var", PREFIX[typ] + "ONE")))

    def call(self, callee, depth):
        """A call of Gk or Sk: the depth, then an argument of each parameter's type."""
        rnd = self.rnd
        args = [self.depth_argument(callee)]
        for _, typ in callee.params[1:]:
            if typ == "BYTE" and self.chance(0.15, "BYTE number argument"):
                args.append(("num", rnd.choice([-128, -5, 0, 7, 127, 128, 200, 255])))
            else:
                args.append(self.subexpr(typ, depth, {}))
        return ("call", callee, tuple(args))

    def depth_argument(self, callee):
        proc = self.scope.proc
        if proc is not None and proc.has_depth:
            return ("-", ("var", "DP"), ("num", 1))
        if proc is not None:
            return ("num", self.rnd.randint(0, 1))  # from a FUNCTION without parameters
        return ("num", self.rnd.randint(0, 2))

    def subscript(self, array, dim, nested=True, numbers=True):
        """(tree, value) of a subscript within the dimension's bounds: a number,
        P or Q, P or Q plus or minus a number, or an element of Z."""
        rnd, program = self.rnd, self.program
        lo, hi = array.bounds[dim]
        while True:
            r = rnd.random()
            if (r < 0.3 and numbers) or not array.indexed[dim]:
                v = rnd.randint(lo, hi)
                return ("num", v), v
            name = rnd.choice(INDEXES)
            v = program.values[name]
            if r < 0.6 or not nested and r < 0.85:
                return ("var", name), v
            if r < 0.85:
                d = rnd.randint(1, 3)
                if rnd.random() < 0.5 and lo <= v + d <= hi:
                    return ("+", ("var", name), ("num", d)), v + d
                if lo <= v - d <= hi:
                    return ("-", ("var", name), ("num", d)), v - d
                continue
            z = program.arrays["Z"]
            inner, key = self.subscript(z, 0, False)
            return ("elem", "Z", (inner,)), program.values[("Z", (key,))]

    def element(self, array, numbers=True):
        """An element; with `numbers` False, one whose offset is computed when the program runs."""
        return ("elem", array.name, tuple(self.subscript(array, d, numbers=numbers)[0]
                                          for d in range(len(array.bounds))))

    def cond(self, depth, extra):
        typ = self.rnd.choice(TYPES)
        return typ, self.expr(typ, depth, extra)

    def fits(self, *trees):
        """Whether a statement of these expressions stays within the compiler's tables."""
        words = [w for t in trees for w in tokens(t)]
        return len(words) <= MAX_TOKENS - 10 and all(count_records(tokens(t)) <= MAX_RECORDS for t in trees)

    # --- statements

    def block(self, depth, ctx, size):
        out = []
        for _ in range(size):
            s = self.statement(depth, ctx)
            out.append(s)
            if s[0] == "return":
                break  # nothing after a RETURN runs
        return out

    def statement(self, depth, ctx):
        """One statement; ctx holds the open loops ({type: [variables]}), the
        open structures (innermost last) and the DO counters in use."""
        for _ in range(20):
            s = self.try_statement(depth, ctx)
            if s is not None:
                return s
        typ = self.rnd.choice([t for t in TYPES if self.scope.targets[t]])
        return ("assign", ("var", self.rnd.choice(self.scope.targets[typ])), typ, ("var", PREFIX[typ] + "K"))

    def try_statement(self, depth, ctx):
        rnd, scope = self.rnd, self.scope
        proc = scope.proc
        structs = ctx["structs"]
        loops = [k for k in structs if k in ("FOR", "DO", "SELECT")]
        if proc is not None and proc.has_depth and loops and self.chance(0.06, "recursive call inside " + loops[-1]):
            s = self.self_call(depth, ctx)
            if s is not None:
                return s
        if proc is not None and structs and self.chance(0.07, "RETURN in " + structs[-1]):
            value = self.expr(proc.result, rnd.randint(0, 2), ctx["loops"]) if proc.result else None
            if value is None or self.fits(value):
                return ("return", value, structs[-1])
        options = [("assign", 3.0)]
        if depth > 0:
            options += [("for", 1.0, "FOR BYTE", "FOR LONG", "FOR number step < 0", "FOR computed step < 0",
                         "FOR without STEP", "EXIT FOR", "recursive call inside FOR"),
                        ("do", 0.8, "DO WHILE", "DO UNTIL", "DO LOOP WHILE", "DO LOOP UNTIL", "EXIT DO",
                         "recursive call inside DO"),
                        ("select", 1.1, "STAY", "EXIT SELECT", "CASE value", "CASE ELSE", "SELECT BYTE",
                         "SELECT LONG", "recursive call inside SELECT")
                        + tuple("CASE IS " + r for r in RELATIONS) + tuple(CASE_IS_KINDS),
                        ("if", 1.0)]
        kinds = [k for k, open_ in (("FOR", "FOR" in structs), ("SELECT", "SELECT" in structs),
                                    ("DO", "DO" in structs)) if open_]
        if kinds:
            options.append(("exit", 0.6, "EXIT FOR", "EXIT SELECT", "EXIT DO"))
        if scope.subs:
            options.append(("scall", 0.4, "SUB call", "recursive call"))
        if any(scope.stores.values()):
            options.append(("store", 1.0, "element stored", "local array stored"))
        if any(f.global_writes for fs in list(scope.functions.values()) + list(scope.functions0.values()) for f in fs):
            options.append(("probe", 1.5, "FUNCTION changes a global read later",
                            "FUNCTION changes a global read before", "FUNCTION changes an element read later"))
        kind = self.pick(options)
        if kind == "probe":
            return self.probe(ctx)
        if kind == "for":
            return self.for_loop(depth, ctx)
        if kind == "do":
            if len(ctx["counters"]) >= 2:
                return None
            return self.do_loop(depth, ctx)
        if kind == "select":
            return self.select(depth, ctx)
        if kind == "if":
            typ, c = self.cond(rnd.randint(1, 4), ctx["loops"])
            inner = dict(ctx, structs=structs + ["IF"])
            then = self.block(depth - 1, inner, rnd.randint(1, 2))
            other = self.block(depth - 1, inner, rnd.randint(0, 2))
            return ("if", c, typ, then, other) if self.fits(c) else None
        if kind == "exit":
            typ, c = self.cond(rnd.randint(1, 3), ctx["loops"])
            return ("exit", c, typ, rnd.choice(kinds)) if self.fits(c) else None
        if kind == "scall":
            callee = rnd.choice(scope.subs)
            call = self.call(callee, 2) if callee.has_depth else ("call0", callee)
            return ("scall", call) if self.fits(call) else None
        if kind == "store":
            typ = rnd.choice([t for t in TYPES if scope.stores[t]])
            target = self.element(rnd.choice(scope.stores[typ]))
            value = self.expr(typ, rnd.randint(1, 5), ctx["loops"])
            return ("assign", target, typ, value) if self.fits(target, value) else None
        typ = rnd.choice([t for t in TYPES if scope.targets[t]])
        value = self.expr(typ, rnd.randint(1, 5), ctx["loops"])
        return ("assign", ("var", rnd.choice(scope.targets[typ])), typ, value) if self.fits(value) else None

    def probe(self, ctx):
        """An assignment or IF whose expression mixes calls of FUNCTIONs that
        change globals with reads of those globals, in every order the
        operators and parentheses give."""
        rnd, scope = self.rnd, self.scope
        writers = [f for t in TYPES for f in scope.functions[t] + scope.functions0[t] if f.global_writes]
        # of each type: the FUNCTIONs that change globals (of any type), and
        # the globals that they change, so that an argument may read what
        # another argument's call changes
        candidates = {t: ([f for f in writers if f.result == t], [w for f in writers for wt, w in f.global_writes
                                                                   if wt == t]) for t in TYPES}
        typs = [t for t in TYPES if candidates[t][0] and candidates[t][1]]
        if not typs:
            return None
        typ = rnd.choice(typs)
        self.probing = candidates
        try:
            value = self.chain(typ, rnd.randint(3, 5), ctx["loops"])
            # or a call whose arguments read globals that the calls in its
            # other arguments change: the arguments are pushed in source order
            callees = [f for f in scope.functions[typ] if len(f.params) >= 3]
            if callees and rnd.random() < 0.4:
                callee = rnd.choice(callees)
                args = [self.depth_argument(callee)]
                for _, ptyp in callee.params[1:]:
                    functions, writes = candidates[ptyp]
                    r = rnd.random()
                    if functions and r < 0.5:
                        f = rnd.choice(functions)
                        args.append(("call0", f) if not f.has_depth else self.call(f, -1))
                    else:
                        args.append(rnd.choice(writes) if writes and r < 0.9 else self.leaf(ptyp, 0, {}))
                value = (rnd.choice(["+", "-", "XOR"]), ("call", callee, tuple(args)), self.leaf(typ, 0, ctx["loops"]))
        finally:
            self.probing = None
        if not any(called(value)) or not self.fits(value):
            return None
        if scope.stores[typ] and rnd.random() < 0.4:
            return ("assign", self.element(rnd.choice(scope.stores[typ]), False), typ, value)
        if scope.targets[typ] and rnd.random() < 0.7:
            return ("assign", ("var", rnd.choice(scope.targets[typ])), typ, value)
        inner = dict(ctx, structs=ctx["structs"] + ["IF"])
        return ("if", value, typ, self.block(0, inner, 1), [])

    def chain(self, typ, terms, extra):
        """Terms joined by operators, read as the binding of the operators
        says: a chain like "C * B + G1(0) - C" holds the reads of a global
        that are compiled before a call and after it, next to each other."""
        rnd = self.rnd
        operands = []
        for _ in range(terms):
            if terms > 2 and rnd.random() < 0.25:
                operands.append(("paren", self.chain(typ, 2, extra)))
            else:
                operands.append(self.leaf(typ, 1, extra))
        operators = [rnd.choice(["+", "-", "*", "+", "-", "XOR", "AND", "OR"] + RELATIONS[:1])
                     for _ in range(terms - 1)]
        # the usual reduction by precedence, equal operators from left to right
        values, pending = [operands[0]], []

        def reduce():
            right, left = values.pop(), values.pop()
            e = (pending.pop(), left, right)
            v = const_value(e)
            values.append(left if v is not None and not -32768 <= v <= 32767 else e)

        for op, operand in zip(operators, operands[1:]):
            while pending and BINDING[pending[-1]] <= BINDING[op]:
                reduce()
            pending.append(op)
            values.append(operand)
        while pending:
            reduce()
        return values[0]

    def self_call(self, depth, ctx):
        """A statement that calls the procedure being made: a SUB's call, or
        an assignment or IF with the FUNCTION's call in its expression."""
        rnd, proc = self.rnd, self.scope.proc
        call = self.call(proc, 1)
        if proc.kind == "sub":
            return ("scall", call) if self.fits(call) else None
        typ = proc.result
        value = (rnd.choice(["+", "-", "XOR"]), call, self.expr(typ, 1, ctx["loops"]))
        if not self.fits(value):
            return None
        if self.scope.targets[typ]:
            return ("assign", ("var", rnd.choice(self.scope.targets[typ])), typ, value)
        inner = dict(ctx, structs=ctx["structs"] + ["IF"])
        return ("if", value, typ, self.block(min(depth, 1), inner, 1), [])

    def bound(self, typ, ctx):
        """A loop bound: in the main program from M, N, numbers, the open loops'
        variables and elements of Z; in a procedure from small numbers and DP,
        so that loops around recursive calls stay short."""
        rnd = self.rnd
        p = PREFIX[typ]
        open_ = ctx["loops"].get(typ, [])
        if self.scope.proc is not None:
            if typ == "INTEGER":
                if self.scope.proc.has_depth and rnd.random() < 0.4:
                    return rnd.choice([("var", "DP"), ("+", ("var", "DP"), ("num", 1))])
                return ("num", rnd.randint(0, 3))
            return ("var", rnd.choice([p + "ONE", p + "M"]))
        r = rnd.random()
        if typ == "INTEGER" and r < 0.35:
            return ("num", rnd.randint(0, 9))
        if r < 0.6:
            return ("var", rnd.choice([p + "M", p + "N"] + open_))
        if typ == "INTEGER" and r < 0.8:
            return (rnd.choice(["+", "-"]), ("var", rnd.choice(["M", "N"])), ("num", rnd.randint(1, 4)))
        if typ == "INTEGER" and r < 0.9:
            return self.element(self.program.arrays["Z"])
        return ("-", ("var", rnd.choice([p + "M", p + "N"])), ("var", rnd.choice([p + "M", p + "N"] + open_)))

    def for_loop(self, depth, ctx):
        rnd = self.rnd
        typ = self.pick([("INTEGER", 3), ("BYTE", 1, "FOR BYTE"), ("LONG", 1, "FOR LONG")])
        pool = LOOPS[typ] if self.scope.proc is None else LOCAL_LOOPS[typ]
        free = [v for v in pool if v not in ctx["loops"].get(typ, [])]
        if not free:
            return None
        var = free[0]
        p = PREFIX[typ]
        if typ == "INTEGER":
            r = rnd.random()
            if r < 0.2 or self.chance(0.0, "FOR without STEP"):
                step = None
            elif r < 0.55 or self.chance(0.0, "FOR number step < 0"):
                v = rnd.choice([1, 2, 3, -1, -2, -3])
                step = ("-", ("num", 1), ("num", 1 - v)) if rnd.random() < 0.2 else ("num", v)
            else:
                step = rnd.choice([("var", "K"), ("neg", ("var", "K")), ("*", ("var", "K"), ("num", 2)),
                                   ("+", ("var", "K"), ("var", "M")), ("-", ("var", "K"), ("num", 1))])
        else:
            # numbers are INTEGER: the step of a BYTE or LONG loop is computed
            step = rnd.choice([("var", p + "K"), ("neg", ("var", p + "K")), ("+", ("var", p + "K"), ("var", p + "M")),
                               ("-", ("var", p + "K"), ("var", p + "ONE"))])
        if step is not None and self.static_value(step) == 0:
            return None
        inner = dict(ctx, loops=dict(ctx["loops"], **{typ: ctx["loops"].get(typ, []) + [var]}),
                     structs=ctx["structs"] + ["FOR"])
        body = self.block(depth - 1, inner, rnd.randint(1, 3))
        return ("for", var, typ, self.bound(typ, ctx), self.bound(typ, ctx), step, body)

    def static_value(self, e):
        """The value of a tree of numbers and fixed variables."""
        kind = e[0]
        if kind == "num":
            return e[1]
        if kind == "var":
            return self.program.values[e[1]]
        if kind == "neg":
            return -self.static_value(e[1])
        return fold(kind, self.static_value(e[1]), self.static_value(e[2]))

    def do_loop(self, depth, ctx):
        rnd = self.rnd
        form = self.pick([(f, 1, "DO " + f) for f in ("WHILE", "UNTIL", "LOOP WHILE", "LOOP UNTIL")]
                         + [("EXIT", 1, "EXIT DO")])
        pool = COUNTERS if self.scope.proc is None else LOCAL_COUNTERS
        counter = pool[len(ctx["counters"])]
        inner = dict(ctx, counters=ctx["counters"] + [counter], structs=ctx["structs"] + ["DO"])
        body = self.block(depth - 1, inner, rnd.randint(1, 2))
        return ("do", counter, rnd.randint(0, 3), form, body)

    def case_is_value(self, typ, ctx):
        """The value of a CASE IS, of one of the kinds CASE_IS_KINDS counts."""
        rnd, scope = self.rnd, self.scope
        kind = self.pick([(k, 1, "CASE IS " + k) for k in ("number", "variable", "element", "call")]
                         + [("expression", 1, "CASE IS expression", "CASE IS whole value")])
        if kind == "number" and typ == "INTEGER":
            return self.number()
        if kind == "element" and scope.arrays[typ]:
            return self.element(rnd.choice(scope.arrays[typ]))
        if kind == "call" and (scope.functions[typ] or scope.functions0[typ]):
            if scope.functions[typ] and (not scope.functions0[typ] or rnd.random() < 0.6):
                return self.call(rnd.choice(scope.functions[typ]), 1)
            return ("call0", rnd.choice(scope.functions0[typ]))
        if kind == "expression" and self.chance(0.4, "CASE IS whole value"):
            # a comparison, NOT, AND, OR or XOR at the top of the value
            op = rnd.choice(RELATIONS + ["AND", "OR", "XOR", "not"])
            x = self.expr(typ, rnd.randint(0, 2), ctx["loops"])
            return ("not", x) if op == "not" else (op, x, self.expr(typ, rnd.randint(0, 2), ctx["loops"]))
        if kind == "expression":
            e = self.expr(typ, rnd.randint(1, 3), ctx["loops"])
            while e[0] == "paren":
                e = e[1]
            if e[0] in BINDING:
                return e
        return ("var", rnd.choice(scope.readable[typ] + ctx["loops"].get(typ, [])))

    def select(self, depth, ctx):
        rnd = self.rnd
        typ = self.pick([("INTEGER", 2), ("BYTE", 1, "SELECT BYTE"), ("LONG", 1, "SELECT LONG")])
        selector = self.expr(typ, rnd.randint(0, 3), ctx["loops"])
        inner = dict(ctx, structs=ctx["structs"] + ["SELECT"])
        cases = []
        count = rnd.randint(1, 4)
        trees = [selector]
        for i in range(count):
            last = i == count - 1
            r = rnd.random()
            if last and r < 0.4:
                form = ("else",)
            elif r < 0.45:
                value = self.expr(typ, rnd.randint(0, 2), ctx["loops"])
                # a case that holds now and then: the selector itself
                form = ("value", selector if rnd.random() < 0.2 else value)
                trees.append(form[1])
            else:
                relation = self.pick([(rel, 1, "CASE IS " + rel) for rel in RELATIONS])
                if relation in ("=", "<=", ">=") and rnd.random() < 0.2:
                    value = selector  # a case that holds now and then
                else:
                    value = self.case_is_value(typ, ctx)
                if has_top_level_loose_operator(value) and rnd.random() < 0.3:
                    value = ("paren", value)  # the same value written in parentheses
                form = ("is", relation, value)
                trees.append(value)
            body = self.block(depth - 1, inner, rnd.randint(0, 2))
            cases.append((form, body, not last and self.chance(0.25, "STAY")))
        if not self.fits(*trees):
            return None
        return ("select", selector, typ, cases)

    # --- procedures

    def main_scope(self):
        program = self.program
        procs = self.procedures
        arrays = {t: [a for a in program.arrays.values() if a.typ == t and a.name != "Z"] for t in TYPES}
        arrays["INTEGER"] = arrays["INTEGER"] + [program.arrays["Z"]]
        return Scope(None, {t: INPUTS[t] + TARGETS[t] + FIXED[t] for t in TYPES}, TARGETS,
                     arrays, {t: [a for a in arrays[t] if a.name != "Z"] for t in TYPES},
                     {t: [p for p in procs if p.kind == "function" and p.result == t] for t in TYPES},
                     {t: [p for p in procs if p.kind == "function0" and p.result == t] for t in TYPES},
                     [p for p in procs if p.kind in ("sub", "sub0")])

    def procedure(self, kind):
        """A new procedure that may call itself (Sk, Gk) and the procedures before it."""
        rnd = self.rnd
        k = len(self.procedures) + 1
        name = {"sub": "S", "function": "G", "sub0": "S", "function0": "N"}[kind] + str(k)
        params = []
        if kind in ("sub", "function"):
            params = [("DP", "INTEGER")] + [(f"U{i}", rnd.choice(TYPES)) for i in range(1, rnd.randint(0, 3) + 1)]
        result = rnd.choice(TYPES) if kind in ("function", "function0") else None
        locals_ = [(f"L{i}", rnd.choice(TYPES)) for i in range(1, rnd.randint(1, 2) + 1)]
        arrays = {}
        if self.chance(0.35, "local array read", "local array stored", "local array negative lower bound",
                       "local array of two subscripts"):
            for i in range(1, rnd.randint(1, 2) + 1):
                arrays[f"H{i}"] = self.local_array(f"H{i}")
        writes = kind != "function" or self.chance(0.5, "FUNCTION changes a global read later",
                                                    "FUNCTION changes a global read before")
        proc = Procedure(name, kind, params, result, locals_, arrays)

        earlier = self.procedures
        recursive = [proc] if proc.has_depth else []
        functions = {t: [p for p in earlier if p.kind == "function" and p.result == t]
                     + [p for p in recursive if p.kind == "function" and p.result == t] for t in TYPES}
        functions0 = {t: [p for p in earlier if p.kind == "function0" and p.result == t] if kind != "function0" else []
                      for t in TYPES}
        subs = [p for p in earlier + recursive if p.kind in ("sub", "sub0")]
        readable = {t: [n for n, pt in params if pt == t] + INPUTS[t] + TARGETS[t] + FIXED[t] for t in TYPES}
        local_arrays = {t: [a for a in arrays.values() if a.typ == t] for t in TYPES}
        global_arrays = self.main_scope().arrays
        read_arrays = {t: local_arrays[t] + global_arrays[t] for t in TYPES}
        stores = {t: list(local_arrays[t]) for t in TYPES}
        if not result or writes:
            stores = {t: stores[t] + [a for a in global_arrays[t] if a.name != "Z"] for t in TYPES}
        own_targets = {t: [n for n, pt in params[1:] + locals_ if pt == t] for t in TYPES}
        targets = {t: own_targets[t] + (TARGETS[t] if writes else []) for t in TYPES}
        # the body starts with the guard, the locals' first values and the
        # local arrays' filling, which read only parameters and globals
        self.scope = Scope(proc, readable, {t: [] for t in TYPES}, {t: global_arrays[t] for t in TYPES},
                           {t: [] for t in TYPES}, {t: [] for t in TYPES}, {t: [] for t in TYPES}, [])
        # the changes to globals come first (and then at every call, even
        # at depth 0) or after the guard
        early = writes and proc.has_depth and rnd.random() < 0.6
        if early:
            self.change_globals(proc, stores, False)
        if proc.has_depth:
            proc.body.append(("guard", self.expr(result, rnd.randint(0, 2)) if result else None))
        self.scope = Scope(proc, readable, targets, {t: global_arrays[t] for t in TYPES}, {t: [] for t in TYPES},
                           functions, functions0, [])
        for lname, ltyp in locals_:
            proc.body.append(("assign", ("var", lname), ltyp, self.expr(ltyp, rnd.randint(0, 3))))
            readable[ltyp] = readable[ltyp] + [lname]
        # no calls in the loops that fill the local arrays: a recursive call
        # in each of their passes would make too many
        self.scope = Scope(proc, readable, targets, {t: global_arrays[t] for t in TYPES}, {t: [] for t in TYPES},
                           {t: [] for t in TYPES}, {t: [] for t in TYPES}, [])
        for array in arrays.values():
            proc.body.append(self.fill(array))
        self.scope = Scope(proc, readable, targets, read_arrays, stores, functions, functions0, subs)
        ctx = {"loops": {}, "structs": [], "counters": []}
        if writes and not early:
            self.change_globals(proc, stores, True)
        if proc.has_depth and self.chance(0.3, "FOR after recursive call", "SELECT after recursive call"):
            # the inner call first, then a loop and a SELECT CASE around the
            # caller's own values
            s = self.self_call(0, ctx)
            if s is not None:
                proc.body.append(s)
            for make in (self.for_loop, self.select):
                s = make(2, ctx)
                if s is not None:
                    proc.body.append(s)
        proc.body += self.block(rnd.randint(1, 2), ctx, rnd.randint(1, 3))
        if result:
            proc.body.append(("return", self.expr(result, rnd.randint(1, 4)), None))
        self.procedures.append(proc)
        self.scope = self.main_scope()
        return proc

    def change_globals(self, proc, stores, any_value):
        """Assignments to globals and global elements that the expressions
        calling the procedure may read; mostly a change at every call, the
        old value plus a number or a variable that is never 0, else (with
        `any_value`) an expression."""
        rnd = self.rnd
        for _ in range(rnd.randint(1, 2)):
            typ = proc.result if proc.result and rnd.random() < 0.6 else rnd.choice(TYPES)
            globals_ = [a for a in stores[typ] if not a.local]
            if globals_ and rnd.random() < 0.4:
                target = self.element(rnd.choice(globals_), rnd.random() < 0.3)
            else:
                target = ("var", rnd.choice(TARGETS[typ]))
            if any_value and rnd.random() < 0.3:
                value = self.expr(typ, rnd.randint(1, 2))
            else:
                step = ("num", rnd.choice([1, 3, 7, 100, -5])) if typ == "INTEGER" else \
                    ("var", PREFIX[typ] + rnd.choice(["ONE", "SEVEN", "E"]))
                value = (rnd.choice("+-"), target, step)
            proc.body.append(("assign", target, typ, value))
            proc.global_writes.append((typ, target))

    def local_array(self, name):
        """A local array whose first dimension holds P and Q, often from a
        negative lower bound; a second dimension is short and takes numbers."""
        rnd, program = self.rnd, self.program
        low = min(program.values[n] for n in INDEXES)
        high = max(program.values[n] for n in INDEXES)
        lo = low - rnd.randint(0, 3)
        if self.chance(0.3, "local array negative lower bound") and lo >= 0:
            lo = -rnd.randint(1, 3)
        bounds, indexed = [(lo, high + rnd.randint(0, 2))], [True]
        if self.chance(0.3, "local array of two subscripts"):
            first = rnd.randint(-3, 1)
            bounds.append((first, first + rnd.randint(0, 2)))
            indexed.append(False)
        return Array(name, rnd.choice(TYPES), bounds, indexed, local=True)

    def fill(self, array):
        """FOR loops that give every element of a local array a value."""
        typ = array.typ
        loop_vars = LOCAL_LOOPS["INTEGER"]
        subs = tuple(("var", v) for v in loop_vars[:len(array.bounds)])
        s = ("assign", ("elem", array.name, subs), typ, self.expr(typ, self.rnd.randint(0, 2),
                                                                   {"INTEGER": loop_vars[:len(array.bounds)]}))
        for var, (lo, hi) in reversed(list(zip(loop_vars, array.bounds))):
            s = ("for", var, "INTEGER", ("num", lo), ("num", hi), None, [s])
        return s


class Program:
    """The globals of one program with their first values, and its statements."""

    def __init__(self, rnd):
        values = {}
        for t in TYPES:
            limit = {"BYTE": 127, "INTEGER": 3000, "LONG": 100000}[t]
            for n in INPUTS[t] + TARGETS[t]:
                values[n] = rnd.randint(-limit, limit)
            p = PREFIX[t]
            values[p + "M"] = rnd.randint(-3, 6)
            values[p + "N"] = rnd.randint(-3, 6)
            values[p + "K"] = rnd.choice([-3, -2, -1, 1, 2, 3])
            values[p + "E"] = rnd.choice([-9, -5, -3, -2, 2, 3, 4, 7, 9])
            if t != "INTEGER":
                values[p + "ONE"] = 1
                values[p + "SEVEN"] = 7
            for n in LOOPS[t]:
                values[n] = 0
        for n in COUNTERS:
            values[n] = 0
        for n in INDEXES:
            values[n] = rnd.randint(-4, 8)
        self.types = {n: t for t in TYPES for n in INPUTS[t] + TARGETS[t] + FIXED[t] + LOOPS[t]}
        self.types.update({n: "INTEGER" for n in COUNTERS + INDEXES})
        low, high = min(values[n] for n in INDEXES), max(values[n] for n in INDEXES)
        self.arrays = {}
        for t in TYPES:
            for base, dims in (("V", 1), ("W", 2)):
                name = PREFIX[t] + base
                bounds = [(low - rnd.randint(0, 3), high + rnd.randint(0, 3)) for _ in range(dims)]
                self.arrays[name] = Array(name, t, bounds, [True] * dims)
        self.arrays["Z"] = Array("Z", "INTEGER", [(low - rnd.randint(0, 3), high + rnd.randint(0, 3))], [True])
        for a in self.arrays.values():
            limit = {"BYTE": 127, "INTEGER": 3000, "LONG": 100000}[a.typ]
            for key in a.keys():
                values[(a.name, key)] = rnd.randint(low, high) if a.name == "Z" else rnd.randint(-limit, limit)
        self.values = values
        self.procedures = {}
        self.pieces = []  # statements of the main program and procedures, in source order

    def symbols(self):
        table = {n: ("var", t) for n, t in self.types.items()}
        table.update({n: ("array", a) for n, a in self.arrays.items()})
        table.update({p.name: ("proc", p) for p in self.procedures.values()})
        return table

    def source(self):
        lines = []
        for t in TYPES:
            lines.append("DIM " + ", ".join(f"{n} AS {t}" for n, nt in self.types.items() if nt == t))
        lines.append("DIM " + ", ".join(a.declaration() for a in self.arrays.values()))
        for piece in self.pieces:
            if isinstance(piece, Procedure):
                lines += render_procedure(piece)
            else:
                lines += render([piece], [])
        return "\n".join(lines) + "\n"


def make_program(rnd, focus):
    program = Program(rnd)
    generator = Generator(rnd, program, focus)
    generator.scope = generator.main_scope()
    top = {"loops": {}, "structs": [], "counters": []}
    pieces = generator.block(1, top, rnd.randint(0, 1))
    for _ in range(rnd.choice([0, 1, 2, 2, 3, 3, 4])):
        kind = generator.pick([("function", 3, "FUNCTION BYTE", "FUNCTION INTEGER", "FUNCTION LONG",
                                "FUNCTION changes a global read later", "FUNCTION changes a global read before"),
                               ("sub", 2, "SUB call"), ("sub0", 1, "SUB without parameters"),
                               ("function0", 1.5, "FUNCTION without parameters")])
        proc = generator.procedure(kind)
        program.procedures[proc.name] = proc
        pieces.append(proc)
        pieces += generator.block(rnd.randint(1, 3), top, rnd.randint(0, 2))
    pieces += generator.block(rnd.randint(1, 3), top, rnd.randint(1, 3))
    program.pieces = pieces
    return program


# --------------------------------------------------------------- rendering

def render(stmts, out):
    for s in stmts:
        kind = s[0]
        if kind == "assign":
            out.append(f"{text(s[1])} = {text(s[3])}")
        elif kind == "scall":
            out.append(text(s[1]))
        elif kind == "if":
            out.append(f"IF {text(s[1])} THEN")
            render(s[3], out)
            if s[4]:
                out.append("ELSE")
                render(s[4], out)
            out.append("END IF")
        elif kind == "exit":
            out += [f"IF {text(s[1])} THEN", f"EXIT {s[3]}", "END IF"]
        elif kind == "guard":
            out += ["IF DP <= 0 THEN", "RETURN" if s[1] is None else f"RETURN {text(s[1])}", "END IF"]
        elif kind == "return":
            out.append("RETURN" if s[1] is None else f"RETURN {text(s[1])}")
        elif kind == "for":
            _, var, typ, start, end, step, body = s
            head = f"FOR {var} = {text(start)} TO {text(end)}"
            out.append(head + (f" STEP {text(step)}" if step else ""))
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
            _, selector, typ, cases = s
            out.append(f"SELECT CASE {text(selector)}")
            for form, body, stay in cases:
                if form[0] == "else":
                    out.append("CASE ELSE")
                elif form[0] == "value":
                    out.append(f"CASE {text(form[1])}")
                else:
                    out.append(f"CASE IS {form[1]} {text(form[2])}")
                render(body, out)
                if stay:
                    out.append("STAY")
            out.append("END SELECT")
    return out


def render_procedure(proc):
    params = ", ".join(f"{n} AS {t}" for n, t in proc.params)
    head = {"sub": f"SUB {proc.name} ({params})", "function": f"FUNCTION {proc.name} ({params}) AS {proc.result}",
            "sub0": f"SUB {proc.name}", "function0": f"FUNCTION {proc.name} AS {proc.result}"}[proc.kind]
    locals_ = [f"{n} AS {t}" for n, t in proc.locals]
    locals_ += [f"{n} AS {t}" for t in TYPES for n in LOCAL_LOOPS[t]] + [f"{n} AS INTEGER" for n in LOCAL_COUNTERS]
    locals_ += [a.declaration() for a in proc.arrays.values()]
    return [head, "DIM " + ", ".join(locals_)] + render(proc.body, []) + \
        ["END FUNCTION" if proc.result else "END SUB"]


# ---------------------------------------------------------- reference run

class Run:
    """What the reference run of one program shares between its frames: the
    globals, the constructs seen, the calls made, the stack used, and the
    expressions being evaluated (for the changes FUNCTIONs make to them)."""

    def __init__(self, program, values):
        self.program = program
        self.globals = values
        self.global_symbols = program.symbols()
        self.seen = set()
        self.calls = 0
        self.active = []        # the procedures being run, outermost first
        self.stack = 0          # bytes of stack the frames take by estimate
        self.expressions = []   # (frame, reads, changes, calls open) of each expression being evaluated
        self.clock = 0

    def note_write(self, frame, loc, old, new):
        """A global changed: an expression of another frame that is being
        evaluated (a caller's) notes the change when a FUNCTION it calls made it."""
        if old == new:
            return
        self.clock += 1
        for owner, _, changes, depth in self.expressions:
            if owner is not frame and self.active[depth].result:
                changes.append((loc, self.clock))

    def note_read(self, loc):
        self.clock += 1
        if self.expressions:
            self.expressions[-1][1].append((loc, self.clock))


class Frame:
    """The reference run of the main program or of one call: its own
    variables (parameters, locals, local elements) before the globals."""

    def __init__(self, run, proc=None, own=None):
        self.run = run
        self.proc = proc
        self.own = own if own is not None else {}
        self.symbols = dict(run.global_symbols)
        if proc is not None:
            self.symbols.update(proc.symbols())
        self.structs = []        # the structures being run, innermost last
        self.recursed = False    # a recursive call of this frame has returned

    # --- variables

    def get(self, loc):
        if loc in self.own:
            if self.own[loc] is None:
                raise AssertionError(f"{loc} is read before it is set")
            return self.own[loc]
        self.run.note_read(loc)
        return self.run.globals[loc]

    def set(self, loc, value):
        if loc in self.own:
            self.own[loc] = value
        else:
            self.run.note_write(self, loc, self.run.globals[loc], value)
            self.run.globals[loc] = value

    # --- expressions: the compiler's reduction

    def parse(self, words):
        """The words as the compiler's lists: operands ("num", v), ("mem",
        location), ("group", items), and ("op", operator); a FUNCTION name is
        followed by the operator "call" and, with parameters, ("args",
        [items...]), an array name by "@" and ("subs", [items...])."""
        pos = 0

        def parse_list():
            nonlocal pos
            items = []
            while pos < len(words) and words[pos] not in (")", ","):
                w = words[pos]
                pos += 1
                # an operator that takes no right operand (a call) ends an operand
                after_operand = bool(items) and (items[-1][0] != "op" or items[-1][1] == "call")
                if w == ":=":
                    items.append(("op", ":="))
                elif w == "(":
                    inner = parse_list()
                    assert words[pos] == ")"
                    pos += 1
                    items.append(("group", inner))
                elif w.lstrip("-").isdigit():
                    items.append(("num", int(w)))
                elif w in OPERATOR_WORDS:
                    if w == "-" and not after_operand:
                        if words[pos].isdigit():  # a minus before a number is folded into it
                            items.append(("num", -int(words[pos])))
                            pos += 1
                        else:
                            items.append(("op", "neg"))
                    elif w == "NOT":
                        items.append(("op", "not"))
                    else:
                        items.append(("op", w))
                else:
                    name = w.rstrip("(")
                    kind, what = self.symbols[name]
                    if kind == "var" or (kind == "proc" and not what.params):
                        assert name == w
                        items += [("mem", w)] if kind == "var" else [("name", w), ("op", "call")]
                        continue
                    assert w.endswith("(")
                    lists = []
                    while True:
                        lists.append(parse_list())
                        pos += 1
                        if words[pos - 1] == ")":
                            break
                    if kind == "array":
                        items += [("name", name), ("op", "@"), ("subs", lists)]
                    else:
                        items += [("name", name), ("op", "call"), ("args", lists)]
            return items

        items = parse_list()
        assert pos == len(words), words
        return items

    def solve(self, items, bits):
        """Reduces one list to an operand, one operator at a time: from the
        list's first operator on, the next one is taken while it binds more
        tightly, and the operator reached is compiled."""
        while True:
            if len(items) == 1:
                x = items[0]
                return self.solve(x[1], bits) if x[0] == "group" else x
            k = 0 if items[0][0] == "op" else 1
            while True:
                n = next_operator(items, k)
                if n is None or not BINDING[items[n][1]] < BINDING[items[k][1]]:
                    break
                k = n
            self.compile(items, k, bits)

    def compile(self, items, k, bits):
        op = items[k][1]
        if op == "call":
            end = k + 2 if k + 1 < len(items) and items[k + 1][0] == "args" else k + 1
            lists = items[k + 1][1] if end == k + 2 else []
            items[k - 1:end] = [("val", self.call(self.symbols[items[k - 1][1]][1], lists))]
        elif op == "@":
            name = items[k - 1][1]
            if any(s and s[0] == ("name", "Z") for s in items[k + 1][1]):
                self.run.seen.add("element as subscript")
            key = tuple(self.read(self.solve(s, 16), 16) for s in items[k + 1][1])
            array = self.symbols[name][1]
            assert all(lo <= v <= hi for v, (lo, hi) in zip(key, array.bounds)), (name, key)
            self.run.seen.add("element read" if not array.local else "local array read")
            if array.local and array.bounds[0][0] < 0:
                self.run.seen.add("local array negative lower bound")
            if array.local and len(array.bounds) == 2:
                self.run.seen.add("local array of two subscripts")
            items[k - 1:k + 2] = [("mem", (name, key))]
        elif op in ("neg", "not"):
            x = items[k + 1]
            if x[0] == "group":
                x = self.solve(x[1], bits)
            if x[0] == "num":
                r = ("num", wrap(-x[1] if op == "neg" else ~x[1], 32))
            else:
                v = self.read(x, bits)
                r = ("val", wrap(-v if op == "neg" else ~v, bits))
            items[k:k + 2] = [r]
        else:
            left, right = items[k - 1], items[k + 1]
            if left[0] == "group":
                left = self.solve(left[1], bits)
            if right[0] == "group":
                right = self.solve(right[1], bits)
            items[k - 1:k + 2] = [self.binary(op, left, right, bits)]

    def binary(self, op, left, right, bits):
        if op == ":=":
            v = self.read(right, bits)
            self.set(left[1], v)
            if isinstance(left[1], tuple):
                array = self.symbols[left[1][0]][1]
                self.run.seen.add("local array stored" if array.local else "element stored")
            return ("val", v)
        if left[0] == "num" and right[0] == "num":
            return ("num", fold(op, left[1], right[1]))
        # a variable or element plus or minus 0 is itself, still unread
        if op in ("+", "-") and right == ("num", 0) and left[0] == "mem":
            return left
        if op == "+" and left == ("num", 0) and right[0] == "mem":
            return right
        a = self.read(left, bits)
        b = self.read(right, bits)
        if op in RELATIONS:
            return ("val", -1 if holds(op, a, b) else 0)
        if op in ("/", "MOD"):
            if b == 0:
                raise Skip("division by zero")
            q = quotient(a, b)
            if wrap(q, bits) != q:
                raise Skip("quotient too large")
            return ("val", wrap(q if op == "/" else a - q * b, bits))
        return ("val", wrap({"+": a + b, "-": a - b, "*": a * b, "AND": a & b, "OR": a | b, "XOR": a ^ b}[op], bits))

    def read(self, x, bits):
        """The value of an operand, read now if it is a variable or element."""
        if x[0] == "num":
            # a number in an instruction must fit it (numbers are INTEGER)
            if not -(1 << (bits - 1)) <= x[1] < (1 << bits):
                raise Skip("number too large")
            return wrap(x[1], bits)
        if x[0] == "val":
            return x[1]
        return self.get(x[1])

    def call(self, proc, lists):
        values = []
        for items, (_, typ) in zip(lists, proc.params):
            x = self.solve(items, WIDTH[typ])
            if x[0] == "num" and typ == "BYTE":
                self.run.seen.add("BYTE number argument")
                values.append(wrap(x[1], 8))
            else:
                values.append(self.read(x, WIDTH[typ]))
        return call_procedure(self, proc, values)

    def evaluate(self, words, bits):
        """(the operand an expression is reduced to, its value), with the
        reads and the changes FUNCTIONs make to globals noted for the
        constructs seen."""
        run = self.run
        expression = (self, [], [], len(run.active))
        run.expressions.append(expression)
        try:
            x = self.solve(self.parse(words), bits)
            return x, self.read(x, bits)
        finally:
            run.expressions.pop()
            _, reads, changes, _ = expression
            for loc, when in changes:
                what = "an element" if isinstance(loc, tuple) else "a global"
                if any(r == loc and t > when for r, t in reads):
                    run.seen.add(f"FUNCTION changes {what} read later")
                if any(r == loc and t < when for r, t in reads):
                    run.seen.add(f"FUNCTION changes {what} read before")

    def value(self, e, typ):
        return self.evaluate(tokens(e), WIDTH[typ])[1]

    # --- statements

    def block(self, stmts):
        for s in stmts:
            self.statement(s)

    def structure(self, kind, run, *args):
        self.structs.append(kind)
        try:
            run(*args)
        finally:
            self.structs.pop()

    def statement(self, s):
        kind = s[0]
        seen = self.run.seen
        if kind == "assign":
            _, target, typ, e = s
            self.evaluate(tokens(target) + [":="] + tokens(e), WIDTH[typ])
        elif kind == "scall":
            self.evaluate(tokens(s[1]), 16)
        elif kind == "if":
            _, c, typ, then, other = s
            self.structure("IF", self.block, then if self.value(c, typ) != 0 else other)
        elif kind == "exit":
            if self.value(s[1], s[2]) != 0:
                seen.add("EXIT " + s[3])
                raise ExitStructure(s[3])
        elif kind == "guard":
            if self.get("DP") <= 0:
                raise Return(None if s[1] is None else self.value(s[1], self.proc.result))
        elif kind == "return":
            if s[2] is not None:
                seen.add("RETURN in " + s[2])
            raise Return(None if s[1] is None else self.value(s[1], self.proc.result))
        elif kind == "for":
            self.structure("FOR", self.for_loop, *s[1:])
        elif kind == "do":
            self.structure("DO", self.do_loop, *s[1:])
        else:
            self.select(*s[1:])

    def for_loop(self, var, typ, start, end, step, body):
        bits = WIDTH[typ]
        if self.recursed:
            self.run.seen.add("FOR after recursive call")
        if typ != "INTEGER":
            self.run.seen.add("FOR " + typ)
        # the end value and the step are computed before the start value
        end_value = self.value(end, typ)
        if step is None:
            step_value, number = 1, True
            self.run.seen.add("FOR without STEP")
        else:
            x, step_value = self.evaluate(tokens(step), bits)
            number = x[0] == "num"
            kind = "number" if number else "computed"
            self.run.seen.add(f"FOR {kind} step " + ("< 0" if step_value < 0 else "> 0" if number else ">= 0"))
        self.evaluate([var, ":="] + tokens(start), bits)
        passes = 0
        while not (self.get(var) < end_value if step_value < 0 else self.get(var) > end_value):
            passes += 1
            if passes > MAX_PASSES:
                raise Skip("long loop")
            try:
                self.block(body)
            except ExitStructure as leave:
                if leave.kind != "FOR":
                    raise
                return
            self.set(var, wrap(self.get(var) + step_value, bits))

    def do_loop(self, counter, start, form, body):
        self.run.seen.add("DO " + form)
        self.set(counter, start)
        while True:
            if form in ("WHILE", "UNTIL", "EXIT") and self.get(counter) <= 0:
                return
            try:
                self.block(body)
            except ExitStructure as leave:
                if leave.kind != "DO":
                    raise
                return
            self.set(counter, self.get(counter) - 1)
            if form in ("LOOP WHILE", "LOOP UNTIL") and self.get(counter) <= 0:
                return

    def select(self, selector, typ, cases):
        seen = self.run.seen
        if self.recursed:
            seen.add("SELECT after recursive call")
        if typ != "INTEGER":
            seen.add("SELECT " + typ)
        chosen = self.value(selector, typ)
        self.structure("SELECT", self.cases, chosen, typ, cases)

    def cases(self, chosen, typ, cases):
        seen = self.run.seen
        stayed = False
        for form, body, stay in cases:
            if stayed:
                seen.add("STAY")
            elif form[0] == "value":
                if chosen != self.value(form[1], typ):
                    continue
                seen.add("CASE value")
            elif form[0] == "is":
                value = self.value(form[2], typ)
                seen.add("CASE IS " + case_is_kind(form[2]))
                if has_top_level_loose_operator(form[2]):
                    seen.add("CASE IS whole value")
                if not holds(form[1], chosen, value):
                    continue
                seen.add("CASE IS " + form[1])
            else:
                seen.add("CASE ELSE")
            try:
                self.block(body)
            except ExitStructure as leave:
                if leave.kind != "SELECT":
                    raise
                return
            if not stay:
                return
            stayed = True


def next_operator(items, k):
    """The operator after the one at k and its right operand, as the compiler finds it."""
    j = k + 1
    if j < len(items) and items[j][0] == "op":
        return j
    j += 1
    if j < len(items):
        assert items[j][0] == "op", items
        return j
    return None


def case_is_kind(value):
    kind = value[0]
    return {"num": "number", "var": "variable", "elem": "element", "call": "call", "call0": "call"}.get(
        kind, "expression")


CASE_IS_KINDS = ["CASE IS " + k for k in ("number", "variable", "element", "call", "expression")]


def call_procedure(caller, proc, values):
    run = caller.run
    run.calls += 1
    if run.calls > MAX_CALLS:
        raise Skip("many calls")
    seen = run.seen
    seen.add({"sub": "SUB call", "function": "FUNCTION " + str(proc.result), "sub0": "SUB without parameters",
              "function0": "FUNCTION without parameters"}[proc.kind])
    for _, typ in proc.params:
        if typ != "INTEGER":
            seen.add(typ + " parameter")
    recursive = proc in run.active
    if recursive:
        seen.add("recursive call")
        for kind in set(caller.structs) & {"FOR", "DO", "SELECT"}:
            seen.add("recursive call inside " + kind)
    own = {name: v for (name, _), v in zip(proc.params, values)}
    own.update({n: None for n, _ in proc.locals})
    own.update({n: None for t in TYPES for n in LOCAL_LOOPS[t]})
    own.update({n: None for n in LOCAL_COUNTERS})
    for array in proc.arrays.values():
        own.update({(array.name, key): None for key in array.keys()})
    frame = Frame(run, proc, own)
    run.active.append(proc)
    run.stack += proc.frame_bytes()
    if run.stack > MAX_STACK:
        raise Skip("deep stack")
    try:
        frame.block(proc.body)
    except Return as leave:
        return leave.value
    finally:
        run.active.pop()
        run.stack -= proc.frame_bytes()
        if recursive:
            caller.recursed = True
    assert not proc.result, f"{proc.name} ended without RETURN"
    return None


# --------------------------------------------------------------- machine side

def run_program(asm, program, presets):
    """The final values of the program's variables and elements, by the names
    and keys of the source, after it ran on the executor from `presets`, and
    the text it wrote."""
    result = run_x86.run(asm, max_steps=MAX_STEPS, presets=presets)
    if result.exit_status != 0:
        raise run_x86.ExecutionError("interrupt", f"exit status {result.exit_status}")
    got = {}
    for name, g in result.globals.items():
        if name in program.arrays:
            array = program.arrays[name]
            size = SIZE[array.typ]
            for key in array.keys():
                at = array.offset(key)
                got[(name, key)] = wrap(int.from_bytes(g.data[at:at + size], "little"), 8 * size)
        else:
            got[name] = g.value()
    return got, result.console.decode("latin-1")


def presets_of(program):
    presets = {n: program.values[n] for n in program.types}
    for name, array in program.arrays.items():
        size = SIZE[array.typ]
        data = bytearray(array.byte_size())
        for key in array.keys():
            at = array.offset(key)
            data[at:at + size] = (program.values[(name, key)] & ((1 << 8 * size) - 1)).to_bytes(size, "little")
        presets[name] = bytes(data)
    return presets


# ---------------------------------------------------------------------- main

FEATURES = ["FOR number step > 0", "FOR number step < 0", "FOR without STEP", "FOR computed step >= 0",
            "FOR computed step < 0", "FOR BYTE", "FOR LONG", "EXIT FOR",
            "DO WHILE", "DO UNTIL", "DO LOOP WHILE", "DO LOOP UNTIL", "DO EXIT", "EXIT DO",
            "CASE value", "CASE ELSE", "STAY", "EXIT SELECT", "SELECT BYTE", "SELECT LONG"] + \
           ["CASE IS " + r for r in RELATIONS] + CASE_IS_KINDS + \
           ["element read", "element stored", "element as subscript",
            "FUNCTION INTEGER", "FUNCTION BYTE", "FUNCTION LONG", "FUNCTION without parameters", "SUB call",
            "SUB without parameters",
            "BYTE parameter", "LONG parameter", "BYTE number argument",
            "recursive call", "recursive call inside FOR", "recursive call inside DO", "recursive call inside SELECT",
            "FOR after recursive call", "SELECT after recursive call",
            "RETURN in IF", "RETURN in FOR", "RETURN in DO", "RETURN in SELECT",
            "local array read", "local array stored", "local array negative lower bound",
            "local array of two subscripts",
            "FUNCTION changes a global read later", "FUNCTION changes a global read before",
            "FUNCTION changes an element read later", "CASE IS whole value"]


def printed_text(program, values):
    """What the PRINT lines that end a program in the extended dialect write:
    every global variable, then every element of every global array, one a
    line."""
    lines = [str(values[n]) for n in program.types]
    lines += [str(values[(name, key)]) for name, array in program.arrays.items() for key in array.keys()]
    return "".join(line + "\r\n" for line in lines)


def print_lines(program):
    """PRINT statements for every global variable and element, in the order
    of printed_text."""
    lines = [f"PRINT {n}" for n in program.types]
    lines += [f"PRINT {name}({', '.join(str(v) for v in key)})" for name, array in program.arrays.items()
              for key in array.keys()]
    return "".join(line + "\n" for line in lines)


def check(sbc, work, program, extended):
    """Runs one program by the reference and on the emulator: ("skip",
    reason), ("fail", report) or ("pass", the constructs that ran). In the
    extended dialect the program ends by printing every global, and the
    printed text must be the reference's values too."""
    run = Run(program, dict(program.values))
    try:
        Frame(run).block([p for p in program.pieces if not isinstance(p, Procedure)])
    except Skip as why:
        return "skip", str(why)
    source = program.source() + (print_lines(program) if extended else "")
    with open(os.path.join(work, "tst.bas"), "w") as f:
        f.write(source)
    proc = subprocess.run([sbc, "--extended" if extended else "--runnable"], cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                          env={"PATH": "/nonexistent"}, timeout=30)
    if proc.returncode != 0:
        out = proc.stdout.decode()
        # refusals for the program's size: more than 100 records or 200 words
        if any(m in out for m in ("Formula too complex.", "Statement too complex")):
            return "skip", "refused as too complex"
        # the compiler writes an empty line for each call and element it compiles
        message = "\n".join(line for line in out.splitlines() if line.strip())
        return "fail", f"does not compile:\n{message}\n{source}"
    with open(os.path.join(work, "tst.asm"), "rb") as f:
        asm = f.read().decode()
    expected = run.globals
    try:
        got, console = run_program(asm, program, presets_of(program))
        problems = {n: (got.get(n), expected.get(n)) for n in expected if got.get(n) != expected.get(n)}
        if extended and console != printed_text(program, expected):
            problems["printed"] = (console, printed_text(program, expected))
    except run_x86.ExecutionError as err:
        problems = {"run": str(err)}
    if problems:
        return "fail", f"values (got, expected): {problems}\nstarting from {program.values}\n{source}"
    return "pass", run.seen


def main():
    arguments = [a for a in sys.argv[1:] if a != "--extended"]
    extended = "--extended" in sys.argv[1:]
    sbc = os.path.abspath(arguments[0])
    count = int(arguments[1]) if len(arguments) > 1 else 300
    seed = int(arguments[2]) if len(arguments) > 2 else 1
    quota = int(arguments[3]) if len(arguments) > 3 else max(1, count // 40)
    rnd = random.Random(seed)
    work = tempfile.mkdtemp(prefix="sbc-semantic-")
    generated = checked = failures = 0
    covered = {f: 0 for f in FEATURES}
    skipped = {}
    try:
        while generated < 3 * count and failures <= 3:
            if generated >= count and all(n >= quota for n in covered.values()):
                break
            # a construct lags when it ran in fewer programs than its share of the quota so far
            pace = min(1.0, (generated + 1) / count)
            focus = {f for f, n in covered.items() if n < quota * pace}
            generated += 1
            status, result = check(sbc, work, make_program(rnd, focus), extended)
            if status == "skip":
                skipped[result] = skipped.get(result, 0) + 1
                continue
            checked += 1
            if status == "fail":
                failures += 1
                print(f"FAIL: program {generated} (seed {seed}) {result}")
                continue
            for feature in result:
                if feature in covered:
                    covered[feature] += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    width = max(len(f) for f in FEATURES)
    print(f"{'construct':<{width}}  programs that ran it (quota {quota})")
    for f, n in covered.items():
        print(f"{f:<{width}}  {n:5}" + ("" if n >= quota else "  below the quota"))
    reasons = ", ".join(f"{n} {why}" for why, n in sorted(skipped.items()))
    print(f"{generated} programs generated, {checked} run, {sum(skipped.values())} skipped"
          + (f" ({reasons})" if reasons else "") + f", {failures} failed")
    missing = [f for f, n in covered.items() if n < quota]
    sys.exit(1 if failures or checked == 0 or missing else 0)


if __name__ == "__main__":
    main()
