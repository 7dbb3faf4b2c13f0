#include "codegen/runnable.h"

#include "expressions/operands.h"
#include "output/output.h"
#include "output/runnable.h"
#include <string>

#include "support/text.h"

namespace sbc {

namespace {

std::string skipLabel(FunctionId procedure) { return concat("@SKIP", std::to_string(raw(procedure))); }

}  // namespace

void beginProcedure(FunctionId procedure) {
    if (!runnableOutput()) return;
    emitCode("jmp ", skipLabel(procedure));
    // Procedures cannot nest and open no structure around them, so the
    // global area holds no live slot while the body is compiled.
    enterProcedureFrame(procedure);
}

int32_t procedureFrameBytes(int32_t localBytes) {
    if (temporaryFrameProcedure() == MAIN_PROGRAM) return localBytes;
    return localBytes + temporaryAreaSize();
}

void endProcedure(FunctionId procedure) {
    if (!runnableOutput()) return;
    emitCode(skipLabel(procedure), ":");
    leaveProcedureFrame();
}

}  // namespace sbc
