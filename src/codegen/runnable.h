// The runnable output: the few places where a program that is to run when
// assembled differs from the bare text that build scripts expect. Every such
// difference is made here, by the output mode of the writer; the rest of the
// compiler writes the same lines in both modes.
#pragma once

#include <cstdint>

namespace sbc {

// True when the output is to run as written (sbc --runnable).
bool runnableOutput();

// The head's end after ".STARTUP": the bare text terminates right there;
// a runnable program goes on into its statements.
void emitStartupExit();

// The end of the main program, after its last statement and before the
// tail: a runnable program terminates here with status 0.
void emitMainProgramExit();

// The jump of a condition that ended as a flag test (zero flag clear when
// true). The bare text skips a following "jmp" with "$+5", which assumes a
// 3-byte jump; a runnable program jumps with one conditional jump, which
// .386 allows at any distance.
void emitJumpIfNonZero(int32_t label);
void emitJumpIfZero(int32_t label);

}  // namespace sbc
