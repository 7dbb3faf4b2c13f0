#include "codegen/runtime.h"

#include <span>
#include <string>

#include "output/output.h"
#include "support/text.h"

namespace sbc {

namespace {

// One routine: its code lines, its data lines, and the routines it goes on
// into or calls.
struct RoutineText {
    std::string_view name;                    // its label, which a call names
    std::span<const std::string_view> code;  // after its label
    std::span<const std::string_view> data;  // the variables and texts it uses
    int32_t dataBytes;                        // bytes the data takes
    std::span<const Routine> needs;           // routines it jumps or falls into, or calls
};

// The number is written from its last digit backwards into $NUMBER_TEXT;
// -2147483648 stays itself under "neg" and is divided as the unsigned
// 2147483648. PRINT_TEXT follows directly and writes the digits.
constexpr std::string_view PRINT_NUMBER_CODE[] = {
    "mov di,offset $NUMBER_TEXT",
    "add di, 11",
    "xor si,si",
    "or eax,eax",
    "jns $PRINT_NUMBER_DIGITS",
    "neg eax",
    "inc si",
    "$PRINT_NUMBER_DIGITS:",
    "mov ecx, 10",
    "$PRINT_NUMBER_NEXT:",
    "xor edx,edx",
    "div ecx",
    "add dl, 48",
    "dec di",
    "mov byte ptr[di],dl",
    "or eax,eax",
    "jnz $PRINT_NUMBER_NEXT",
    "or si,si",
    "jz $PRINT_NUMBER_TEXT",
    "dec di",
    "mov byte ptr[di], 45",
    "$PRINT_NUMBER_TEXT:",
    "mov dx,di",
    "mov cx,offset $NUMBER_TEXT",
    "add cx, 11",
    "sub cx,di",
};

// $COLUMN counts the characters written since the last line end.
constexpr std::string_view PRINT_TEXT_CODE[] = {
    "add $COLUMN,cx", "mov bx, 1", "mov ah,40h", "int 21h", "ret",
};

// 14 - column MOD 14 blanks: at least one, at most 14.
constexpr std::string_view PRINT_COMMA_CODE[] = {
    "mov ax,$COLUMN", "xor dx,dx", "mov cx, 14", "div cx", "sub cx,dx",
    "mov dx,offset $BLANKS", "jmp $PRINT_TEXT",
};

constexpr std::string_view PRINT_LINE_END_CODE[] = {
    "mov $COLUMN, 0", "mov dx,offset $LINE_END", "mov cx, 2", "mov bx, 1", "mov ah,40h",
    "int 21h", "ret",
};

// Writes the prompt (cx characters at ds:si, none when cx is 0) and "? ",
// then reads one line byte by byte and takes it as it comes, so that a line
// may be of any length: blanks, an optional sign, decimal digits, blanks,
// and the line end (LF, or CR LF). $INPUT_STATE is 0 before the number, 1
// after its sign, 2 in its digits, 3 in the blanks after them and 4 once
// the line is no number; $INPUT_VALUE holds the digits' value so far, at
// most 2147483648. A line that is no such number, or whose value does not
// fit bl bytes as a signed number, gets "Redo from start" and the question
// again; the end of the input before a line ends the program with "Input
// past end" and status 1 (a last line without its line end counts). The
// number is left in eax.
constexpr std::string_view INPUT_NUMBER_CODE[] = {
    "mov $INPUT_PROMPT,si",
    "mov $INPUT_PROMPT_LENGTH,cx",
    "mov $INPUT_SIZE,bl",
    "$INPUT_ASK:",
    "mov cx,$INPUT_PROMPT_LENGTH",
    "jcxz $INPUT_QUESTION",
    "mov dx,$INPUT_PROMPT",
    "call $PRINT_TEXT",
    "$INPUT_QUESTION:",
    "mov dx,offset $QUESTION",
    "mov cx, 2",
    "call $PRINT_TEXT",
    "mov $COLUMN, 0",
    "mov $INPUT_STATE, 0",
    "mov $INPUT_NEGATIVE, 0",
    "mov $INPUT_SEEN, 0",
    "mov $INPUT_CR, 0",
    "mov $INPUT_VALUE, 0",
    "$INPUT_READ:",
    "mov ah,3Fh",
    "xor bx,bx",
    "mov cx, 1",
    "mov dx,offset $INPUT_CHARACTER",
    "int 21h",
    "jc $INPUT_END",
    "or ax,ax",
    "jz $INPUT_END",
    "mov $INPUT_SEEN, 1",
    "mov al,$INPUT_CHARACTER",
    "cmp al, 10",
    "je $INPUT_LINE",
    // A CR is part of the line end only right before its LF.
    "cmp $INPUT_CR, 0",
    "je $INPUT_NO_CR",
    "mov $INPUT_STATE, 4",
    "$INPUT_NO_CR:",
    "mov $INPUT_CR, 0",
    "cmp al, 13",
    "jne $INPUT_TAKE",
    "mov $INPUT_CR, 1",
    "jmp $INPUT_READ",
    "$INPUT_TAKE:",
    "cmp $INPUT_STATE, 4",
    "je $INPUT_READ",
    "cmp al, 32",
    "jne $INPUT_NOT_BLANK",
    "cmp $INPUT_STATE, 1",
    "je $INPUT_BAD",
    "cmp $INPUT_STATE, 2",
    "jne $INPUT_READ",
    "mov $INPUT_STATE, 3",
    "jmp $INPUT_READ",
    "$INPUT_NOT_BLANK:",
    "cmp $INPUT_STATE, 0",
    "jne $INPUT_NOT_SIGN",
    "cmp al, 43",
    "je $INPUT_SIGN",
    "cmp al, 45",
    "jne $INPUT_NOT_SIGN",
    "mov $INPUT_NEGATIVE, 1",
    "$INPUT_SIGN:",
    "mov $INPUT_STATE, 1",
    "jmp $INPUT_READ",
    "$INPUT_NOT_SIGN:",
    "cmp $INPUT_STATE, 3",
    "je $INPUT_BAD",
    "sub al, 48",
    "cmp al, 9",
    "ja $INPUT_BAD",
    "mov $INPUT_STATE, 2",
    "movzx ebx,al",
    "mov eax,$INPUT_VALUE",
    "mov ecx, 10",
    "mul ecx",
    "jc $INPUT_BAD",
    "add eax,ebx",
    "jc $INPUT_BAD",
    "cmp eax,80000000h",
    "ja $INPUT_BAD",
    "mov $INPUT_VALUE,eax",
    "jmp $INPUT_READ",
    "$INPUT_BAD:",
    "mov $INPUT_STATE, 4",
    "jmp $INPUT_READ",
    "$INPUT_END:",
    "cmp $INPUT_SEEN, 0",
    "jne $INPUT_LINE",
    "mov dx,offset $PAST_END",
    "mov cx, 14",
    "call $PRINT_TEXT",
    "call $PRINT_LINE_END",
    "mov ax,4C01h",
    "int 21h",
    "$INPUT_LINE:",
    "cmp $INPUT_STATE, 2",
    "jb $INPUT_REDO",
    "cmp $INPUT_STATE, 3",
    "ja $INPUT_REDO",
    "mov eax,$INPUT_VALUE",
    "cmp $INPUT_NEGATIVE, 0",
    "je $INPUT_POSITIVE",
    // -2147483648 stays itself under "neg", as it should.
    "neg eax",
    "jmp $INPUT_FITS",
    "$INPUT_POSITIVE:",
    "or eax,eax",
    "js $INPUT_REDO",
    "$INPUT_FITS:",
    "cmp $INPUT_SIZE, 1",
    "jne $INPUT_WORD",
    "movsx edx,al",
    "cmp edx,eax",
    "jne $INPUT_REDO",
    "ret",
    "$INPUT_WORD:",
    "cmp $INPUT_SIZE, 2",
    "jne $INPUT_DONE",
    "movsx edx,ax",
    "cmp edx,eax",
    "jne $INPUT_REDO",
    "$INPUT_DONE:",
    "ret",
    "$INPUT_REDO:",
    "mov dx,offset $REDO",
    "mov cx, 15",
    "call $PRINT_TEXT",
    "call $PRINT_LINE_END",
    "jmp $INPUT_ASK",
};

constexpr std::string_view PRINT_NUMBER_DATA[] = {"$NUMBER_TEXT db 11 dup (0)"};
constexpr std::string_view PRINT_TEXT_DATA[] = {"$COLUMN dw 0"};
constexpr std::string_view PRINT_COMMA_DATA[] = {"$BLANKS db 14 dup (32)"};
constexpr std::string_view PRINT_LINE_END_DATA[] = {"$LINE_END db 13,10"};
// "? ", "Redo from start" and "Input past end" as character codes.
constexpr std::string_view INPUT_NUMBER_DATA[] = {
    "$INPUT_PROMPT dw 0", "$INPUT_PROMPT_LENGTH dw 0", "$INPUT_SIZE db 0", "$INPUT_CHARACTER db 0",
    "$INPUT_STATE db 0", "$INPUT_NEGATIVE db 0", "$INPUT_SEEN db 0", "$INPUT_CR db 0", "$INPUT_VALUE dd 0",
    "$QUESTION db 63,32",
    "$REDO db 82,101,100,111,32,102,114,111,109,32,115,116,97,114,116",
    "$PAST_END db 73,110,112,117,116,32,112,97,115,116,32,101,110,100",
};
constexpr Routine NEEDS_TEXT[] = {Routine::PRINT_TEXT};
constexpr Routine NEEDS_TEXT_AND_LINE_END[] = {Routine::PRINT_TEXT, Routine::PRINT_LINE_END};

// By Routine.
constexpr RoutineText ROUTINES[] = {
    {"$PRINT_NUMBER", PRINT_NUMBER_CODE, PRINT_NUMBER_DATA, 11, NEEDS_TEXT},
    {"$PRINT_TEXT", PRINT_TEXT_CODE, PRINT_TEXT_DATA, 2, {}},
    {"$PRINT_COMMA", PRINT_COMMA_CODE, PRINT_COMMA_DATA, 14, NEEDS_TEXT},
    {"$PRINT_LINE_END", PRINT_LINE_END_CODE, PRINT_LINE_END_DATA, 2, NEEDS_TEXT},
    {"$INPUT_NUMBER", INPUT_NUMBER_CODE, INPUT_NUMBER_DATA, 2 + 2 + 1 + 1 + 4 + 4 + 2 + 15 + 14, NEEDS_TEXT_AND_LINE_END},
};

bool& usedFlag(Routine routine) { return runtime.used[static_cast<size_t>(routine)]; }

// Marks `routine` and every routine it needs as used.
void noteUse(Routine routine) {
    if (usedFlag(routine)) return;
    usedFlag(routine) = true;
    for (Routine needed : ROUTINES[static_cast<size_t>(routine)].needs) noteUse(needed);
}

// Values per data line of a string: its lines stay far below the longest
// line an assembler reads.
constexpr size_t VALUES_PER_LINE = 60;

}  // namespace

void callRoutine(Routine routine) {
    noteUse(routine);
    emitCode("call ", ROUTINES[static_cast<size_t>(routine)].name);
}

int16_t emitStringData(std::string_view text) {
    const int16_t number = ++runtime.strings;
    for (size_t start = 0, part = 1; start < text.size(); start += VALUES_PER_LINE, ++part) {
        // A line of its own for each part, every one with a label: "$S3",
        // then "$S3@2" and so on.
        std::string line = concat("$S", std::to_string(number));
        if (part > 1) line += concat("@", std::to_string(part));
        line += " db ";
        for (size_t i = start; i < text.size() && i < start + VALUES_PER_LINE; ++i) {
            if (i > start) line += ',';
            line += std::to_string(static_cast<unsigned char>(text[i]));
        }
        emitDataLine(line);
    }
    return number;
}

void emitStringAddress(std::string_view registerName, int16_t string) {
    emitCode("mov ", registerName, ",offset $S", std::to_string(string));
}

void emitRuntimeRoutines() {
    // The code of all first, as one piece: a routine may go on into the
    // next one.
    for (size_t k = 0; k < static_cast<size_t>(Routine::COUNT); ++k) {
        if (!runtime.used[k]) continue;
        emitCode(ROUTINES[k].name, ":");
        for (std::string_view line : ROUTINES[k].code) emitCodeLine(line);
    }
    for (size_t k = 0; k < static_cast<size_t>(Routine::COUNT); ++k) {
        if (!runtime.used[k]) continue;
        for (std::string_view line : ROUTINES[k].data) emitDataLine(line);
    }
}

int32_t runtimeDataBytes() {
    int32_t bytes = 0;
    for (size_t k = 0; k < static_cast<size_t>(Routine::COUNT); ++k) {
        if (runtime.used[k]) bytes += ROUTINES[k].dataBytes;
    }
    return bytes;
}

}  // namespace sbc
