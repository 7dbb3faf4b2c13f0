// IF condition THEN / ELSEIF condition THEN / ELSE / END IF.
#include "error/diagnostics.h"
#include "expressions/equation_compiler.h"
#include "lexer/cursor.h"
#include "lexer/tokenizer.h"
#include "output/output.h"
#include "statements/handlers.h"
#include "statements/statement_loop.h"
#include "symbols/vocabulary.h"
#include "symtest/symbol_table.h"

namespace sbc {

namespace {

bool isThen(TokenNumber token) { return isKeywordToken(token, KEYWORD_THEN); }

// Places the label that the previous condition jumps to when false, then gives labelB a new label
// for this condition to jump to in turn.
void compileElseIf(StructureRecord& record) {
    const TokenNumber n = lastToken();
    if (!isThen(n)) reportError("Syntax error : No <THEN> in <ELSEIF>.");
    if (n == TokenNumber{2}) reportError("Syntax error : No condition between <ELSEIF> and <THEN>.");
    emitLabel(record.labelB);
    record.labelB = newLabel();
    compileCondition({TokenNumber{2}, previousToken(n)}, JumpTargets::whenFalse(record.labelB));
}

// The new label has no jump to it, but END IF emits labelB once more, and without the replacement
// the same label would be defined twice.
void compileElse(StructureRecord& record) {
    emitLabel(record.labelB);
    record.labelB = newLabel();
}

}  // namespace

// Compiles the structure up to END IF as a chain of branches. record.labelB is where the latest
// condition goes when false and is replaced at each ELSEIF or ELSE; record.exitLabel stays the
// same and marks the end of the structure.
void compileIf() {
    // The record stays addressable after END IF has closed it.
    StructureRecord& record = structureAt(statementLoop.depth);
    record.labelB = newLabel();
    record.exitLabel = newLabel();
    const TokenNumber n = lastToken();
    if (!isThen(n)) {
        // The search only picks the more fitting message: a THEN with something after it, or no
        // THEN at all.
        if (findKeyword(KEYWORD_THEN, TokenNumber{2}, SCAN_ANY_DEPTH) != NO_TOKEN_NUMBER) {
            reportError("Syntax error : <THEN> must be the last word of the <IF> statement.");
        }
        reportError("Syntax error : No <THEN> in opened <IF> structure.");
    }
    // THEN as the second token means nothing stands between it and IF, and the range compiled
    // below would be empty.
    if (n == TokenNumber{2}) reportError("Syntax error : No condition between <IF> and <THEN>.");
    compileCondition({TokenNumber{2}, previousToken(n)}, JumpTargets::whenFalse(record.labelB));
    compileStatements();
    bool elseSeen = false;
    // Each round starts with the statement that ended the branch just compiled. For IF, ELSEIF,
    // ELSE, END IF the loop runs three times, the last one placing the final labels.
    for (;;) {
        if (statementStartsWith(KEYWORD_ELSEIF)) {
            if (elseSeen) reportError("Syntax error : <ELSEIF> used after <ELSE>.");
            // Must come before compileElseIf places the old labelB, so that a branch that has run
            // skips the next test while a failed condition lands on it.
            emitJump(record.exitLabel);
            compileElseIf(record);
            compileStatements();
        } else if (statementStartsWith(KEYWORD_ELSE)) {
            if (elseSeen) reportError("Syntax error : <ELSE> used twice in one <IF> structure.");
            if (tokenizer.count != 1) reportError("Syntax error : Nothing may follow <ELSE>.");
            emitJump(record.exitLabel);
            compileElse(record);
            compileStatements();
            // From here on only END IF is accepted; a further ELSEIF or ELSE is reported.
            elseSeen = true;
        } else {
            // END IF: the statement loop has checked and closed the record.
            emitLabel(record.labelB);
            // Finished branches arrive here, and so does EXIT IF. Without an ELSE, the last failed
            // condition reaches the same place through labelB.
            emitLabel(record.exitLabel);
            return;
        }
    }
}

}  // namespace sbc
