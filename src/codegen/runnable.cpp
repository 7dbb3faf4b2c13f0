#include "codegen/runnable.h"

#include "codegen/output.h"
#include "expressions/operands.h"
#include "support/text.h"

namespace sbc {

namespace {

std::string skipLabel(int16_t procedure) { return concat("@SKIP", std::to_string(procedure)); }

}  // namespace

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
        emitJumpTo("jnz ", label);
        return;
    }
    emitCodeLine("jz $+5");
    emitJump(label);
}

void emitJumpIfZero(int32_t label) {
    if (runnableOutput()) {
        emitJumpTo("jz ", label);
        return;
    }
    emitCodeLine("jnz $+5");
    emitJump(label);
}

void beginProcedure(int16_t procedure) {
    if (!runnableOutput()) return;
    emitCode("jmp ", skipLabel(procedure));
    // Procedures cannot nest and open no structure around them, so the
    // global area holds no live slot while the body is compiled.
    enterProcedureFrame(procedure);
}

int32_t procedureFrameBytes(int32_t localBytes) {
    if (!temporariesInFrame()) return localBytes;
    return localBytes + temporaryAreaSize();
}

void endProcedure(int16_t procedure) {
    if (!runnableOutput()) return;
    emitCode(skipLabel(procedure), ":");
    leaveProcedureFrame();
}

OperandText callInstruction(std::string_view target) {
    return OperandText(runnableOutput() ? "call far ptr " : "call ", target);
}

bool temporariesInFrame() { return temporaryFrameProcedure() != 0; }

// The slots lie at the bottom of the frame, from bp - @STACKk upwards, below
// the locals: the highest slot ends where the locals begin.
OperandText frameTemporaryText(int32_t offset, std::string_view sizePrefix) {
    OperandText text(sizePrefix, "[bp-", frameSizeName(temporaryFrameProcedure()));
    if (offset != 0) text.append("+").appendDecimal(offset);
    return text.append("]");
}

}  // namespace sbc
