#include "codegen/runnable.h"

#include "codegen/output.h"
#include "support/text.h"

namespace sbc {

bool runnableOutput() { return writer.mode == OUTPUT_RUNNABLE; }

void emitStartupExit() {
    if (runnableOutput()) return;
    emitCodeLine("mov ah,4Ch");
    emitCodeLine("int 21h");
}

void emitMainProgramExit() {
    if (!runnableOutput()) return;
    emitCodeLine("mov ax,4C00h");
    emitCodeLine("int 21h");
}

void emitJumpIfNonZero(int32_t label) {
    if (runnableOutput()) {
        emitCodeLine(concat("jnz ", labelName(label)));
        return;
    }
    emitCodeLine("jz $+5");
    emitJump(label);
}

void emitJumpIfZero(int32_t label) {
    if (runnableOutput()) {
        emitCodeLine(concat("jz ", labelName(label)));
        return;
    }
    emitCodeLine("jnz $+5");
    emitJump(label);
}

}  // namespace sbc
