// The run-time routines of the extended dialect: writing numbers and texts
// for PRINT and reading numbers for INPUT, through DOS (standard output,
// handle 1, and standard input, handle 0). Each routine is written into the
// program once, after the main program's exit, and only when a statement
// called it; their names start with "$", which no name of a program can.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sbc {

// The routines, in the order they are written.
enum class Routine : uint8_t {
    PRINT_NUMBER,    // eax, signed, in decimal
    PRINT_TEXT,      // cx characters at ds:dx
    PRINT_COMMA,     // blanks up to the next column that is a multiple of 14
    PRINT_LINE_END,  // CR LF
    INPUT_NUMBER,    // a number of bl bytes into eax, after the prompt of cx characters at ds:si
    COUNT,
};

struct RuntimeState {
    std::array<bool, static_cast<size_t>(Routine::COUNT)> used{};  // by Routine: called somewhere
    int16_t strings = 0;                                            // string texts written so far
};
// Part of the compilation state (driver/compilation.h).
extern RuntimeState& runtime;

// "call" of `routine`, which is then written with the program.
void callRoutine(Routine routine);
// Writes `text` into the data section and returns the number n of its
// label "$Sn"; the data takes text.size() bytes.
int16_t emitStringData(std::string_view text);
// "mov dx,offset $Sn": the address of string n, for PRINT_TEXT.
void emitStringAddress(std::string_view registerName, int16_t string);
// The routines called, after the main program's exit, with their data.
void emitRuntimeRoutines();
// Bytes of global data the routines called take.
int32_t runtimeDataBytes();

}  // namespace sbc
