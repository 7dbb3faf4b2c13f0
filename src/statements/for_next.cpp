// FOR variable = start TO end [STEP step] / statements / NEXT.
//
// The end value, and a step that is no number known now, are computed once
// before the loop and kept in slots of the temporary area, which stay
// reserved while the body is compiled. The code assigns the start value and
// jumps to the test at the bottom; each pass runs the body, adds the step
// and tests again. The test's direction follows the sign of the step: for a
// number it is chosen here, otherwise the code tests the sign at run time.
#include "codegen/typed_numbers.h"
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/equation_compiler.h"
#include "expressions/operands.h"
#include "lexer/cursor.h"
#include "lexer/tokenizer.h"
#include "output/output.h"
#include "statements/handlers.h"
#include "statements/statement_loop.h"
#include "symbols/vocabulary.h"

namespace sbc {

namespace {

// Compiles tokens `start` to `end` as a value and moves it into the next
// slot of the temporary area, unless `keepNumber` and it is a number. In
// the extended dialect the value takes the loop variable's type where the
// rules of the integer types let it.
EquationRecord computeOnce(TokenNumber start, TokenNumber end, bool keepNumber) {
    const RecordIndex r = compileValue({start, end});
    const StatementToken& variable = tokenAt(nextToken(FIRST_TOKEN));
    if (vocabulary.extended && variable.tokenClass == CLASS_VARIABLE) adaptToType(r, variable.typeId);
    if (!(keepNumber && rec(r).kind == KIND_NUMBER)) spillToTemporary(r);
    return rec(r);
}

// Makes the equation `left op right`.
void buildComparison(const EquationRecord& left, OperatorId op, const EquationRecord& right) {
    resetEquation();
    placeEquationRecord(left, PLACE_REPLACE, FIRST_RECORD);
    placeEquationRecord(right, PLACE_AFTER, FIRST_RECORD);
    placeEquationRecord(makeOperatorRecord(op), PLACE_AFTER, FIRST_RECORD);
}

// The test that ends a pass: back to the body's start unless the loop
// variable has gone past the end in the direction `past` (">" counting up,
// "<" counting down).
void compilePassTest(const EquationRecord& loopVariable, OperatorId past, const EquationRecord& end,
                     Label bodyLabel) {
    buildComparison(loopVariable, past, end);
    compileBuiltCondition(JumpTargets::whenFalse(bodyLabel));
}

}  // namespace

void compileFor() {
    // The record stays addressable after NEXT has closed it.
    StructureRecord& record = structureAt(statementLoop.depth);
    const TemporaryMark temporaries = markTemporaries();
    record.labelA = newLabel();
    record.labelB = newLabel();
    record.exitLabel = newLabel();

    const TokenNumber n = lastToken();
    const TokenNumber to = findKeyword(KEYWORD_TO, TokenNumber{2}, SCAN_ANY_DEPTH);
    if (to == NO_TOKEN_NUMBER) reportError("Syntax error : No <TO> in <FOR> structure opening.");
    if (to == TokenNumber{2}) reportError("Syntax error : No equation between <FOR> and <TO>.");
    if (to == n || isKeywordToken(nextToken(to), KEYWORD_STEP)) {
        reportError("Syntax error : No endvalue given for FOR..NEXT loop variable.");
    }
    const TokenNumber step = findKeyword(KEYWORD_STEP, to, SCAN_ANY_DEPTH);
    if (step == n) reportError("Syntax error : expression expected after <STEP>.");

    emitCodeLine("; <for>");
    emitCodeLine("; calculate & save end- and increasevalue");
    EquationRecord endRecord;
    EquationRecord stepRecord;
    if (step != NO_TOKEN_NUMBER) {
        endRecord = computeOnce(nextToken(to), previousToken(step), false);
        stepRecord = computeOnce(nextToken(step), n, true);
    } else {
        endRecord = computeOnce(nextToken(to), n, false);
        stepRecord = makeNumberRecord(TYPE_INTEGER, 1);
    }
    emitCodeLine("; assign begin value to variable");
    const EquationRecord loopVariableRecord = rec(compileAssignment({TokenNumber{2}, previousToken(to)}));
    // The loop variable is named again by the increment and the test, each an
    // expression of its own: an array element's address would not outlive
    // the assignment's. Anything else that is no variable is refused by the
    // increment's assignment at NEXT.
    if (loopVariableRecord.kind == KIND_ARRAY) {
        reportError("Syntax error : The FOR..NEXT loop variable must be a variable.");
    }
    emitJump(record.labelB);
    emitLabel(record.labelA);
    emitCodeLine(";  <body>");

    compileStatements();

    // loop variable := loop variable + step
    resetEquation();
    placeEquationRecord(stepRecord, PLACE_REPLACE, FIRST_RECORD);
    placeEquationRecord(loopVariableRecord, PLACE_BEFORE, FIRST_RECORD);
    placeEquationRecord(makeOperatorRecord(OP_ASSIGN), PLACE_BEFORE, FIRST_RECORD);
    placeEquationRecord(loopVariableRecord, PLACE_BEFORE, FIRST_RECORD);
    placeEquationRecord(makeOperatorRecord(OP_ADD), PLACE_BEFORE, FIRST_RECORD);
    compileBuiltValue();
    emitLabel(record.labelB);

    if (stepRecord.kind == KIND_NUMBER) {
        if (stepRecord.value == 0) {
            reportError(Diagnostic{"I don't support that sort of crap. Use a do..loop, you dork. ", 0,
                                   {{record.opening, "the FOR opened here has STEP 0"}},
                                   "STEP 0 never ends the loop; use DO ... LOOP"});
        }
        compilePassTest(loopVariableRecord, stepRecord.value < 0 ? OP_LESS : OP_GREATER, endRecord, record.labelA);
    } else {
        const Label countingDown = newLabel();
        buildComparison(stepRecord, OP_LESS, makeNumberRecord(stepRecord.typeId, 0));
        compileBuiltCondition(JumpTargets::whenTrue(countingDown));
        compilePassTest(loopVariableRecord, OP_GREATER, endRecord, record.labelA);
        emitJump(record.exitLabel);
        emitLabel(countingDown);
        compilePassTest(loopVariableRecord, OP_LESS, endRecord, record.labelA);
    }
    emitLabel(record.exitLabel);
    releaseTemporaries(temporaries);
}

}  // namespace sbc
