#include "statements/statement_loop.h"

#include <string>

#include "error/diagnostics.h"
#include "expressions/equation_compiler.h"
#include "lexer/cursor.h"
#include "lexer/reader.h"
#include "lexer/tokenizer.h"
#include "output/output.h"
#include "statements/handlers.h"
#include "support/text.h"
#include "symbols/vocabulary.h"
#include "symtest/symbol_table.h"

namespace sbc {


namespace {

StructureKind innermostKind() { return statementLoop.structures[static_cast<size_t>(statementLoop.depth)].structureKind; }

// The two placement checks of a statement that continues or closes the
// innermost structure: some structure must be open, and it must be `kind`.
void checkInnermost(StructureKind kind, const char* noneOpen, const char* notLast) {
    if (statementLoop.depth == 0) reportError(noneOpen);
    if (innermostKind() != kind) reportError(notLast);
}

void closeStructure() { --statementLoop.depth; }

void compileEnd() {
    advanceToken();
    if (acceptToken(KEYWORD_IF)) {
        expectEnd();
        checkInnermost(STRUCT_IF, "Illegal <END IF>. There is no opened <IF> structure.",
                       "Illegal <END IF> : IF is not the last structure opened.");
    } else if (acceptToken(KEYWORD_SUB)) {
        expectEnd();
        checkInnermost(STRUCT_SUB, "Illegal <END SUB>. There is no opened <SUB> structure.",
                       "Illegal <END SUB> : SUB is not the last structure opened.");
    } else if (acceptToken(KEYWORD_FUNCTION)) {
        expectEnd();
        checkInnermost(STRUCT_FUNCTION, "Illegal <END FUNCTION>. There is no open <FUNCTION> structure.",
                       "Illegal <END FUNCTION> : FUNCTION is not the last structure opened.");
    } else {
        expectToken(KEYWORD_SELECT);
        expectEnd();
        checkInnermost(STRUCT_SELECT, "Illegal <END SELECT>. There is no open <SELECT> structure.",
                       "Illegal <END SELECT> : SELECT is not the last structure opened.");
    }
    closeStructure();
}

void dispatchExit() {
    if (tokenizer.count != 2) reportError("Syntax error : <EXIT DO|FOR|IF> expected.");
    const StatementToken& target = tokenAt(2);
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

void openStructure(StructureKind kind) {
    pushStructure();
    structureAt(statementLoop.depth).structureKind = kind;
}

}  // namespace

StructureRecord& structureAt(int32_t depth) {
    // Unreachable: callers ask for open structures only, and the stack stops
    // at its capacity with "Too much opened structures.".
    if (depth < 1 || depth > MAX_STRUCTURES) reportInternalError(1985);
    return statementLoop.structures[static_cast<size_t>(depth)];
}

bool statementStartsWith(KeywordId keyword) { return isKeywordToken(1, keyword); }

void pushStructure() {
    if (statementLoop.depth >= MAX_STRUCTURES) reportError("Too much opened structures.");
    ++statementLoop.depth;
}

void nextStatement() {
    readStatement();
    if (reader.endOfSource) {
        if (statementLoop.depth > 0) reportError("Syntax error : not all open structures are closed.");
        return;
    }
    writeStatementEcho(sourcePosition.currentStatement);
    tokenizeStatement();
    resetCursor();
}

void compileStatements() {
    for (;;) {
        nextStatement();
        if (reader.endOfSource) return;
        const StatementToken& first = tokenAt(1);
        // A statement that starts with no keyword, or with a group, is an
        // assignment or a call.
        if (first.tokenClass != CLASS_KEYWORD || keywordOf(first) == KEYWORD_OPEN_PAREN) {
            compileExpressionStatement(tokensFrom(1));
            continue;
        }
        switch (keywordOf(first)) {
            case KEYWORD_IF:
                openStructure(STRUCT_IF);
                compileIf();
                break;
            case KEYWORD_ELSE:
                checkInnermost(STRUCT_IF, "Illegal <ELSE>. There is no opened <IF> structure.",
                               "Illegal <ELSE> : IF is not the last structure opened.");
                return;
            case KEYWORD_ELSEIF:
                checkInnermost(STRUCT_IF, "Illegal <ELSEIF>. There is no opened <IF> structure.",
                               "Illegal <ELSEIF> : IF is not the last structure opened.");
                return;
            case KEYWORD_SUB:
            case KEYWORD_FUNCTION:
                if (statementLoop.depth > 0) reportError("not all structures are closed: function definition not allowed");
                openStructure(keywordOf(first) == KEYWORD_SUB ? STRUCT_SUB : STRUCT_FUNCTION);
                compileProcedure();
                break;
            case KEYWORD_RETURN:
                if (statementLoop.currentProcedure == 0) reportError("Illegal RETURN: not in a procedure.");
                compileReturn();
                break;
            case KEYWORD_SELECT:
                openStructure(STRUCT_SELECT);
                compileSelect();
                break;
            case KEYWORD_CASE:
                checkInnermost(STRUCT_SELECT, "Illegal <CASE>. There is no open <SELECT> structure.",
                               "Illegal <CASE> : SELECT is not the last structure opened.");
                return;
            case KEYWORD_STAY:
                checkInnermost(STRUCT_SELECT, "Illegal <STAY>. There is no open <SELECT> structure.",
                               "Illegal <STAY> : SELECT is not the last structure opened.");
                return;
            case KEYWORD_END:
                compileEnd();
                return;
            case KEYWORD_DO:
                openStructure(STRUCT_DO);
                compileDo();
                break;
            case KEYWORD_LOOP:
                checkInnermost(STRUCT_DO, "Illegal <LOOP>. There is no opened <DO> structure.",
                               "Illegal <LOOP> : DO..LOOP is not the last structure opened.");
                closeStructure();
                return;
            case KEYWORD_FOR:
                openStructure(STRUCT_FOR);
                compileFor();
                break;
            case KEYWORD_NEXT:
                checkInnermost(STRUCT_FOR, "Illegal <NEXT>. There is no opened <FOR..NEXT> structure.",
                               "Illegal <NEXT> : FOR..NEXT is not the last structure opened.");
                closeStructure();
                return;
            case KEYWORD_EXIT:
                dispatchExit();
                break;
            case KEYWORD_DIM:
                compileDim();
                break;
            case KEYWORD_CONST:
                compileConst();
                break;
            case KEYWORD_REM:
                // A remark the reader did not take for one (REM after blanks
                // or a tab): nothing to compile.
                break;
            default:
                // THEN, TO, STEP, CONTINUE, UNTIL, WHILE, ")", ",", AS, IS and
                // STOP have no statement of their own.
                reportError(concat("Syntax error : <", symbolName(first.symbolSlot), "> cannot start a statement."));
        }
    }
}

}  // namespace sbc
