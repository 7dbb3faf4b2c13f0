#!/usr/bin/env python3
"""Translates sbc's assembly text into NASM text for a flat binary image.

Usage: masm2nasm.py INPUT.asm [OUTPUT.nasm]

sbc writes MASM with simplified segment directives (.MODEL MEDIUM, .386,
.STACK, .STARTUP, .CODE, .DATA, END). This translator rewrites the syntax of
every line and nothing else: each instruction stays the instruction MASM
would assemble from it. A line it does not recognise stops the translation
with the line number and the line; nothing is ever skipped.

Image layout (physical addresses; the runner in run_x86.py relies on it):

    CODE_SEGMENT (1000h)  .CODE, all of it, from offset 0. One code segment,
                          at most 64 KB, as one module gives in the medium
                          model. A far call to a label L is "call CODE:L".
    DATA_SEGMENT (2000h)  DGROUP: the stack from offset 0 up to the .STACK
                          size (default 1024 bytes), then .DATA. ds = ss =
                          DGROUP and sp = the stack size, which is what
                          .STARTUP sets up for a medium-model EXE. A stack
                          that grows past offset 0 wraps to the top of the
                          segment, which the runner leaves unmapped.

In the flat file the code starts at byte 0 and the data at byte
(DATA_SEGMENT - CODE_SEGMENT) * 16 + stack size, so the file is loaded as a
whole at CODE_SEGMENT:0.

MASM rules that the translation carries over explicitly:
  - a data label in an operand (mov _X,ax, _A[di], _T+2) is a memory operand
    whose size is the label's type (db, dw, dd) unless a "ptr" names one;
    a register of another size with such an operand is an error, as in MASM;
  - "call far ptr L" / "jmp far ptr L" are direct far transfers into the one
    code segment;
  - the processor directive in force: 8086 until ".386";
  - a data line holds one value, a list of them ("$T1 db 72,105", one
    element each) or "N dup (V)";
  - symbols are matched without regard to case (MASM's default), registers
    and mnemonics too; number suffixes h, b, d; "$" is the current address.
Number overflows are errors (NASM runs with -Werror), as MASM rejects them.
"""
import re
import sys

CODE_SEGMENT = 0x1000
DATA_SEGMENT = 0x2000
DEFAULT_STACK_SIZE = 1024

# Names the translation adds; a source symbol can never map to them (see nasm_symbol).
CODESEG_NAME = "?sbc_code_segment"
STARTUP_NAME = "?sbc_startup"

REGISTERS = {
    **{r: 1 for r in ("al", "bl", "cl", "dl", "ah", "bh", "ch", "dh")},
    **{r: 2 for r in ("ax", "bx", "cx", "dx", "si", "di", "bp", "sp")},
    **{r: 4 for r in ("eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp")},
}
SEGMENT_REGISTERS = {"cs", "ds", "es", "ss", "fs", "gs"}
SIZES = {"byte": 1, "word": 2, "dword": 4}
SIZE_NAMES = {1: "byte", 2: "word", 4: "dword"}
DATA_UNITS = {"db": 1, "dw": 2, "dd": 4}

CONDITIONS = ("o no b c nae ae nb nc e z ne nz be na a nbe s ns p pe np po l nge ge nl le ng g nle").split()
BRANCHES = {"jmp", "call", "jcxz", "jecxz", "loop", "loope", "loopne", "loopz", "loopnz"} | {"j" + c for c in CONDITIONS}
# Two operands that MASM requires to be of one size.
SAME_SIZE = {"mov", "add", "adc", "sub", "sbb", "and", "or", "xor", "cmp", "test", "xchg"}
INSTRUCTIONS = BRANCHES | SAME_SIZE | {"set" + c for c in CONDITIONS} | set("""
    movsx movzx lea push pop pusha popa pushad popad pushf popf cbw cwd cwde cdq
    inc dec neg not mul imul div idiv shl sal shr sar rol ror rcl rcr shld shrd
    ret retn retf int nop clc stc cmc cld std cli sti enter leave""".split())

NAME = r"[A-Za-z_$@?][A-Za-z0-9_$@?]*"
TOKEN = re.compile(r"\s*(?:(" + NAME + r")|(\d[0-9A-Za-z]*)|(.))")
LABEL_LINE = re.compile(r"^(" + NAME + r")\s*:(?!:)\s*(.*)$")
EQUATE_LINE = re.compile(r"^(" + NAME + r")\s+equ\s+(.+)$", re.IGNORECASE)
DATA_LINE = re.compile(r"^(" + NAME + r")\s+(db|dw|dd)\s+(.+)$", re.IGNORECASE)
DUP_VALUE = re.compile(r"^(.+?)\s+dup\s*\((.+)\)$", re.IGNORECASE)
INSTRUCTION_LINE = re.compile(r"^([A-Za-z]+)(?:\s+(.*))?$")


class TranslationError(Exception):
    """A line that cannot be translated; carries its number and text."""

    def __init__(self, source, number, line, message):
        super().__init__(f"{source}:{number}: {message}: {line.strip()!r}")
        self.number = number
        self.line = line
        self.reason = message


class Symbol:
    """One name the program defines."""

    def __init__(self, name, kind, number):
        self.name = name            # spelling at the definition
        self.kind = kind            # "code" label, "data" label or "equ"
        self.number = number        # source line of the definition
        self.unit = 0               # data: element size in bytes (db 1, dw 2, dd 4)
        self.nasm = nasm_symbol(name)


class DataLabel:
    """What the runner needs to read a global back: name, place and shape."""

    def __init__(self, name, unit, count_text, is_array, number):
        self.name = name            # the label as written, e.g. _TOTAL or $_temp_data
        self.nasm = nasm_symbol(name)
        self.unit = unit            # element size in bytes
        self.count_text = count_text  # element count, NASM expression text
        self.is_array = is_array    # declared with dup or with a list of values
        self.number = number        # source line


class Translation:
    """The result: NASM text plus what the runner needs to find things."""

    def __init__(self):
        self.text = ""              # the NASM program
        self.stack_size = DEFAULT_STACK_SIZE  # bytes, from .STACK
        self.data_labels = []       # DataLabel, in order of definition
        self.code_lines = set()     # source line numbers that are in .CODE
        self.source_lines = []      # the input lines, for messages
        self.header_lines = 0       # NASM lines before the first source line


def nasm_symbol(name):
    """NASM spelling of a MASM symbol. A leading letter gets NASM's "$" escape
    (so no name can be taken for a keyword); a leading "$" becomes "?$",
    since "$" in front is that escape."""
    if name[0] == "$":
        return "?" + name
    if name[0].isalpha():
        return "$" + name
    return name


def parse_number(text):
    """Value of a MASM number (radix 10; suffix h, b or d), or None."""
    t = text.lower()
    try:
        if t.endswith("h"):
            return int(t[:-1], 16)
        if t.endswith("b") and re.fullmatch(r"[01]+b", t):
            return int(t[:-1], 2)
        if t.endswith("d") and re.fullmatch(r"\d+d", t):
            return int(t[:-1], 10)
        if re.fullmatch(r"\d+", t):
            return int(t, 10)
    except ValueError:
        pass
    return None


def tokenize(text):
    """Tokens of an operand or expression: (kind, text) with kind name, number or punct."""
    tokens = []
    pos = 0
    text = text.rstrip()
    while pos < len(text):
        m = TOKEN.match(text, pos)
        pos = m.end()
        if m.group(1):
            tokens.append(("name", m.group(1)))
        elif m.group(2):
            tokens.append(("number", m.group(2)))
        else:
            tokens.append(("punct", m.group(3)))
    return tokens


def strip_comment(line):
    """The line without its comment; the output has no string literals."""
    i = line.find(";")
    return line if i < 0 else line[:i]


class Translator:
    def __init__(self, text, source="tst.asm", map_path=None):
        self.source = source
        self.map_path = map_path
        self.lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
        if self.lines and self.lines[-1] == "":
            self.lines.pop()
        self.symbols = {}           # upper-case name -> Symbol
        self.number = 0             # line being worked on
        self.result = Translation()
        self.result.source_lines = self.lines

    def fail(self, message):
        raise TranslationError(self.source, self.number, self.lines[self.number - 1], message)

    # ---------------------------------------------------------------- pass 1

    def define(self, name, kind):
        key = name.upper()
        if key in self.symbols:
            self.fail(f"symbol {name} already defined on line {self.symbols[key].number}")
        symbol = Symbol(name, kind, self.number)
        self.symbols[key] = symbol
        return symbol

    def split_label(self, body):
        """(label or None, rest) for a line that may start with "name:"."""
        m = LABEL_LINE.match(body)
        if m and m.group(1).lower() not in REGISTERS and m.group(1).lower() not in SEGMENT_REGISTERS:
            return m.group(1), m.group(2).strip()
        return None, body

    def collect(self):
        """Pass 1: the symbols and the stack size, so that pass 2 knows every name."""
        for self.number, line in enumerate(self.lines, 1):
            body = strip_comment(line).strip()
            if not body or body.startswith("."):
                m = re.fullmatch(r"\.stack(?:\s+(\S+))?", body, re.IGNORECASE)
                if m and m.group(1):
                    size = parse_number(m.group(1))
                    if size is None or not 0 < size <= 0x8000 or size % 2:
                        self.fail("stack size must be an even number up to 8000h")
                    self.result.stack_size = size
                continue
            label, rest = self.split_label(body)
            if label:
                self.define(label, "code")
                body = rest
                if not body:
                    continue
            m = EQUATE_LINE.match(body)
            if m:
                self.define(m.group(1), "equ")
                continue
            m = DATA_LINE.match(body)
            if m:
                symbol = self.define(m.group(1), "data")
                symbol.unit = DATA_UNITS[m.group(2).lower()]
        for symbol in self.symbols.values():
            if symbol.nasm in (CODESEG_NAME, STARTUP_NAME):
                self.number = symbol.number
                self.fail(f"symbol {symbol.name} clashes with a name of the translation")

    # ---------------------------------------------------------------- expressions

    def symbol(self, name):
        found = self.symbols.get(name.upper())
        if found is None:
            self.fail(f"unknown symbol {name}")
        return found

    def expression(self, tokens, allow_code=False):
        """NASM text of a constant expression: numbers, equates, "$" and, for
        branches, code labels; + - * and parentheses."""
        out = []
        for kind, text in tokens:
            if kind == "number":
                value = parse_number(text)
                if value is None:
                    self.fail(f"bad number {text}")
                out.append("0x%X" % value if text.lower().endswith("h") else str(value))
            elif kind == "name":
                if text == "$":
                    if not allow_code:
                        self.fail("'$' outside a jump")
                    out.append("$")
                    continue
                if text.lower() in REGISTERS or text.lower() in SEGMENT_REGISTERS:
                    self.fail(f"register {text} in a constant")
                symbol = self.symbol(text)
                if symbol.kind == "data":
                    self.fail(f"data label {symbol.name} in a constant")
                if symbol.kind == "code" and not allow_code:
                    self.fail(f"code label {symbol.name} used as a value")
                out.append(symbol.nasm)
            elif text in ("+", "-", "*", "(", ")"):
                out.append(text)
            else:
                self.fail(f"unexpected '{text}'")
        if not out:
            self.fail("missing operand")
        return "".join(out)

    def memory(self, tokens, size, segment):
        """NASM text of a memory operand: [base+index+label+displacement] with
        the size written out. Juxtaposed brackets add up (_A[di] = [_A+di])."""
        out = []
        label_unit = 0
        inside = False
        closed = False              # a "]" was the last token: an operand after it adds
        for kind, text in tokens:
            operator = kind == "punct" and text in "+-*"
            if kind == "punct" and text == "[":
                if inside:
                    self.fail("nested '['")
                if out and (closed or out[-1] not in ("+", "-", "*", "(")):
                    out.append("+")
                inside, closed = True, False
                continue
            if kind == "punct" and text == "]":
                if not inside:
                    self.fail("']' without '['")
                inside, closed = False, True
                continue
            if closed and not operator and text != ")":
                out.append("+")
            closed = False
            if kind == "name" and text.lower() in REGISTERS:
                out.append(text.lower())
            elif kind == "name":
                symbol = self.symbol(text)
                if symbol.kind == "code":
                    self.fail(f"code label {symbol.name} used as data")
                if symbol.kind == "data" and not label_unit:
                    label_unit = symbol.unit
                out.append(symbol.nasm)
            elif kind == "number":
                out.append(self.expression([(kind, text)]))
            elif text in ("+", "-", "*", "(", ")"):
                out.append(text)
            else:
                self.fail(f"unexpected '{text}' in a memory operand")
        if inside:
            self.fail("'[' without ']'")
        if not out:
            self.fail("empty memory operand")
        address = "".join(out)
        if segment:
            address = segment + ":" + address
        implied = not size and label_unit
        size = size or label_unit
        text = f"[{address}]" if not size else f"{SIZE_NAMES[size]} [{address}]"
        return text, size, bool(implied)

    def operand(self, text, mnemonic):
        """(NASM text, kind, size, size implied by a label). kind: reg, mem, imm, far."""
        tokens = tokenize(text)
        if not tokens:
            self.fail("empty operand")
        low = [t.lower() if k == "name" else t for k, t in tokens]
        branch = mnemonic in BRANCHES
        if len(tokens) == 1 and low[0] in REGISTERS:
            return low[0], "reg", REGISTERS[low[0]], False
        if len(tokens) == 1 and low[0] in SEGMENT_REGISTERS:
            return low[0], "reg", 2, False
        size = 0
        if len(tokens) > 2 and low[0] in SIZES and low[1] == "ptr":
            size = SIZES[low[0]]
            tokens, low = tokens[2:], low[2:]
        elif len(tokens) > 2 and low[0] in ("far", "near") and low[1] == "ptr":
            if not branch or (low[0] == "far" and mnemonic not in ("call", "jmp")):
                self.fail(f"'{low[0]} ptr' outside a jump or call")
            if len(tokens) != 3 or tokens[2][0] != "name" or self.symbol(tokens[2][1]).kind != "code":
                self.fail(f"'{low[0]} ptr' needs a code label")
            target = self.symbol(tokens[2][1]).nasm
            if low[0] == "far":
                return f"{CODESEG_NAME}:{target}", "far", 0, False
            return f"near {target}", "imm", 0, False
        elif low[0] == "short" and len(tokens) > 1:
            if not branch or mnemonic == "call":
                self.fail("'short' outside a jump")
            return "short " + self.expression(tokens[1:], allow_code=True), "imm", 0, False
        elif low[0] == "offset" and len(tokens) > 1:
            if len(tokens) != 2 or tokens[1][0] != "name" or self.symbol(tokens[1][1]).kind != "data":
                self.fail("'offset' needs a data label")
            return self.symbol(tokens[1][1]).nasm, "imm", 0, False
        segment = None
        if len(tokens) > 2 and low[0] in SEGMENT_REGISTERS and low[1] == ":":
            segment = low[0]
            tokens, low = tokens[2:], low[2:]
        is_memory = size or segment or "[" in low or any(
            k == "name" and t.lower() not in REGISTERS and t != "$" and self.symbol(t).kind == "data"
            for k, t in tokens)
        if is_memory:
            if branch:
                self.fail("indirect jumps and calls are not supported")
            nasm, size, implied = self.memory(tokens, size, segment)
            return nasm, "mem", size, implied
        return self.expression(tokens, allow_code=branch), "imm", 0, False

    # ---------------------------------------------------------------- pass 2

    def instruction(self, body):
        m = INSTRUCTION_LINE.match(body)
        if not m or m.group(1).lower() not in INSTRUCTIONS:
            self.fail("unknown instruction or directive")
        mnemonic = m.group(1).lower()
        operands = []
        if m.group(2) and m.group(2).strip():
            operands = [self.operand(o, mnemonic) for o in split_operands(m.group(2))]
        if mnemonic in SAME_SIZE and len(operands) == 2:
            (_, k1, s1, i1), (_, k2, s2, i2) = operands
            if {k1, k2} == {"reg", "mem"} and (i1 or i2) and s1 != s2:
                self.fail("operand sizes differ")
        text = mnemonic
        if operands:
            text += " " + ",".join(o[0] for o in operands)
        return text

    def data(self, m):
        name, unit = m.group(1), DATA_UNITS[m.group(2).lower()]
        value = m.group(3).strip()
        symbol = self.symbols[name.upper()]
        dup = DUP_VALUE.match(value)
        if dup:
            count = self.expression(tokenize(dup.group(1)))
            init = self.expression(tokenize(dup.group(2)))
            text = f"{symbol.nasm}: times {count} {m.group(2).lower()} {init}"
        else:
            # One value, or a list of them ("db 72,105"): one element each.
            values = [self.expression(tokenize(v)) for v in value.split(",")]
            count = str(len(values))
            text = f"{symbol.nasm}: {m.group(2).lower()} {','.join(values)}"
        self.result.data_labels.append(DataLabel(name, unit, count, bool(dup) or count != "1", self.number))
        return text

    def translate(self):
        self.collect()
        stack = self.result.stack_size
        data_file_offset = (DATA_SEGMENT - CODE_SEGMENT) * 16 + stack
        header = ["; NASM translation of " + self.source + " (flat image loaded at %04Xh:0000)" % CODE_SEGMENT]
        if self.map_path:
            header.append(f"[map all {self.map_path}]")
        header += [
            "bits 16",
            "cpu 8086",
            "section .text vstart=0",
            f"section .data start={data_file_offset} vstart={stack}",
            f"{CODESEG_NAME} equ {CODE_SEGMENT}",
            f"%line 0+1 {self.source}",
        ]
        self.result.header_lines = len(header)
        out = list(header)
        model = startup = ended = False
        section = None
        for self.number, line in enumerate(self.lines, 1):
            original = line.strip()
            body = strip_comment(line).strip()
            if ended:
                if body:
                    self.fail("text after END")
                out.append("")
                continue
            if not body:
                out.append(original if original.startswith(";") else "")
                continue
            low = body.lower()
            text = None
            if low.startswith("."):
                words = low.split()
                directive = words[0]
                if directive == ".model":
                    if words[1:] != ["medium"] or model:
                        self.fail("only one .MODEL MEDIUM is supported")
                    model = True
                    text = "; " + original
                elif not model:
                    self.fail(".MODEL MEDIUM must come first")
                elif directive == ".386" and len(words) == 1:
                    text = "cpu 386"
                elif directive == ".stack" and len(words) <= 2:
                    text = "; " + original
                elif directive == ".code" and len(words) == 1:
                    section = "code"
                    text = "section .text"
                elif directive == ".data" and len(words) == 1:
                    section = "data"
                    text = "section .data"
                elif directive == ".startup" and len(words) == 1:
                    if section != "code" or startup:
                        self.fail(".STARTUP must stand once in .CODE")
                    startup = True
                    text = f"{STARTUP_NAME}:"
                else:
                    self.fail("unknown directive")
            elif low == "end":
                ended = True
                text = "; END"
            else:
                text = self.statement(body, section)
            if section == "code":
                self.result.code_lines.add(self.number)
            if text != original:
                text = f"{text:<40}; {original}" if not text.startswith(";") else text
            out.append(text)
        if not ended:
            self.number = len(self.lines)
            self.fail("missing END")
        if not startup:
            self.number = len(self.lines)
            self.fail("missing .STARTUP")
        self.result.text = "\n".join(out) + "\n"
        return self.result

    def statement(self, body, section):
        m = EQUATE_LINE.match(body)
        if m:
            return f"{self.symbols[m.group(1).upper()].nasm} equ {self.expression(tokenize(m.group(2)))}"
        m = DATA_LINE.match(body)
        if m:
            if section != "data":
                self.fail("data definition outside .DATA")
            return self.data(m)
        label, rest = self.split_label(body)
        if section != "code":
            self.fail("label or instruction outside .CODE")
        if label:
            text = self.symbols[label.upper()].nasm + ":"
            if rest:
                text += " " + self.instruction(rest)
            return text
        return self.instruction(body)


def split_operands(text):
    """Operands separated by commas outside brackets and parentheses."""
    parts, depth, current = [], 0, ""
    for ch in text:
        if ch in "[(":
            depth += 1
        elif ch in "])":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += ch
    parts.append(current)
    return [p.strip() for p in parts]


def translate(text, source="tst.asm", map_path=None):
    """Translates the MASM text; returns a Translation or raises TranslationError."""
    return Translator(text, source, map_path).translate()


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    try:
        with open(argv[1], encoding="latin-1") as f:
            text = f.read()
        result = translate(text, argv[1])
    except OSError as e:
        print(f"error: {e}", file=sys.stderr)
        return 1
    except TranslationError as e:
        print("error: " + str(e), file=sys.stderr)
        return 1
    if len(argv) == 3:
        with open(argv[2], "w", encoding="latin-1") as f:
            f.write(result.text)
    else:
        sys.stdout.write(result.text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
