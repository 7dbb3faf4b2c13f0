// The runnable output: the few places where a program that is to run when
// assembled differs from the bare text that build scripts expect. Every such
// difference is made here, by the output mode of the writer, but for the
// procedure frames, which set the expression compiler's temporary area aside
// (codegen/runnable.h); the rest of the compiler writes the same lines in
// both modes.
//
//   bare                         runnable
//   .STARTUP / mov ah,4Ch ...    .STARTUP, and the exit after the main program
//   jz $+5 / jmp @L              jnz @L (and jnz $+5 / jmp @L: jz @L)
//   _P: ... retf                 jmp @SKIPk / _P: ... retf / @STACKk EQU n / @SKIPk:
//   call _P                      call far ptr _P
//   word ptr[$_temp_data+ 2]     in procedure k: word ptr[bp-@STACKk+ 2], the
//                                temporaries below the locals in the frame,
//                                which "sub sp,@STACKk" reserves with them
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/indices.h"
#include "support/text.h"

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
void emitJumpIfNonZero(Label label);
void emitJumpIfZero(Label label);

// The call instruction for the procedure whose label is `target`: far in a
// runnable program, to match the procedure's far return.
OperandText callInstruction(std::string_view target);

// The text of the temporary slot at `offset` in the frame of procedure
// `procedure`, where a runnable program keeps that procedure's temporaries.
OperandText frameTemporaryText(FunctionId procedure, int32_t offset, std::string_view sizePrefix);

}  // namespace sbc
