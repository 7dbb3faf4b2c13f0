// DO [WHILE|UNTIL condition] / LOOP [WHILE|UNTIL condition].
#include "error/diagnostics.h"
#include "expressions/equation_compiler.h"
#include "lexer/tokenizer.h"
#include "output/output.h"
#include "statements/handlers.h"
#include "statements/statement_loop.h"
#include "symbols/vocabulary.h"
#include "symtest/symbol_table.h"

namespace sbc {

namespace {

// Tokens count from 1, so the second one directly follows DO or LOOP. Callers make sure that the
// statement has more than one token.
bool secondTokenIs(KeywordId keyword) { return isKeywordToken(TokenNumber{2}, keyword); }

// The condition after WHILE or UNTIL, the rest of the statement.
void compileLoopCondition(JumpTargets targets) {
    if (tokenizer.count == 2) {
        reportError(secondTokenIs(KEYWORD_WHILE) ? "Syntax error : Condition expected after <WHILE>."
                                                 : "Syntax error : Condition expected after <UNTIL>.");
    }
    compileCondition(tokensFrom(TokenNumber{3}), targets);
}

constexpr const char* ONLY_UNTIL_OR_WHILE = "Syntax error : Only <UNTIL> or <WHILE> are allowed directly after <DO>.";

}  // namespace

// Compiles the whole loop in one call: labelA marks the top, before any DO condition, labelB the
// end of the body, and exitLabel the place after the loop, where EXIT DO also jumps. The nested
// compileStatements call returns when LOOP has become the current statement, so the tokens
// examined after it are those of LOOP.
void compileDo() {
    // The record stays addressable after LOOP has closed it.
    StructureRecord& record = structureAt(statementLoop.depth);
    record.labelA = newLabel();
    record.labelB = newLabel();
    record.exitLabel = newLabel();
    bool hadTopCondition = false;
    emitLabel(record.labelA);
    if (tokenizer.count > 1) {
        if (secondTokenIs(KEYWORD_WHILE)) {
            // At the top the jump leaves the loop: WHILE leaves when its condition is false, UNTIL
            // when it is true. Otherwise control falls into the body.
            compileLoopCondition(JumpTargets::whenFalse(record.exitLabel));
        } else if (secondTokenIs(KEYWORD_UNTIL)) {
            compileLoopCondition(JumpTargets::whenTrue(record.exitLabel));
        } else {
            reportError(ONLY_UNTIL_OR_WHILE);
        }
        hadTopCondition = true;
    }
    emitCodeLine(";<do>");
    emitCodeLine(";  <body>");
    compileStatements();
    emitLabel(record.labelB);
    if (tokenizer.count > 1) {
        // Tested before the keyword is looked at, so after a conditional DO any further token on
        // LOOP gets this message.
        if (hadTopCondition) {
            reportError("Syntax error : <UNTIL> or <WHILE> already defined after <DO> : illegal after <LOOP>.");
        }
        if (secondTokenIs(KEYWORD_WHILE)) {
            // At the bottom the senses are reversed, because the jump now repeats the loop: WHILE
            // goes back when true, UNTIL when false, and falling through ends it.
            compileLoopCondition(JumpTargets::whenTrue(record.labelA));
        } else if (secondTokenIs(KEYWORD_UNTIL)) {
            compileLoopCondition(JumpTargets::whenFalse(record.labelA));
        } else {
            reportError(ONLY_UNTIL_OR_WHILE);
        }
    } else {
        // A plain LOOP jumps back unconditionally. As labelA lies before the DO condition, that
        // condition is tested again on each pass.
        emitJump(record.labelA);
    }
    emitLabel(record.exitLabel);
}

}  // namespace sbc
