#!/usr/bin/env python3
"""Checks the executor: masm2nasm.py and run_x86.py on hand-written programs.

Usage: selftest.py

The programs are written the way sbc writes a runnable program: the exit
"mov ax,4C00h" / "int 21h" after the main program, jumps over procedure
bodies, far calls, bp frames that end with "mov sp,bp" / "pop bp" / "retf N",
and the frame-size equate after each procedure. Each one is translated,
assembled, run, and its globals compared with values worked out by hand;
one uses the console functions, with a standard input, and its console
text and exit status are compared too.
Then every kind of failure must be reported as that kind, with its message,
and a table of single lines must translate to the NASM text given.
Exit status 0 when everything holds, 1 otherwise.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import masm2nasm  # noqa: E402
import run_x86  # noqa: E402

HEAD = """\
  
  ; Start up code
  .MODEL MEDIUM
  .386
  .STACK
  .CODE
  .STARTUP
"""


def program(body, temp=0):
    """A whole program: the head, the body, the exit and the tail."""
    return (HEAD + body.strip("\n") + "\n  mov ax,4C00h\n  int 21h\n  \n"
            f"  $TEMPVARSIZE equ {temp}\n  .DATA\n  $_temp_data db $TEMPVARSIZE dup (0)\n  END\n")


# ---------------------------------------------------------------- programs that end well

ARITHMETIC = """
;dim count as integer, total as integer, full as integer, damaged as integer
  .DATA
  _COUNT dw 0
  _TOTAL dw 0
  _FULL dw 0
  _DAMAGED dw 0

;damaged = 2
  .CODE
  mov _DAMAGED, 2

;count = 24 - damaged
  mov ax, 24
  sub ax,_DAMAGED
  mov _COUNT,ax

;total = count * 8 + 5
  mov ax,_COUNT
  shl ax, 3
  add ax, 5
  mov _TOTAL,ax

;full = count >= 24
  xor ax,ax
  cmp _COUNT, 24
  jl @1
  dec ax
  @1:
  mov _FULL,ax

;count = count - 30
  mov ax,_COUNT
  sub ax, 30
  mov _COUNT,ax
"""

# A recursive FUNCTION, a FOR loop over a static array with a variable
# subscript, and a SUB with a two-dimensional local array and a temporary in
# its frame.
PROCEDURES = """
;dim n as integer, f as long, a(1 to 5) as integer, s as integer, b as byte
  .DATA
  _N dw 0
  _F dd 0
  _A db 10 dup (0)
  _S dw 0
  _B db 0

;function fact(k as integer) as long
  .CODE
  jmp @2
  _FACT:
  push bp
  mov bp,sp
  sub sp,@STACK1

;if k <= 1 then
  cmp word ptr[bp+ 6], 1
  jg @3

;return 1
  mov eax, 1
  jmp @1

;end if
  @3:

;return k * fact(k - 1)
  mov ax,word ptr[bp+ 6]
  dec ax
  push ax
  call far ptr _FACT
  movsx ebx,word ptr[bp+ 6]
  imul eax,ebx
  jmp @1

;end function
  @1:
  mov sp,bp
  pop bp
  retf 2
  @STACK1 EQU 0
  @2:

;f = fact(10)
  push  10
  call far ptr _FACT
  mov _F,eax

;for n = 1 to 5: a(n) = n * n: next
  mov _N, 1
  @4:
  cmp _N, 5
  jg @5
  mov ax,_N
  imul ax,_N
  mov di,_N
  dec di
  shl di, 1
  mov word ptr[_A+di],ax
  inc _N
  jmp @4
  @5:

;sub grid(base as integer): dim i, j as integer, m(0 to 1, 0 to 2) as integer
  jmp @7
  _GRID:
  push bp
  mov bp,sp
  sub sp,@STACK2
  mov word ptr[bp- 2], 0
  @8:
  mov word ptr[bp- 4], 0
  @9:
  mov ax,word ptr[bp- 2]
  imul ax,ax, 3
  add ax,word ptr[bp- 4]
  inc ax
  mov word ptr[bp- 18],ax
  mov di,word ptr[bp- 2]
  imul di,di, 6
  mov bx,word ptr[bp- 4]
  shl bx, 1
  add di,bx
  mov ax,word ptr[bp- 18]
  mov word ptr[bp+di+-16],ax
  inc word ptr[bp- 4]
  cmp word ptr[bp- 4], 2
  jle @9
  inc word ptr[bp- 2]
  cmp word ptr[bp- 2], 1
  jle @8
  mov ax,word ptr[bp+ 6]
  xor di,di
  @10:
  add ax,word ptr[bp+di+-16]
  add di, 2
  cmp di, 12
  jl @10
  mov _S,ax
  @6:
  mov sp,bp
  pop bp
  retf 2
  @STACK2 EQU 18
  @7:

;grid 100
  push  100
  call far ptr _GRID

;b = -3 (a byte through the temporary area)
  mov word ptr[$_temp_data+ 2], -3
  mov al,byte ptr[$_temp_data+ 2]
  mov _B,al
"""

# A DO loop that counts down with a negative step, then a condition in the
# runnable form ("jnz" straight to the label), and sizes of every kind.
LOOPS = """
;dim i as integer, hits as integer, big as long, low as byte
  .DATA
  _I dw 0
  _HITS dw 0
  _BIG dd 0
  _LOW db 0
  .CODE

;for i = 10 to 1 step -3: hits = hits + i: next
  mov _I, 10
  @1:
  cmp _I, 1
  jl @2
  mov ax,_HITS
  add ax,_I
  mov _HITS,ax
  sub _I, 3
  jmp @1
  @2:

;if hits <> 22 then big = 1
  mov ax,_HITS
  cmp ax, 22
  je @3
  mov _BIG, 1
  @3:

;big = big - 100000
  mov eax,_BIG
  sub eax, 100000
  mov _BIG,eax

;low = 200 (wraps to -56)
  mov _LOW, 200
  or ax,ax
  jnz @4
  mov _LOW, 1
  @4:
"""

GOOD = [
    ("arithmetic on globals", ARITHMETIC, {}, {"COUNT": -8, "TOTAL": 181, "FULL": 0, "DAMAGED": 2}),
    ("recursion, arrays, local 2-D array", PROCEDURES, {"A": 2},
     {"N": 6, "F": 3628800, "A": [1, 4, 9, 16, 25], "S": 121, "B": -3}),
    ("loops and sizes", LOOPS, {}, {"I": -2, "HITS": 22, "BIG": -100000, "LOW": -56}),
]

# The console: a character (02h), a "$" text (09h), writes to handles 1 and
# 2 (40h), reads of 4 bytes from the 6 of the standard input until its end
# (3Fh, each entered with the carry set), the last buffer written back, and
# an exit with status 3. _LIST is a data line with a list of values.
CONSOLE = """
  .DATA
  _R dw 0
  _W dw 0
  _BUF db 4 dup (0)
  _LIST dw 300,-2
  $HI db 72,105,33
  $OK db 79,75,36
  .CODE
  mov ah,2
  mov dl, 62
  int 21h
  mov ah,9
  mov dx,offset $OK
  int 21h
  mov ah,40h
  mov bx, 1
  mov cx, 3
  mov dx,offset $HI
  int 21h
  mov _W,ax
  xor si,si
  @1:
  mov ah,3Fh
  xor bx,bx
  mov cx, 4
  mov dx,offset _BUF
  stc
  int 21h
  jc @2
  add si,ax
  or ax,ax
  jnz @1
  mov _R,si
  @2:
  mov ah,40h
  mov bx, 2
  mov cx, 4
  mov dx,offset _BUF
  int 21h
  mov ax,4C03h
  int 21h
"""


def check_console(failures):
    try:
        result = run_x86.run(program(CONSOLE), stdin=b"abcdef")
    except run_x86.ExecutionError as e:
        failures.append(f"console: {e}")
        return
    if result.console != b">OKHi!efcd":
        failures.append(f"console: wrote {result.console!r}")
    got = result.values()
    if (got["R"], got["W"], got["LIST"], result.input_read, result.exit_status) != (6, 3, [300, -2], 6, 3):
        failures.append(f"console: globals {got}, {result.input_read} bytes read, exit status {result.exit_status}")


# ---------------------------------------------------------------- failures

DATA_X = "  .DATA\n  _X dw 0\n  .CODE\n"
RECURSE = """
  jmp @2
  _P:
  push bp
  mov bp,sp
  sub sp,@STACK1
  push  1
  call far ptr _P
  mov sp,bp
  pop bp
  retf 2
  @STACK1 EQU 0
  @2:
  push  1
  call far ptr _P
"""

FAILURES = [
    # (what, program text, kind, words the message must contain)
    ("divide by zero", program("  mov ax, 5\n  cwd\n  xor bx,bx\n  idiv bx"), "divide",
     ["divide error", "line 11: idiv bx"]),
    ("quotient too large", program("  mov dx, 100\n  xor ax,ax\n  mov bx, 1\n  idiv bx"), "divide",
     ["divide error"]),
    # "jz $+5" assumes a 3-byte jmp; the short jmp lands inside "mov ax,0B0Fh",
    # whose immediate is ud2.
    ("jump into an instruction", program("  xor ax,ax\n  jz $+5\n  jmp @9\n  mov ax,0B0Fh\n  @9:"), "invalid",
     ["invalid instruction"]),
    ("another interrupt", program("  int 10h"), "interrupt", ["interrupt 10h", "line 8: int 10h"]),
    ("another DOS function", program("  mov ah,1\n  int 21h"), "interrupt", ["int 21h function 01h"]),
    ("write to a file handle", program("  mov ah,40h\n  mov bx, 5\n  xor cx,cx\n  int 21h"), "interrupt",
     ["function 40h", "handle 5", "line 11: int 21h"]),
    ("read from handle 1", program("  mov ah,3Fh\n  mov bx, 1\n  mov cx, 1\n  int 21h"), "interrupt",
     ["function 3Fh", "handle 1"]),
    ("read into unmapped memory", program("  mov ah,3Fh\n  xor bx,bx\n  mov cx, 32\n  mov dx,0FFF0h\n  int 21h"),
     "memory", ["function 3Fh writes 32 bytes at 2000:FFF0"]),
    ("write from unmapped memory", program("  mov ah,40h\n  mov bx, 1\n  mov cx, 32\n  mov dx,0FFF0h\n  int 21h"),
     "memory", ["function 40h reads 32 bytes at 2000:FFF0"]),
    ("a text without its $", program("  mov ah,9\n  xor dx,dx\n  int 21h"), "memory", ["function 09h"]),
    ("read through an unset register", program("  mov ax,word ptr[bx]"), "memory",
     ["read of 2 bytes at unmapped address", "line 8"]),
    ("read through es", program("  mov ax,word ptr es:[0]"), "memory", ["unmapped address 0FF00h"]),
    ("write into the code", program("  mov word ptr cs:[0], 1"), "memory", ["into the code"]),
    ("near call of a far procedure", program(
        "  jmp @2\n  _P:\n  push bp\n  mov bp,sp\n  pop bp\n  retf\n  @2:\n  call _P"), "memory", ["fetch"]),
    ("endless recursion", program(RECURSE), "stack", ["stack overflow", "1024-byte stack"]),
    ("endless recursion, small stack", program(RECURSE).replace(".STACK", ".STACK 200h"), "stack",
     ["512-byte stack"]),
    ("endless loop", program("  @1:\n  jmp @1"), "steps", ["no exit after 1000 instructions", "jmp @1"]),
    ("unknown instruction", program("  lodsb"), "translate", ["tst.asm:8: unknown instruction", "lodsb"]),
    ("another memory model", program("  nop").replace(".MODEL MEDIUM", ".MODEL SMALL"), "translate",
     ["tst.asm:3: only one .MODEL MEDIUM"]),
    ("unknown directive", program("  .DATA?"), "translate", ["tst.asm:8: unknown directive"]),
    ("unknown symbol", program(DATA_X + "  mov ax,_Y"), "translate", ["tst.asm:11: unknown symbol _Y"]),
    ("label of another size", program(DATA_X + "  mov al,_X"), "translate", ["operand sizes differ"]),
    ("data in the code", program("  _Z dw 0"), "translate", ["data definition outside .DATA"]),
    ("no END", program("  nop").replace("  END\n", ""), "translate", ["missing END"]),
    ("text after END", program("  nop") + "  nop\n", "translate", ["text after END"]),
    ("32-bit register before .386", program("  nop").replace("  .386\n", "").replace("  nop", "  mov eax,1"),
     "assemble", ["line 7", "mov eax,1"]),
    ("number too large", program("  mov al, 300"), "assemble", ["line 8", "mov al, 300"]),
]

# ---------------------------------------------------------------- single lines

DATA_LINES = ("  .DATA\n  _X dw 0\n  _L dd 0\n  _C db 0\n  _TABLE db 20 dup (0)\n  .CODE\n"
              "  _P:\n  @12:\n  @STACK5 EQU 6\n")
TRANSLATIONS = [
    ("mov ax,_X", "mov ax,word [_X]"),
    ("mov _X, 5", "mov word [_X],5"),
    ("mov eax,_L", "mov eax,dword [_L]"),
    ("push _X", "push word [_X]"),
    ("inc _C", "inc byte [_C]"),
    ("mov ax,word ptr[bp+ 6]", "mov ax,word [bp+6]"),
    ("mov word ptr[bp- 2],ax", "mov word [bp-2],ax"),
    ("mov ax,word ptr[_TABLE+di+ 4]", "mov ax,word [_TABLE+di+4]"),
    ("mov al,[_TABLE+bx]", "mov al,byte [_TABLE+bx]"),
    ("mov ax,word ptr _TABLE[di]", "mov ax,word [_TABLE+di]"),
    ("mov ax,[bp+di+-20]", "mov ax,[bp+di+-20]"),
    ("mov dword ptr[$_temp_data+ 4],eax", "mov dword [?$_temp_data+4],eax"),
    ("mov ax,4C00h", "mov ax,0x4C00"),
    ("call far ptr _P", "call ?sbc_code_segment:_P"),
    ("call _P", "call _P"),
    ("retf 6", "retf 6"),
    ("jz $+5", "jz $+5"),
    ("jmp @12", "jmp @12"),
    ("jnz near ptr @12", "jnz near @12"),
    ("mov ax,[bx][si]", "mov ax,[bx+si]"),
    ("mov ax,offset _X", "mov ax,_X"),
    ("sub sp,@STACK5", "sub sp,@STACK5"),
    ("movsx ebx,_C", "movsx ebx,byte [_C]"),
    ("MOV AX,_x", "mov ax,word [_X]"),
]


def check_good(failures):
    for what, body, units, expected in GOOD:
        try:
            result = run_x86.run(program(body, temp=4))
        except run_x86.ExecutionError as e:
            failures.append(f"{what}: {e}")
            continue
        got = result.values(units)
        for name, value in expected.items():
            if got.get(name) != value:
                failures.append(f"{what}: {name} is {got.get(name)}, expected {value}")
        if result.exit_status != 0:
            failures.append(f"{what}: exit status {result.exit_status}")


PRESET = "  .DATA\n  _X dw 0\n  _C db 0\n  _T db 4 dup (0)\n  .CODE\n  mov ax,_X\n  add ax,ax\n  mov _X,ax\n"


def check_presets(failures):
    """Starting values given to globals are what the program reads."""
    try:
        got = run_x86.run(program(PRESET), presets={"X": -21, "C": 200, "T": [1, -2, 3]}).values()
        if got != {"X": -42, "C": -56, "T": [1, -2, 3, 0]}:
            failures.append(f"presets: the globals end as {got}")
    except (run_x86.ExecutionError, ValueError) as e:
        failures.append(f"presets: {e}")
    try:
        got = run_x86.run(program(PRESET), presets={"T": b"\x01\x02\xff", "X": [3]}).values({"T": 2})
        if got != {"X": 6, "C": 0, "T": [513, 255]}:
            failures.append(f"presets as bytes: the globals end as {got}")
    except (run_x86.ExecutionError, ValueError) as e:
        failures.append(f"presets as bytes: {e}")
    for presets in ({"X": 70000}, {"Y": 1}, {"T": bytes(5)}, {"X": [1, 2]}):
        try:
            run_x86.run(program(PRESET), presets=presets)
            failures.append(f"presets {presets}: accepted")
        except ValueError:
            pass


def check_failures(failures):
    for what, text, kind, words in FAILURES:
        try:
            run_x86.run(text, max_steps=1000)
        except run_x86.ExecutionError as e:
            if e.kind != kind:
                failures.append(f"{what}: failed as {e.kind}, expected {kind}: {e.message}")
            for word in words:
                if word not in e.message:
                    failures.append(f"{what}: message lacks {word!r}: {e.message}")
            continue
        failures.append(f"{what}: ran to its end, expected a {kind} failure")


def check_translations(failures):
    for line, expected in TRANSLATIONS:
        text = program(DATA_LINES + "  " + line)
        try:
            translation = masm2nasm.translate(text)
            nasm = translation.text
        except masm2nasm.TranslationError as e:
            failures.append(f"{line!r}: {e}")
            continue
        number = text.splitlines().index("  " + line) + 1
        got = nasm.splitlines()[translation.header_lines + number - 1].split(";")[0].strip()
        if got != expected:
            failures.append(f"{line!r} translated to {got}, expected {expected!r}")


def main():
    failures = []
    check_good(failures)
    check_presets(failures)
    check_console(failures)
    check_failures(failures)
    check_translations(failures)
    for failure in failures:
        print("FAIL " + failure)
    total = len(GOOD) + 2 + len(FAILURES) + len(TRANSLATIONS)
    print(f"{total - len(failures)} of {total} checks passed" if failures else f"all {total} checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
