#!/usr/bin/env python3
"""Assembles a program written by sbc and runs it on an x86 CPU emulator.

Usage: run_x86.py [--steps N] [--unit NAME=SIZE]... [--keep DIR] [--stdin FILE] PROGRAM.asm

The program is translated to NASM syntax (masm2nasm.py), assembled with
"nasm -f bin" into a flat image and run by Unicorn in 16-bit real mode, with
the segments laid out as masm2nasm.py describes: cs = 1000h, ds = ss =
DGROUP = 2000h, sp = the stack size, es = 0FF0h (where DOS would have the
PSP; nothing is mapped there), ip = the place of .STARTUP. The general
registers start with non-zero junk (upper halves included), so a program
that reads a register it never set shows it.

The program has a console: DOS functions (int 21h) 02h (write the
character in dl), 09h (write the text at ds:dx up to a "$") and 40h (write
cx bytes from ds:dx to handle 1 or 2; ax = cx, carry clear) append to the
console text, and 40h's twin 3Fh on handle 0 reads up to cx bytes of the
standard input given into ds:dx (ax = the count read, 0 at its end; carry
clear). Output to both handles goes into the one console text, in order;
nothing read is echoed into it.

The run ends at "int 21h" with ah = 4Ch, with any exit status in al.
Every other end is a failure with a message naming the address and the
source line: another interrupt (or another int 21h function, or 3Fh or 40h
on another handle), a divide error, an invalid instruction, a read, write
or fetch outside the mapped memory (or a write into the code; for a DOS
call, a buffer outside the mapped memory, or one for 3Fh outside DGROUP), a
stack that grows past its size, or the step limit.

At the end the exit status, the console text (as Latin-1 text) and the
final values of the program's globals (the data labels "_" + name) are
printed as JSON, e.g. {"exit_status": 0, "console": "7\\r\\n", "globals":
{"X": 5, "A": [1, 2, 3]}}: a label declared with one value and without dup
is one signed number of its declared size (db 1, dw 2, dd 4 bytes), one
declared with dup or a list of values a list of signed numbers of that size.
The compiler declares arrays by their byte size (db N dup (0)), so --unit
A=2 reads A as a list of signed words. --stdin FILE gives the program that
file as its standard input (none by default: the first read finds its end).
On failure "error: KIND: MESSAGE" goes to stderr and the exit status is 1.

As a library: run(text, stdin=b"...") returns a Result; failures raise
ExecutionError, whose kind is one of KINDS (and whose console holds what the
program wrote before it failed).
"""
import argparse
import bisect
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import masm2nasm  # noqa: E402

try:
    import unicorn
except ImportError:
    # python3-unicorn installs into the system interpreter's package folder;
    # an interpreter of another origin (a virtualenv, pyenv) finds it there.
    sys.path.append("/usr/lib/python3/dist-packages")
    try:
        import unicorn
    except ImportError:
        unicorn = None
if unicorn is not None:
    from unicorn import x86_const as X86

DEFAULT_STEPS = 5_000_000
CODE_BASE = masm2nasm.CODE_SEGMENT * 16
DATA_BASE = masm2nasm.DATA_SEGMENT * 16
ES_SEGMENT = 0x0FF0
PAGE = 0x1000
# Junk the general registers hold at the start.
START_REGISTERS = {
    "EAX": 0xA5A55A5A, "EBX": 0xB4B44B4B, "ECX": 0xC3C33C3C, "EDX": 0xD2D22D2D,
    "ESI": 0xE1E11E1E, "EDI": 0xF0F00F0F, "EBP": 0x96966969,
}

KINDS = (
    "setup",      # nasm or unicorn missing
    "translate",  # a line masm2nasm.py does not know
    "assemble",   # nasm refused the translation
    "interrupt",  # an interrupt other than the int 21h functions provided
    "divide",     # divide error (division by zero or quotient too large)
    "invalid",    # invalid instruction
    "memory",     # access outside the mapped memory, or a write into the code
    "stack",      # the stack grew past its size
    "steps",      # the step limit was reached
)


class ExecutionError(Exception):
    """A program that could not be built or did not end with int 21h/4Ch."""

    def __init__(self, kind, message):
        assert kind in KINDS
        super().__init__(f"{kind}: {message}")
        self.kind = kind
        self.message = message
        self.console = b""          # what a program that ran wrote before its failure


class Global:
    """A data label of the program and its final contents."""

    def __init__(self, name, offset, unit, count, is_array, data):
        self.name = name            # the label without its leading "_"
        self.offset = offset        # offset in DGROUP
        self.unit = unit            # declared element size in bytes
        self.count = count          # declared element count
        self.is_array = is_array    # declared with dup
        self.data = data            # final bytes, unit * count of them

    def value(self, unit=None):
        """The declared view (one number, or a list for dup), or a list of
        numbers of `unit` bytes when a unit is given."""
        size = unit or self.unit
        if len(self.data) % size:
            raise ValueError(f"{self.name}: {len(self.data)} bytes are no whole number of {size}-byte values")
        values = [int.from_bytes(self.data[i:i + size], "little", signed=True)
                  for i in range(0, len(self.data), size)]
        if unit is None and not self.is_array:
            return values[0]
        return values


class Result:
    """A run that ended with int 21h function 4Ch."""

    def __init__(self, exit_status, globals_, labels, dgroup, console=b"", input_read=0):
        self.exit_status = exit_status  # al at the stop
        self.globals = globals_         # name without "_" -> Global, in declaration order
        self.labels = labels            # every data label as written -> DGROUP offset
        self.dgroup = dgroup            # the final 64 KB of DGROUP as far as mapped
        self.console = console          # bytes written to the console (handles 1 and 2)
        self.input_read = input_read    # bytes of the standard input read

    def value(self, name, unit=None):
        return self.globals[name].value(unit)

    def values(self, units=None):
        """name -> final value, for every global; units maps names to element sizes."""
        units = units or {}
        return {name: g.value(units.get(name)) for name, g in self.globals.items()}

    def as_json(self, units=None):
        return json.dumps({"exit_status": self.exit_status, "console": self.console.decode("latin-1"),
                           "globals": self.values(units)})


class Image:
    """An assembled program: the flat binary and where its pieces are."""

    def __init__(self, translation, binary, sections, symbols, equates, code_map):
        self.translation = translation  # masm2nasm.Translation
        self.binary = binary            # the flat file, loaded at CODE_BASE
        self.sections = sections        # section name -> length in bytes
        self.symbols = symbols          # NASM name -> offset in its segment
        self.equates = equates          # NASM name -> value
        self.code_map = code_map        # sorted (code offset, source line number)
        self.data_offset = (masm2nasm.DATA_SEGMENT - masm2nasm.CODE_SEGMENT) * 16 + translation.stack_size

    def code(self):
        return self.binary[:self.sections.get(".text", 0)]

    def data(self):
        return self.binary[self.data_offset:self.data_offset + self.sections.get(".data", 0)]

    def where(self, offset):
        """Text naming a code offset and its source line."""
        i = bisect.bisect_right([o for o, _ in self.code_map], offset) - 1
        place = "%04X:%04X" % (masm2nasm.CODE_SEGMENT, offset)
        if i < 0:
            return place
        number = self.code_map[i][1]
        line = self.translation.source_lines[number - 1].strip()
        return f"{place}, line {number}: {line}"


def parse_map(text):
    """(sections, symbols, equates) from a NASM map file: section name ->
    length, NASM name -> virtual address, NASM name -> value."""
    sections, symbols, equates = {}, {}, {}
    hexa = re.compile(r"[0-9A-Fa-f]+")
    part = None
    for line in text.splitlines():
        m = re.match(r"-- (Sections \(summary\)|Sections \(detailed\)|Symbols)", line)
        if m:
            part, section = m.group(1), None
            continue
        m = re.match(r"---- (?:Section (\S+)|No Section)", line)
        if m:
            section = m.group(1) or ""
            continue
        fields = line.split()
        if part == "Sections (summary)" and len(fields) == 6 and all(hexa.fullmatch(f) for f in fields[:4]):
            sections[fields[5]] = int(fields[3], 16)
        elif part == "Symbols" and section and len(fields) == 3 and all(hexa.fullmatch(f) for f in fields[:2]):
            symbols[fields[2]] = int(fields[1], 16)
        elif part == "Symbols" and section == "" and len(fields) == 2 and hexa.fullmatch(fields[0]):
            equates[fields[1]] = int(fields[0], 16)
    return sections, symbols, equates


def parse_listing(text, code_lines):
    """Sorted (offset, source line) for the code lines that produced bytes."""
    seen = set()
    entries = []
    for line in text.splitlines():
        m = re.match(r"\s*(\d+) ([0-9A-F]{8}) ", line)
        if not m:
            continue
        number = int(m.group(1))
        if number in seen or number not in code_lines:
            continue
        seen.add(number)
        entries.append((int(m.group(2), 16), number))
    entries.sort()
    return entries


def evaluate(text, equates):
    """Value of a NASM count expression made of numbers, equates and + - * ( )."""
    def name_value(m):
        if m.group(0) not in equates:
            raise ExecutionError("assemble", f"no value for {m.group(0)} in the map file")
        return str(equates[m.group(0)])
    expression = re.sub(r"[?$@A-Za-z_][?$@A-Za-z0-9_]*", name_value, text)
    if not re.fullmatch(r"[0-9xXa-fA-F+\-*() ]+", expression):
        raise ExecutionError("assemble", f"cannot evaluate the count {text}")
    return eval(expression, {"__builtins__": {}})


def assemble(text, source="tst.asm", keep_dir=None):
    """Translates and assembles the program; returns an Image."""
    nasm = shutil.which("nasm")
    if nasm is None:
        raise ExecutionError("setup", "nasm not found (apt-get install nasm)")
    with tempfile.TemporaryDirectory() as work:
        map_path = os.path.join(work, "program.map")
        try:
            translation = masm2nasm.translate(text, source, map_path)
        except masm2nasm.TranslationError as e:
            raise ExecutionError("translate", str(e)) from None
        nasm_path = os.path.join(work, "program.nasm")
        with open(nasm_path, "w", encoding="latin-1") as f:
            f.write(translation.text)
        bin_path = os.path.join(work, "program.bin")
        lst_path = os.path.join(work, "program.lst")
        run = subprocess.run([nasm, "-Werror", "-f", "bin", "-o", bin_path, "-l", lst_path, nasm_path],
                             capture_output=True, text=True, encoding="latin-1")
        if keep_dir:
            os.makedirs(keep_dir, exist_ok=True)
            for name in os.listdir(work):
                shutil.copy(os.path.join(work, name), keep_dir)
        if run.returncode != 0:
            raise ExecutionError("assemble", explain_nasm(run.stdout + run.stderr, translation, source))
        with open(bin_path, "rb") as f:
            binary = f.read()
        with open(map_path, encoding="latin-1") as f:
            sections, symbols, equates = parse_map(f.read())
        with open(lst_path, encoding="latin-1") as f:
            code_map = parse_listing(f.read(), translation.code_lines)
    return Image(translation, binary, sections, symbols, equates, code_map)


def explain_nasm(output, translation, source):
    """NASM's messages, each with the source line it names."""
    lines = []
    for message in output.strip().splitlines():
        m = re.match(re.escape(source) + r":(\d+): (.*)", message)
        if m and 1 <= int(m.group(1)) <= len(translation.source_lines):
            number = int(m.group(1))
            message = f"line {number}: {m.group(2)}: {translation.source_lines[number - 1].strip()!r}"
        lines.append(message)
    return "\n".join(lines) or "nasm failed"


def page_up(n):
    return max(PAGE, (n + PAGE - 1) // PAGE * PAGE)


def preset_bytes(label, value):
    """The bytes that give a data label a starting value: a number, a list of
    numbers of the label's element size, or the bytes themselves."""
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    values = value if isinstance(value, (list, tuple)) else [value]
    size = label.unit
    data = bytearray()
    for v in values:
        if not -(1 << (8 * size - 1)) <= v < (1 << (8 * size)):
            raise ValueError(f"{label.name}: {v} does not fit {size} bytes")
        data += (v & ((1 << (8 * size)) - 1)).to_bytes(size, "little")
    return bytes(data)


class Console:
    """The program's console: what it wrote, and its standard input."""

    def __init__(self, stdin):
        self.output = bytearray()   # written through 02h, 09h and 40h
        self.input = bytes(stdin)   # the standard input
        self.read = 0               # bytes of it read so far through 3Fh


def dos_interrupt(uc, state, console, writable):
    """An int 21h: function 4Ch ends the run with the status in al (in
    state["exit"]); any other is a console function of dos_call. Returns
    None, or the failure (kind, message) dos_call gives."""
    ah = (uc.reg_read(X86.UC_X86_REG_AX) >> 8) & 0xFF
    if ah == 0x4C:
        state["exit"] = uc.reg_read(X86.UC_X86_REG_AX) & 0xFF
        uc.emu_stop()
        return None
    return dos_call(uc, ah, console, writable)


def dos_call(uc, ah, console, writable):
    """Carries out the console function ah of int 21h (02h, 09h, 3Fh on
    handle 0, 40h on handles 1 and 2). Returns None when it did, or the
    failure (kind, message) of a function that is not provided or of a
    buffer outside the memory. writable is the (start, end) of the physical
    addresses that 3Fh may fill: the mapped DGROUP."""
    ds = uc.reg_read(X86.UC_X86_REG_DS)
    dx = uc.reg_read(X86.UC_X86_REG_DX)
    address = ds * 16 + dx

    def read(start, count):
        try:
            return bytes(uc.mem_read(start, count))
        except unicorn.UcError:
            return None

    def unmapped(count):
        return ("memory", f"int 21h function {ah:02X}h reads {count} bytes at {ds:04X}:{dx:04X}, "
                          "outside the mapped memory")

    if ah == 0x02:
        console.output.append(dx & 0xFF)
        uc.reg_write(X86.UC_X86_REG_AL, dx & 0xFF)
        return None
    if ah == 0x09:
        # The text runs to its "$", at most to the end of the segment.
        text = bytearray()
        for i in range(0x10000 - dx):
            c = read(address + i, 1)
            if c is None:
                return unmapped(i + 1)
            if c == b"$":
                console.output += text
                uc.reg_write(X86.UC_X86_REG_AL, ord("$"))
                return None
            text += c
        return ("memory", f"int 21h function 09h: no \"$\" ends the text at {ds:04X}:{dx:04X}")
    if ah not in (0x3F, 0x40):
        return ("interrupt", f"int 21h function {ah:02X}h is not provided")
    handle = uc.reg_read(X86.UC_X86_REG_BX)
    count = uc.reg_read(X86.UC_X86_REG_CX)
    if ah == 0x40:
        if handle not in (1, 2):
            return ("interrupt", f"int 21h function 40h (write) on handle {handle} is not provided; only 1 and 2")
        data = read(address, count) if count else b""
        if data is None:
            return unmapped(count)
        console.output += data
        done = count
    else:
        if handle != 0:
            return ("interrupt", f"int 21h function 3Fh (read) on handle {handle} is not provided; only 0")
        if count and not (writable[0] <= address and address + count <= writable[1]):
            return ("memory", f"int 21h function 3Fh writes {count} bytes at {ds:04X}:{dx:04X}, "
                              "outside the mapped DGROUP")
        chunk = console.input[console.read:console.read + count]
        uc.mem_write(address, chunk)
        console.read += len(chunk)
        done = len(chunk)
    uc.reg_write(X86.UC_X86_REG_AX, done)
    uc.reg_write(X86.UC_X86_REG_EFLAGS, uc.reg_read(X86.UC_X86_REG_EFLAGS) & ~1)
    return None


def execute(image, max_steps=DEFAULT_STEPS, presets=None, stdin=b""):
    """Runs an assembled program to its int 21h/4Ch; returns a Result.
    presets gives globals (by name without "_") starting values other than
    their declared ones, as a loader would find them in the file; stdin is
    the bytes the program reads as its standard input."""
    if unicorn is None:
        raise ExecutionError("setup", "the Python module unicorn is missing (apt-get install python3-unicorn)")
    translation = image.translation
    stack = translation.stack_size
    code, data = image.code(), image.data()
    dgroup_size = stack + len(data)
    if dgroup_size > 0x10000:
        raise ExecutionError("memory", f"DGROUP needs {dgroup_size} bytes, more than 64 KB")
    dgroup_mapped = min(0x10000, page_up(dgroup_size))
    uc = unicorn.Uc(unicorn.UC_ARCH_X86, unicorn.UC_MODE_16)
    uc.mem_map(CODE_BASE, page_up(len(code)), unicorn.UC_PROT_READ | unicorn.UC_PROT_EXEC)
    uc.mem_write(CODE_BASE, code)
    uc.mem_map(DATA_BASE, dgroup_mapped, unicorn.UC_PROT_READ | unicorn.UC_PROT_WRITE)
    uc.mem_write(DATA_BASE + stack, data)
    by_name = {label.name[1:]: label for label in translation.data_labels if label.name.startswith("_")}
    for name, value in (presets or {}).items():
        if name not in by_name or by_name[name].nasm not in image.symbols:
            raise ValueError(f"no global {name} to preset")
        label = by_name[name]
        data = preset_bytes(label, value)
        if len(data) > label.unit * evaluate(label.count_text, image.equates):
            raise ValueError(f"{name}: {len(data)} bytes are more than it declares")
        uc.mem_write(DATA_BASE + image.symbols[label.nasm], data)

    start = image.symbols.get(masm2nasm.STARTUP_NAME)
    if start is None:
        raise ExecutionError("assemble", "the map file has no .STARTUP label")
    uc.reg_write(X86.UC_X86_REG_CS, masm2nasm.CODE_SEGMENT)
    uc.reg_write(X86.UC_X86_REG_DS, masm2nasm.DATA_SEGMENT)
    uc.reg_write(X86.UC_X86_REG_SS, masm2nasm.DATA_SEGMENT)
    uc.reg_write(X86.UC_X86_REG_ES, ES_SEGMENT)
    uc.reg_write(X86.UC_X86_REG_ESP, stack)
    for name, value in START_REGISTERS.items():
        uc.reg_write(getattr(X86, "UC_X86_REG_" + name), value)

    state = {"exit": None, "failure": None}
    console = Console(stdin or b"")

    def ip():
        return uc.reg_read(X86.UC_X86_REG_IP)

    def fail(kind, message):
        if state["failure"] is None:
            state["failure"] = ExecutionError(kind, message)
        uc.emu_stop()

    def on_interrupt(uc_, number, _):
        here = ip()
        software = here >= 2 and uc.mem_read(CODE_BASE + here - 2, 2) == bytes([0xCD, number])
        if software and number == 0x21:
            failure = dos_interrupt(uc, state, console, (DATA_BASE, DATA_BASE + dgroup_mapped))
            if failure is not None:
                fail(failure[0], f"{failure[1]}, at {image.where(here - 2)}")
        elif software:
            fail("interrupt", f"interrupt {number:02X}h at {image.where(here - 2)}")
        elif number == 0:
            fail("divide", f"divide error at {image.where(here)}")
        elif number == 6:
            fail("invalid", f"invalid instruction at {image.where(here)}")
        else:
            fail("interrupt", f"processor exception {number} at {image.where(here)}")

    def on_unmapped(uc_, access, address, size, value, _):
        sp = uc.reg_read(X86.UC_X86_REG_SP)
        verb = {unicorn.UC_MEM_READ_UNMAPPED: "read", unicorn.UC_MEM_WRITE_UNMAPPED: "write",
                unicorn.UC_MEM_FETCH_UNMAPPED: "fetch"}.get(access, "access")
        offset = address - DATA_BASE
        # A push at sp = 0 faults before sp wraps; later writes find sp above the stack.
        overflow = 0 <= offset < 0x10000 and (sp > stack or (sp < 8 and offset >= 0xFFF0))
        if verb == "write" and overflow:
            fail("stack", f"stack overflow: the {stack}-byte stack is exhausted (sp = {sp:04X}h), at {image.where(ip())}")
        elif verb == "fetch":
            fail("memory", f"fetch from unmapped address {address:05X}h (cs:ip = "
                 f"{uc.reg_read(X86.UC_X86_REG_CS):04X}:{ip():04X})")
        else:
            fail("memory", f"{verb} of {size} bytes at unmapped address {address:05X}h, at {image.where(ip())}")
        return False

    def on_protected(uc_, access, address, size, value, _):
        fail("memory", f"write of {size} bytes into the code at {address:05X}h, at {image.where(ip())}")
        return False

    def on_invalid(uc_, _):
        fail("invalid", f"invalid instruction at {image.where(ip())}")
        return False

    uc.hook_add(unicorn.UC_HOOK_INTR, on_interrupt)
    uc.hook_add(unicorn.UC_HOOK_MEM_READ_UNMAPPED | unicorn.UC_HOOK_MEM_WRITE_UNMAPPED
                | unicorn.UC_HOOK_MEM_FETCH_UNMAPPED, on_unmapped)
    uc.hook_add(unicorn.UC_HOOK_MEM_WRITE_PROT, on_protected)
    uc.hook_add(unicorn.UC_HOOK_INSN_INVALID, on_invalid)

    try:
        uc.emu_start(CODE_BASE + start, 0xFFFFFFFF, count=max_steps)
    except unicorn.UcError as e:
        if state["failure"] is None:
            kind = "invalid" if e.errno == unicorn.UC_ERR_INSN_INVALID else "memory"
            state["failure"] = ExecutionError(kind, f"{e} at {image.where(ip())}")
    if state["exit"] is None and state["failure"] is None:
        state["failure"] = ExecutionError("steps", f"no exit after {max_steps} instructions; "
                                                   f"stopped at {image.where(ip())}")
    if state["failure"] is not None:
        state["failure"].console = bytes(console.output)
        raise state["failure"]

    dgroup = bytes(uc.mem_read(DATA_BASE, dgroup_mapped))
    labels, globals_ = {}, {}
    for label in translation.data_labels:
        offset = image.symbols.get(label.nasm)
        if offset is None:
            raise ExecutionError("assemble", f"the map file has no address for {label.name}")
        labels[label.name] = offset
        if label.name.startswith("_"):
            count = evaluate(label.count_text, image.equates)
            globals_[label.name[1:]] = Global(label.name[1:], offset, label.unit, count, label.is_array,
                                              dgroup[offset:offset + label.unit * count])
    return Result(state["exit"], globals_, labels, dgroup, bytes(console.output), console.read)


LOAD_SEGMENT = 0x1000   # where the MZ loader puts the image; the PSP is the 256 bytes before it
CONVENTIONAL_TOP = 0xA0000


class ExeResult:
    """A run of an MZ executable that ended with int 21h function 4Ch."""

    def __init__(self, exit_status, console, memory, base, ds):
        self.exit_status = exit_status
        self.console = console
        self.memory = memory        # the mapped memory at the exit, from physical address base
        self.base = base
        self.ds = ds                # ds at the exit

    def segment_bytes(self, segment, offset, count):
        start = segment * 16 + offset - self.base
        return self.memory[start:start + count]


def parse_mz(exe):
    """The header fields of an MZ file that a loader uses, checked."""
    if len(exe) < 0x1C or exe[:2] != b"MZ":
        raise ExecutionError("assemble", "no MZ header")
    w = [int.from_bytes(exe[i:i + 2], "little") for i in range(2, 0x1C, 2)]
    last, pages, count, header_paras, min_alloc, _max_alloc, ss, sp, _sum, ip, cs, table, _ = w
    size = pages * 512 - ((512 - last) if last else 0)
    if size != len(exe) or header_paras * 16 > size or table + 4 * count > header_paras * 16:
        raise ExecutionError("assemble", f"the MZ header's sizes do not match the file's {len(exe)} bytes")
    relocations = [(int.from_bytes(exe[table + 4 * i:table + 4 * i + 2], "little"),
                    int.from_bytes(exe[table + 4 * i + 2:table + 4 * i + 4], "little")) for i in range(count)]
    return {"image": exe[header_paras * 16:size], "min_alloc": min_alloc, "ss": ss, "sp": sp, "ip": ip,
            "cs": cs, "relocations": relocations}


def execute_exe(exe, max_steps=DEFAULT_STEPS, stdin=b""):
    """Loads an MZ executable as DOS does (a PSP at LOAD_SEGMENT - 10h, the
    image at LOAD_SEGMENT, every relocation given the load segment, CS:IP
    and SS:SP from the header, ds = es = the PSP, the memory up to A0000h
    the program's) and runs it to its
    int 21h/4Ch; returns an ExeResult or raises ExecutionError."""
    if unicorn is None:
        raise ExecutionError("setup", "the Python module unicorn is missing (apt-get install python3-unicorn)")
    header = parse_mz(exe)
    image = bytearray(header["image"])
    for offset, segment in header["relocations"]:
        at = segment * 16 + offset
        if at + 2 > len(image):
            raise ExecutionError("assemble", f"a relocation at {segment:04X}:{offset:04X} lies outside the image")
        value = (int.from_bytes(image[at:at + 2], "little") + LOAD_SEGMENT) & 0xFFFF
        image[at:at + 2] = value.to_bytes(2, "little")
    psp = (LOAD_SEGMENT - 0x10) * 16
    base = psp // PAGE * PAGE
    # DOS gives the program all the memory it has (the linker's maximum
    # allocation FFFFh): here every byte up to the top of conventional memory.
    size = CONVENTIONAL_TOP - base
    if psp + 0x100 + len(image) + header["min_alloc"] * 16 > CONVENTIONAL_TOP:
        raise ExecutionError("memory", "the program needs more than the conventional memory")
    uc = unicorn.Uc(unicorn.UC_ARCH_X86, unicorn.UC_MODE_16)
    uc.mem_map(base, size, unicorn.UC_PROT_ALL)
    uc.mem_write(psp, b"\xCD\x20")
    uc.mem_write(LOAD_SEGMENT * 16, bytes(image))
    uc.reg_write(X86.UC_X86_REG_CS, LOAD_SEGMENT + header["cs"])
    uc.reg_write(X86.UC_X86_REG_SS, LOAD_SEGMENT + header["ss"])
    uc.reg_write(X86.UC_X86_REG_ESP, header["sp"])
    uc.reg_write(X86.UC_X86_REG_DS, LOAD_SEGMENT - 0x10)
    uc.reg_write(X86.UC_X86_REG_ES, LOAD_SEGMENT - 0x10)
    for name, value in START_REGISTERS.items():
        uc.reg_write(getattr(X86, "UC_X86_REG_" + name), value)
    state = {"exit": None, "failure": None}
    console = Console(stdin or b"")

    def where():
        return "%04X:%04X" % (uc.reg_read(X86.UC_X86_REG_CS), uc.reg_read(X86.UC_X86_REG_IP))

    def fail(kind, message):
        if state["failure"] is None:
            state["failure"] = ExecutionError(kind, message)
        uc.emu_stop()

    def on_interrupt(uc_, number, _):
        if number == 0x21:
            failure = dos_interrupt(uc, state, console, (base, base + size))
            if failure is not None:
                fail(failure[0], f"{failure[1]}, at {where()}")
        elif number == 0:
            fail("divide", f"divide error at {where()}")
        elif number == 6:
            fail("invalid", f"invalid instruction at {where()}")
        else:
            fail("interrupt", f"interrupt {number:02X}h at {where()}")

    def on_unmapped(uc_, access, address, size_, value, _):
        fail("memory", f"access of {size_} bytes at unmapped address {address:05X}h, at {where()}")
        return False

    uc.hook_add(unicorn.UC_HOOK_INTR, on_interrupt)
    uc.hook_add(unicorn.UC_HOOK_MEM_READ_UNMAPPED | unicorn.UC_HOOK_MEM_WRITE_UNMAPPED
                | unicorn.UC_HOOK_MEM_FETCH_UNMAPPED, on_unmapped)
    try:
        uc.emu_start((LOAD_SEGMENT + header["cs"]) * 16 + header["ip"], 0xFFFFFFFF, count=max_steps)
    except unicorn.UcError as e:
        if state["failure"] is None:
            state["failure"] = ExecutionError("invalid" if e.errno == unicorn.UC_ERR_INSN_INVALID else "memory",
                                              f"{e} at {where()}")
    if state["exit"] is None and state["failure"] is None:
        state["failure"] = ExecutionError("steps", f"no exit after {max_steps} instructions; stopped at {where()}")
    if state["failure"] is not None:
        state["failure"].console = bytes(console.output)
        raise state["failure"]
    return ExeResult(state["exit"], bytes(console.output), bytes(uc.mem_read(base, size)), base,
                     uc.reg_read(X86.UC_X86_REG_DS))


def run(text, max_steps=DEFAULT_STEPS, source="tst.asm", keep_dir=None, presets=None, stdin=b""):
    """Assembles and runs sbc output text with stdin (bytes) as its standard
    input; returns a Result or raises ExecutionError."""
    return execute(assemble(text, source, keep_dir), max_steps, presets, stdin)


def main(argv):
    parser = argparse.ArgumentParser(description="Assembles and runs a program written by sbc.")
    parser.add_argument("program", help="the .asm file")
    parser.add_argument("--steps", type=int, default=DEFAULT_STEPS, help="instruction limit")
    parser.add_argument("--unit", action="append", default=[], metavar="NAME=SIZE",
                        help="read global NAME as values of SIZE bytes")
    parser.add_argument("--keep", metavar="DIR", help="keep the translation, listing, map and image in DIR")
    parser.add_argument("--stdin", metavar="FILE", help="the program's standard input (default: none)")
    args = parser.parse_args(argv[1:])
    units = {}
    for item in args.unit:
        name, _, size = item.partition("=")
        if size not in ("1", "2", "4"):
            parser.error(f"--unit {item}: SIZE must be 1, 2 or 4")
        units[name.upper()] = int(size)
    try:
        with open(args.program, encoding="latin-1") as f:
            text = f.read()
        stdin = b""
        if args.stdin:
            with open(args.stdin, "rb") as f:
                stdin = f.read()
    except OSError as e:
        print(f"error: {e}", file=sys.stderr)
        return 1
    try:
        result = run(text, args.steps, os.path.basename(args.program), args.keep, stdin=stdin)
        print(result.as_json(units))
    except ExecutionError as e:
        print(f"error: {e}", file=sys.stderr)
        return 1
    except (KeyError, ValueError) as e:
        print(f"error: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
