#include "output/runnable.h"

#include "output/output.h"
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

void emitJumpIfNonZero(Label label) {
    if (runnableOutput()) {
        emitJumpTo("jnz ", label);
        return;
    }
    emitCodeLine("jz $+5");
    emitJump(label);
}

void emitJumpIfZero(Label label) {
    if (runnableOutput()) {
        emitJumpTo("jz ", label);
        return;
    }
    emitCodeLine("jnz $+5");
    emitJump(label);
}

OperandText callInstruction(std::string_view target) {
    return OperandText(runnableOutput() ? "call far ptr " : "call ", target);
}

// The slots lie at the bottom of the frame, from bp - @STACKk upwards, below
// the locals: the highest slot ends where the locals begin.
OperandText frameTemporaryText(FunctionId procedure, int32_t offset, std::string_view sizePrefix) {
    OperandText text(sizePrefix, "[bp-", frameSizeName(procedure));
    if (offset != 0) text.append("+").appendDecimal(offset);
    return text.append("]");
}

}  // namespace sbc
