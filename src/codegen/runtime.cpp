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
    std::span<const std::string_view> code;  // from its label on
    std::span<const std::string_view> data;  // the variables and texts it uses
    int32_t dataBytes;                        // bytes the data takes
    std::span<const Routine> needs;           // routines it jumps or falls into, or calls
};

// The number is written from its last digit backwards into $NUMBER_TEXT;
// -2147483648 stays itself under "neg" and is divided as the unsigned
// 2147483648. PRINT_TEXT follows directly and writes the digits.
constexpr std::string_view PRINT_NUMBER_CODE[] = {
    "$PRINT_NUMBER:",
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
    "$PRINT_TEXT:", "add $COLUMN,cx", "mov bx, 1", "mov ah,40h", "int 21h", "ret",
};

// 14 - column MOD 14 blanks: at least one, at most 14.
constexpr std::string_view PRINT_COMMA_CODE[] = {
    "$PRINT_COMMA:", "mov ax,$COLUMN", "xor dx,dx", "mov cx, 14", "div cx", "sub cx,dx",
    "mov dx,offset $BLANKS", "jmp $PRINT_TEXT",
};

constexpr std::string_view PRINT_LINE_END_CODE[] = {
    "$PRINT_LINE_END:", "mov $COLUMN, 0", "mov dx,offset $LINE_END", "mov cx, 2", "mov bx, 1", "mov ah,40h",
    "int 21h", "ret",
};

// Writes the prompt (cx characters at ds:si, none when cx is 0) and "? ",
// reads one line byte by byte (a CR is passed over; the first 80 characters
// are kept, a longer line is no number), and takes blanks, an optional sign,
// decimal digits and blanks. A line that is no such number, or whose value
// does not fit bl bytes as a signed number, gets "Redo from start" and the
// question again; the end of the input before a line ends the program with
// "Input past end" and status 1. The number is left in eax.
constexpr std::string_view INPUT_NUMBER_CODE[] = {
    "$INPUT_NUMBER:",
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
    "xor si,si",
    "$INPUT_READ:",
    "mov ah,3Fh",
    "xor bx,bx",
    "mov cx, 1",
    "mov dx,offset $INPUT_CHARACTER",
    "int 21h",
    "jc $INPUT_END",
    "or ax,ax",
    "jz $INPUT_END",
    "mov al,$INPUT_CHARACTER",
    "cmp al, 10",
    "je $INPUT_PARSE",
    "cmp al, 13",
    "je $INPUT_READ",
    "cmp si, 80",
    "jae $INPUT_READ_ON",
    "mov bx,si",
    "mov byte ptr[$LINE_BUFFER+bx],al",
    "$INPUT_READ_ON:",
    "inc si",
    "jmp $INPUT_READ",
    "$INPUT_END:",
    "or si,si",
    "jnz $INPUT_PARSE",
    "mov dx,offset $PAST_END",
    "mov cx, 14",
    "call $PRINT_TEXT",
    "call $PRINT_LINE_END",
    "mov ax,4C01h",
    "int 21h",
    "$INPUT_PARSE:",
    "cmp si, 80",
    "ja $INPUT_REDO",
    "mov cx,si",
    "xor bx,bx",
    "xor eax,eax",
    "xor di,di",
    "$INPUT_BLANKS:",
    "cmp bx,cx",
    "jae $INPUT_REDO",
    "cmp byte ptr[$LINE_BUFFER+bx], 32",
    "jne $INPUT_SIGN",
    "inc bx",
    "jmp $INPUT_BLANKS",
    "$INPUT_SIGN:",
    "cmp byte ptr[$LINE_BUFFER+bx], 43",
    "je $INPUT_SIGN_TAKEN",
    "cmp byte ptr[$LINE_BUFFER+bx], 45",
    "jne $INPUT_DIGIT",
    "inc di",
    "$INPUT_SIGN_TAKEN:",
    "inc bx",
    "$INPUT_DIGIT:",
    "cmp bx,cx",
    "jae $INPUT_REDO",
    "movzx edx,byte ptr[$LINE_BUFFER+bx]",
    "sub dl, 48",
    "cmp dl, 9",
    "ja $INPUT_REDO",
    "$INPUT_DIGITS:",
    "imul eax,eax, 10",
    "jo $INPUT_REDO",
    "add eax,edx",
    "jc $INPUT_REDO",
    "inc bx",
    "cmp bx,cx",
    "jae $INPUT_RANGE",
    "movzx edx,byte ptr[$LINE_BUFFER+bx]",
    "sub dl, 48",
    "cmp dl, 9",
    "jbe $INPUT_DIGITS",
    "$INPUT_TRAILING:",
    "cmp byte ptr[$LINE_BUFFER+bx], 32",
    "jne $INPUT_REDO",
    "inc bx",
    "cmp bx,cx",
    "jb $INPUT_TRAILING",
    "$INPUT_RANGE:",
    "or di,di",
    "jz $INPUT_POSITIVE",
    "neg eax",
    "jns $INPUT_NOT_NEGATIVE",
    "jmp $INPUT_FITS",
    "$INPUT_NOT_NEGATIVE:",
    "or eax,eax",
    "jnz $INPUT_REDO",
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
    "$LINE_BUFFER db 80 dup (0)", "$QUESTION db 63,32",
    "$REDO db 82,101,100,111,32,102,114,111,109,32,115,116,97,114,116",
    "$PAST_END db 73,110,112,117,116,32,112,97,115,116,32,101,110,100",
};
constexpr Routine NEEDS_TEXT[] = {Routine::PRINT_TEXT};
constexpr Routine NEEDS_TEXT_AND_LINE_END[] = {Routine::PRINT_TEXT, Routine::PRINT_LINE_END};

// By Routine.
constexpr RoutineText ROUTINES[] = {
    {PRINT_NUMBER_CODE, PRINT_NUMBER_DATA, 11, NEEDS_TEXT},
    {PRINT_TEXT_CODE, PRINT_TEXT_DATA, 2, {}},
    {PRINT_COMMA_CODE, PRINT_COMMA_DATA, 14, NEEDS_TEXT},
    {PRINT_LINE_END_CODE, PRINT_LINE_END_DATA, 2, NEEDS_TEXT},
    {INPUT_NUMBER_CODE, INPUT_NUMBER_DATA, 2 + 2 + 1 + 1 + 80 + 2 + 15 + 14, NEEDS_TEXT_AND_LINE_END},
};

constexpr std::string_view ROUTINE_NAMES[] = {"$PRINT_NUMBER", "$PRINT_TEXT", "$PRINT_COMMA", "$PRINT_LINE_END",
                                              "$INPUT_NUMBER"};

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
    emitCode("call ", ROUTINE_NAMES[static_cast<size_t>(routine)]);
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
