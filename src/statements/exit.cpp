// EXIT DO, EXIT FOR, EXIT IF and EXIT SELECT: a jump to the end of the
// innermost open structure of that kind.
#include "error/diagnostics.h"
#include "lexer/tokenizer.h"
#include "output/output.h"
#include "statements/handlers.h"
#include "statements/statement_loop.h"
#include "symtest/symbol_table.h"

namespace sbc {

namespace {

// The jump to the exit label of the innermost open structure of kind
// `structureKind`.
void compileExit(StructureKind structureKind) {
    for (int16_t depth = statementLoop.depth; depth >= 1; --depth) {
        const StructureRecord& record = structureAt(depth);
        if (record.structureKind == structureKind) {
            emitJump(record.exitLabel);
            return;
        }
    }
    reportError("Syntax error : Structure not open. Cannot exit nonexisting structure.");
}

}  // namespace

void dispatchExit() {
    if (tokenizer.count != 2) reportError("Syntax error : <EXIT DO|FOR|IF> expected.");
    const StatementToken& target = tokenAt(TokenNumber{2});
    StructureKind kind = STRUCT_NONE;
    if (target.tokenClass == CLASS_KEYWORD) {
        switch (keywordOf(target)) {
            case KEYWORD_DO: kind = STRUCT_DO; break;
            case KEYWORD_IF: kind = STRUCT_IF; break;
            case KEYWORD_FOR: kind = STRUCT_FOR; break;
            case KEYWORD_SELECT: kind = STRUCT_SELECT; break;
            default: break;
        }
    }
    if (kind == STRUCT_NONE) reportError("Syntax error : <EXIT DO|IF|FOR> expected.");
    compileExit(kind);
}

}  // namespace sbc
