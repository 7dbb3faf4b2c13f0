#!/usr/bin/env python3
"""Writes a large program of the BASIC dialect and an equivalent C program.

Usage: genprog.py [--statements N] [--features LIST] [--seed S] OUTDIR

OUTDIR receives tst.bas (the program, one statement per line) and tst.c (the
same program in C, for comparing compile times). The same arguments always
give the same two files.

The program is made of DIM and CONST declarations followed by statements
drawn at random: assignments over INTEGER, BYTE and LONG variables with every
operator, and the structures and expressions the features allow:

  if      IF / ELSEIF / ELSE / END IF and EXIT IF
  do      DO / LOOP with WHILE or UNTIL at either end, endless loops, EXIT DO
  for     FOR / NEXT with number and variable steps, EXIT FOR
  select  SELECT CASE with CASE, CASE IS, CASE ELSE, STAY and EXIT SELECT
  proc    SUB and FUNCTION definitions with parameters, locals and RETURN,
          SUB calls as statements and FUNCTION calls in expressions
  array   one- and two-dimensional arrays: elements read in expressions and
          assigned to

LIST is "all" (the default), "none", or the features separated by commas;
structures nest up to four deep. Every statement is counted: the program has
N statements (a few more when the last structure closes).

The C program declares the same variables with C types of the same width and
puts the main program's statements into one function, the procedures before
it. BASIC's comparisons give -1 for true; the C text negates C's comparisons
to match.
"""
import argparse
import contextlib
import os
import random
import sys
import tempfile

FEATURES = ("if", "do", "for", "select", "proc", "array")

INTEGERS = [f"V{i}" for i in range(48)]
BYTES = [f"B{i}" for i in range(4)]
LONGS = [f"L{i}" for i in range(4)]
CONSTANTS = [(f"K{i}", 3 + 7 * i) for i in range(10)]
# name, bounds of each dimension
ARRAYS = [
    ("A0", [(1, 16)]),
    ("A1", [(0, 31)]),
    ("A2", [(-4, 11)]),
    ("M0", [(1, 8), (0, 7)]),
    ("M1", [(0, 3), (1, 5)]),
]
MAX_PROCEDURES = 60
MAX_DEPTH = 4

# Precedence as the dialect binds: a smaller number binds more tightly.
PRECEDENCE = {"NEG": 1, "*": 2, "/": 2, "MOD": 2, "+": 3, "-": 3,
              "=": 4, ">": 4, "<": 4, "<=": 4, ">=": 4, "<>": 4,
              "NOT": 5, "AND": 6, "OR": 6, "XOR": 6}
C_OPERATOR = {"*": "*", "/": "/", "MOD": "%", "+": "+", "-": "-",
              "=": "==", ">": ">", "<": "<", "<=": "<=", ">=": ">=", "<>": "!=",
              "AND": "&", "OR": "|", "XOR": "^"}
ARITHMETIC = ["+", "-", "*", "/", "MOD"]
COMPARISONS = ["=", ">", "<", "<=", ">=", "<>"]
LOGICAL = ["AND", "OR", "XOR"]


@contextlib.contextmanager
def atomic_file(path, newline=None):
    """A text file opened for writing under a temporary name and renamed to
    `path` once it is complete, so that a reader never sees half a file and
    two runs writing the same file do not mix their texts."""
    folder, name = os.path.split(path)
    handle, temporary = tempfile.mkstemp(prefix=name + ".", suffix=".part", dir=folder or ".")
    try:
        with os.fdopen(handle, "w", newline=newline) as f:
            yield f
        os.chmod(temporary, 0o644)  # mkstemp makes the file private
        os.replace(temporary, path)
    except BaseException:
        with contextlib.suppress(FileNotFoundError):
            os.remove(temporary)
        raise


# Expression trees: ("var", name), ("lit", n), ("const", name, value),
# ("elem", array, [subscripts]), ("call", name, [arguments]),
# ("un", "NEG"|"NOT", operand), ("bin", op, left, right). Each carries
# `has_var`: a subtree of numbers only is never built, so that nothing folds
# to a division by zero or to the multiplication-by-0 warning.

def precedence(node):
    if node[0] == "un":
        return PRECEDENCE[node[1]]
    if node[0] == "bin":
        return PRECEDENCE[node[1]]
    return 0


def basic(node, limit=99):
    """The dialect's text of `node`, in parentheses when it binds more
    loosely than `limit` allows."""
    kind = node[0]
    if kind == "var":
        return node[1]
    if kind == "lit":
        return str(node[1])
    if kind == "const":
        return node[1]
    if kind in ("elem", "call"):
        if not node[2]:
            return node[1]
        return f"{node[1]}({', '.join(basic(a) for a in node[2])})"
    p = precedence(node)
    if kind == "un":
        if node[1] == "NEG":
            text = "-" + basic(node[2], 0)
        else:
            text = "NOT " + basic(node[2], p - 1)
    else:
        text = f"{basic(node[2], p)} {node[1]} {basic(node[3], p - 1)}"
    return f"({text})" if p > limit else text


# C's binding of the same operators; comparisons are written -(a op b), which
# binds like a unary operator.
C_PRECEDENCE = {"*": 3, "/": 3, "MOD": 3, "+": 4, "-": 4, ">": 6, "<": 6, "<=": 6, ">=": 6,
                "=": 7, "<>": 7, "AND": 8, "XOR": 9, "OR": 10}


def c_text(node, arrays, limit=99):
    """The C text of `node`, in parentheses when it binds more loosely than
    `limit` allows."""
    kind = node[0]
    if kind == "var":
        return node[1]
    if kind == "lit":
        return str(node[1])
    if kind == "const":
        return node[1]
    if kind == "elem":
        dims = arrays[node[1]]
        index = ""
        for s, (lo, _) in zip(node[2], dims):
            if lo == 0:
                index += f"[{c_text(s, arrays)}]"
            else:
                index += f"[{c_text(s, arrays, 4)} {'-' if lo > 0 else '+'} {abs(lo)}]"
        return node[1] + index
    if kind == "call":
        return f"{node[1]}({', '.join(c_text(a, arrays) for a in node[2])})"
    if kind == "un":
        return ("-" if node[1] == "NEG" else "~") + c_text(node[2], arrays, 2)
    op = node[1]
    p = C_PRECEDENCE[op]
    text = f"{c_text(node[2], arrays, p)} {C_OPERATOR[op]} {c_text(node[3], arrays, p - 1)}"
    if op in COMPARISONS:
        return f"-({text})"
    return f"({text})" if p > limit else text


def has_var(node):
    kind = node[0]
    if kind in ("lit", "const"):
        return False
    if kind == "un":
        return has_var(node[2])
    if kind == "bin":
        return has_var(node[2]) or has_var(node[3])
    return True


class Generator:
    def __init__(self, statements, features, seed):
        self.target = statements
        self.features = set(features)
        self.rng = random.Random(seed)
        self.bas = []          # lines of the dialect's program
        self.c_main = []       # lines of the C main program's body
        self.c_procs = []      # lines of the C procedures
        self.c_out = self.c_main
        self.indent = 1
        self.count = 0         # statements written
        self.open = []         # open IF, DO, FOR and SELECT blocks, innermost last
        self.scope = None      # the procedure being written: its parameters and locals
        self.subs = []         # (name, parameter count) of the SUBs defined so far
        self.functions = []    # the same for the FUNCTIONs
        self.labels = 0        # C labels and selector variables drawn so far
        self.in_call = 0       # arguments of a call being written
        self.arrays = dict(ARRAYS)
        self.next_procedure_at = 0

    # --- output -----------------------------------------------------------

    def line(self, bas, c):
        self.bas.append(bas)
        if c is not None:
            self.c_out.append(" " * self.indent + c)
        self.count += 1

    def c_line(self, c):
        self.c_out.append(" " * self.indent + c)

    # --- expressions ------------------------------------------------------

    def integer_names(self):
        if self.scope is not None:
            return INTEGERS + self.scope
        return INTEGERS

    def variable(self):
        names = self.integer_names()
        if self.scope is not None and self.rng.random() < 0.5:
            return ("var", self.rng.choice(self.scope))
        return ("var", self.rng.choice(names))

    def number(self):
        if "const" in self.features and self.rng.random() < 0.2:
            name, value = self.rng.choice(CONSTANTS)
            return ("const", name, value)
        return ("lit", self.rng.randint(1, 300))

    def subscript(self, bounds):
        lo, hi = bounds
        r = self.rng.random()
        if r < 0.4:
            return ("lit", self.rng.randint(lo, hi))
        if r < 0.8:
            return self.variable()
        return ("bin", "+", self.variable(), ("lit", self.rng.randint(1, 3)))

    def element(self):
        name, dims = self.rng.choice(ARRAYS)
        return ("elem", name, [self.subscript(b) for b in dims])

    def call(self):
        # Arguments hold no further calls, so that nesting stays shallow.
        name, parameters = self.rng.choice(self.functions)
        self.in_call += 1
        arguments = [self.expression(1) for _ in range(parameters)]
        self.in_call -= 1
        return ("call", name, arguments)

    def operand(self):
        """A leaf of an INTEGER expression that holds a variable."""
        r = self.rng.random()
        if "array" in self.features and r < 0.12:
            return self.element()
        if "proc" in self.features and self.functions and not self.in_call and r < 0.17:
            return self.call()
        return self.variable()

    def expression(self, depth):
        """An INTEGER expression with at least one variable in it."""
        if depth <= 0 or self.rng.random() < 0.3:
            return self.operand()
        r = self.rng.random()
        if r < 0.06:
            return ("un", "NEG", self.operand())
        if r < 0.10:
            return ("un", "NOT", self.expression(depth - 1))
        if r < 0.70:
            op = self.rng.choice(ARITHMETIC)
        elif r < 0.85:
            op = self.rng.choice(COMPARISONS)
        else:
            op = self.rng.choice(LOGICAL)
        left = self.expression(depth - 1)
        if op in ("/", "MOD") or self.rng.random() < 0.5:
            right = self.number() if self.rng.random() < 0.5 else self.expression(depth - 1)
        else:
            right = self.expression(depth - 1)
        if self.rng.random() < 0.5 and op not in ("/", "MOD"):
            left, right = right, left
        return ("bin", op, left, right)

    def condition(self):
        r = self.rng.random()
        if r < 0.55:
            op = self.rng.choice(COMPARISONS)
            right = self.number() if self.rng.random() < 0.5 else self.expression(1)
            return ("bin", op, self.expression(1), right)
        if r < 0.85:
            a = ("bin", self.rng.choice(COMPARISONS), self.variable(), self.number())
            b = ("bin", self.rng.choice(COMPARISONS), self.variable(), self.expression(1))
            return ("bin", self.rng.choice(LOGICAL), a, b)
        return self.expression(2)

    # --- simple statements ------------------------------------------------

    def assignment(self):
        r = self.rng.random()
        if r < 0.08:
            # BYTE and LONG values mix only with their own type.
            names = BYTES if r < 0.04 else LONGS
            a, b, c = (self.rng.choice(names) for _ in range(3))
            op = self.rng.choice(["+", "-", "AND", "OR", "XOR"] if names is BYTES else ["+", "-", "*", "AND", "XOR"])
            node = ("bin", op, ("var", b), ("var", c))
            self.line(f"{a} = {basic(node)}", f"{a} = {c_text(node, self.arrays)};")
            return
        if "array" in self.features and r < 0.16:
            target = self.element()
        else:
            target = self.variable()
        node = self.expression(self.rng.choice([1, 2, 2, 3]))
        self.line(f"{basic(target)} = {basic(node)}", f"{c_text(target, self.arrays)} = {c_text(node, self.arrays)};")

    def sub_call(self):
        name, parameters = self.rng.choice(self.subs)
        self.in_call += 1
        arguments = [self.expression(1) for _ in range(parameters)]
        self.in_call -= 1
        node = ("call", name, arguments)
        self.line(basic(node), c_text(node, self.arrays) + ";")

    def exit_statement(self):
        """EXIT DO or EXIT FOR when the loop is the innermost open block
        but for IFs (C's break leaves exactly that loop), else EXIT IF or EXIT
        SELECT out of the innermost block of that kind (a goto in C)."""
        kind, label = self.open[-1]
        loop = next((b for b in reversed(self.open) if b[0] in ("DO", "FOR")), None)
        if loop is not None and all(b[0] == "IF" for b in self.open[self.open.index(loop) + 1:]):
            self.line(f"EXIT {loop[0]}", "break;")
        elif kind in ("IF", "SELECT"):
            self.line(f"EXIT {kind}", f"goto {label};")
        else:
            self.assignment()

    # --- structures -------------------------------------------------------

    def new_label(self):
        self.labels += 1
        return self.labels

    def body(self, depth):
        for _ in range(self.rng.randint(1, 4)):
            self.statement(depth + 1)

    def block_body(self, depth):
        self.indent += 1
        self.body(depth)
        self.indent -= 1

    def if_block(self, depth):
        label = f"x{self.new_label()}"
        self.open.append(("IF", label))
        cond = self.condition()
        self.line(f"IF {basic(cond)} THEN", f"if ({c_text(cond, self.arrays)}) {{")
        self.block_body(depth)
        for _ in range(self.rng.choice([0, 0, 1, 2])):
            cond = self.condition()
            self.line(f"ELSEIF {basic(cond)} THEN", f"}} else if ({c_text(cond, self.arrays)}) {{")
            self.block_body(depth)
        if self.rng.random() < 0.4:
            self.line("ELSE", "} else {")
            self.block_body(depth)
        self.line("END IF", "}")
        self.c_line(f"{label}:;")
        self.open.pop()

    def do_block(self, depth):
        form = self.rng.randrange(5)
        cond = self.condition()
        text, c = basic(cond), c_text(cond, self.arrays)
        self.open.append(("DO", None))
        if form == 0:
            self.line(f"DO WHILE {text}", f"while ({c}) {{")
        elif form == 1:
            self.line(f"DO UNTIL {text}", f"while (!({c})) {{")
        else:
            self.line("DO", "do {" if form < 4 else "for (;;) {")
        self.block_body(depth)
        if form == 4 and self.rng.random() < 0.7:
            self.indent += 1
            self.exit_statement()
            self.indent -= 1
        if form == 2:
            self.line(f"LOOP WHILE {text}", f"}} while ({c});")
        elif form == 3:
            self.line(f"LOOP UNTIL {text}", f"}} while (!({c}));")
        else:
            self.line("LOOP", "}")
        self.open.pop()

    def for_block(self, depth):
        used = {b[1] for b in self.open if b[0] == "FOR"}
        names = [n for n in self.integer_names() if n not in used]
        var = self.rng.choice(names)
        start, end = self.expression(1), self.expression(1)
        if self.rng.random() < 0.3:
            start = self.number()
        if self.rng.random() < 0.4:
            end = self.number()
        s, e = c_text(start, self.arrays), c_text(end, self.arrays)
        r = self.rng.random()
        if r < 0.5:
            bas, c = "", f"for ({var} = {s}; {var} <= {e}; {var}++) {{"
        elif r < 0.7:
            step = self.rng.randint(2, 5)
            bas, c = f" STEP {step}", f"for ({var} = {s}; {var} <= {e}; {var} += {step}) {{"
        elif r < 0.85:
            step = self.rng.randint(1, 3)
            bas, c = f" STEP -{step}", f"for ({var} = {s}; {var} >= {e}; {var} -= {step}) {{"
        else:
            step = self.rng.choice([n for n in INTEGERS if n != var])
            bas = f" STEP {step}"
            c = f"for ({var} = {s}; {step} < 0 ? {var} >= {e} : {var} <= {e}; {var} += {step}) {{"
        self.open.append(("FOR", var))
        self.line(f"FOR {var} = {basic(start)} TO {basic(end)}{bas}", c)
        self.block_body(depth)
        self.line(f"NEXT {var}" if self.rng.random() < 0.5 else "NEXT", "}")
        self.open.pop()

    def select_block(self, depth):
        n = self.new_label()
        selector, end_label = f"s{n}", f"e{n}"
        value = self.expression(1)
        self.open.append(("SELECT", end_label))
        self.line(f"SELECT CASE {basic(value)}", f"{{ short {selector} = {c_text(value, self.arrays)};")
        cases = self.rng.randint(1, 4)
        stay = None
        for k in range(cases):
            last = k == cases - 1
            if last and k > 0 and self.rng.random() < 0.4:
                self.line("CASE ELSE", "} else {" if k > 0 else "{")
            elif self.rng.random() < 0.6:
                number = self.rng.randint(1, 20)
                self.line(f"CASE {number}", f"{'} else ' if k > 0 else ''}if ({selector} == {number}) {{")
            else:
                op = self.rng.choice(COMPARISONS)
                other = self.expression(1) if self.rng.random() < 0.5 else self.number()
                self.line(f"CASE IS {op} {basic(other, PRECEDENCE[op] - 1)}",
                          f"{'} else ' if k > 0 else ''}if ({selector} {C_OPERATOR[op]} {c_text(other, self.arrays)}) {{")
            if stay is not None:
                self.c_line(f"{stay}:;")
                stay = None
            self.block_body(depth)
            if not last and self.rng.random() < 0.15:
                stay = f"t{self.new_label()}"
                self.line("STAY", f"    goto {stay};")
        self.line("END SELECT", "} }")
        self.c_line(f"{end_label}:;")
        self.open.pop()

    def procedure(self):
        """A SUB or FUNCTION with one to three parameters and a local."""
        parameters = ["P", "Q", "R"][: self.rng.randint(1, 3)]
        is_function = self.rng.random() < 0.5
        index = len(self.subs) + len(self.functions)
        name = f"{'F' if is_function else 'S'}{index}"
        declared = ", ".join(f"{p} AS INTEGER" for p in parameters)
        c_parameters = ", ".join(f"short {p}" for p in parameters)
        self.c_out = self.c_procs
        self.indent = 0
        if is_function:
            self.line(f"FUNCTION {name} ({declared}) AS INTEGER", f"short {name}({c_parameters}) {{")
        else:
            self.line(f"SUB {name} ({declared})", f"void {name}({c_parameters}) {{")
        self.indent = 1
        self.scope = parameters + ["W"]
        self.line("DIM W AS INTEGER", "short W;")
        self.body(0)
        self.body(0)
        if is_function:
            value = self.expression(2)
            self.line(f"RETURN {basic(value)}", f"return {c_text(value, self.arrays)};")
        elif self.rng.random() < 0.5:
            self.line("RETURN", "return;")
        self.scope = None
        self.indent = 0
        self.line(f"END {'FUNCTION' if is_function else 'SUB'}", "}")
        self.c_out = self.c_main
        self.indent = 1
        (self.functions if is_function else self.subs).append((name, len(parameters)))

    def statement(self, depth):
        r = self.rng.random()
        can_nest = depth < MAX_DEPTH
        if can_nest and "if" in self.features and r < 0.10:
            self.if_block(depth)
        elif can_nest and "do" in self.features and r < 0.15:
            self.do_block(depth)
        elif can_nest and "for" in self.features and r < 0.20:
            self.for_block(depth)
        elif can_nest and "select" in self.features and r < 0.23:
            self.select_block(depth)
        elif "proc" in self.features and self.subs and r < 0.28:
            self.sub_call()
        elif self.open and r < 0.30:
            self.exit_statement()
        else:
            self.assignment()

    # --- the program ------------------------------------------------------

    def declarations(self):
        for group in range(0, len(INTEGERS), 8):
            names = INTEGERS[group:group + 8]
            self.line("DIM " + ", ".join(f"{n} AS INTEGER" for n in names), None)
        self.line("DIM " + ", ".join(f"{n} AS BYTE" for n in BYTES), None)
        self.line("DIM " + ", ".join(f"{n} AS LONG" for n in LONGS), None)
        self.c_procs.append("short " + ", ".join(INTEGERS) + ";")
        self.c_procs.append("signed char " + ", ".join(BYTES) + ";")
        self.c_procs.append("int " + ", ".join(LONGS) + ";")
        if "const" in self.features:
            for name, value in CONSTANTS:
                self.line(f"CONST {name} = {value}", None)
                self.c_procs.append(f"#define {name} {value}")
        if "array" in self.features:
            for name, dims in ARRAYS:
                bounds = ", ".join(f"{lo} TO {hi}" for lo, hi in dims)
                self.line(f"DIM {name}({bounds}) AS INTEGER", None)
                self.c_procs.append(f"short {name}" + "".join(f"[{hi - lo + 1}]" for lo, hi in dims) + ";")

    def generate(self):
        self.declarations()
        spacing = max(self.target // (MAX_PROCEDURES + 1), 40)
        self.next_procedure_at = self.count
        while self.count < self.target:
            if ("proc" in self.features and self.count >= self.next_procedure_at
                    and len(self.subs) + len(self.functions) < MAX_PROCEDURES):
                self.procedure()
                self.next_procedure_at += spacing
            else:
                self.statement(0)

    def write(self, folder):
        os.makedirs(folder, exist_ok=True)
        with atomic_file(os.path.join(folder, "tst.bas"), newline="\r\n") as f:
            f.write("\n".join(self.bas) + "\n")
        with atomic_file(os.path.join(folder, "tst.c")) as f:
            f.write("\n".join(self.c_procs) + "\n\nvoid program(void) {\n")
            f.write("\n".join(self.c_main) + "\n}\n")


def parse_features(text):
    if text == "all":
        return list(FEATURES) + ["const"]
    if text == "none":
        return ["const"]
    chosen = [f for f in text.split(",") if f]
    unknown = [f for f in chosen if f not in FEATURES + ("const",)]
    if unknown:
        sys.exit(f"genprog.py: unknown feature {', '.join(unknown)}; known: {', '.join(FEATURES)}")
    return chosen + ["const"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folder")
    parser.add_argument("--statements", type=int, default=100000)
    parser.add_argument("--features", default="all")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    generator = Generator(args.statements, parse_features(args.features), args.seed)
    generator.generate()
    generator.write(args.folder)


if __name__ == "__main__":
    main()
