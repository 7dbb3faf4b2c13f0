// SELECT CASE selector / CASE value | CASE IS relation value | CASE ELSE /
// statements [STAY] / ... / END SELECT.
//
// The selector is computed once into a slot of the temporary area. Each
// case tests it and jumps to the next case's test when the test fails; the
// end of a case's statements jumps to the end of the block, or, after STAY,
// into the next case's statements, past that case's test.
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/equation_compiler.h"
#include "expressions/operands.h"
#include "lexer/cursor.h"
#include "lexer/reader.h"
#include "lexer/tokenizer.h"
#include "output/output.h"
#include "statements/handlers.h"
#include "statements/statement_loop.h"
#include "support/enums.h"
#include "symbols/entities.h"
#include "symbols/vocabulary.h"

namespace sbc {

namespace {

constexpr const char* NO_EXPRESSION = "Syntax error : Expression expected after <CASE>.";
constexpr const char* NO_RELATION = "Expected a relational operator; one of: > >= <> <= < =";

// The state of one SELECT block; blocks nest, each with its own.
struct SelectState {
    EquationRecord selector;    // the temporary that holds the selector value
    Label stayLabel = NO_LABEL;  // where the statements after a STAY continue, NO_LABEL when none
    bool caseElseSeen = false;  // CASE ELSE has opened the last case
};

bool isRelationalOperator(RecordIndex r) {
    if (rec(r).kind != KIND_OPERATOR) return false;
    const int16_t id = rec(r).id;
    return id >= raw(OP_EQUAL) && id <= raw(OP_NOT_EQUAL);
}

bool isOperatorToken(TokenNumber t, OperatorId id) {
    const StatementToken& token = tokenAt(t);
    return token.tokenClass == CLASS_OPERATOR && token.id == raw(id);
}

// The last token of the relation that starts at token `t`: the second
// character of <=, >= and <> is a token of its own.
TokenNumber relationEnd(TokenNumber t) {
    const TokenNumber next = nextToken(t);
    const bool twoCharacters =
        (isOperatorToken(t, OP_LESS) && (isOperatorToken(next, OP_EQUAL) || isOperatorToken(next, OP_GREATER))) ||
        (isOperatorToken(t, OP_GREATER) && isOperatorToken(next, OP_EQUAL));
    return twoCharacters ? next : t;
}

// True when the tokens from `first` to the end hold, outside parentheses,
// an operator that binds no tighter than a comparison: a comparison, NOT,
// AND, OR or XOR.
bool holdsLooseOperator(TokenNumber first) {
    int16_t depth = 0;
    for (TokenNumber t = first; t <= lastToken(); t = nextToken(t)) {
        const StatementToken& token = tokenAt(t);
        if (token.tokenClass == CLASS_KEYWORD) {
            if (token.id == raw(KEYWORD_OPEN_PAREN)) ++depth;
            if (token.id == raw(KEYWORD_CLOSE_PAREN)) --depth;
        } else if (token.tokenClass == CLASS_OPERATOR && depth == 0 && token.id >= raw(OP_EQUAL) &&
                   token.id <= raw(OP_XOR)) {
            return true;
        }
    }
    return false;
}

// CASE IS relation value: the selector in front of the relation the source
// gives. The selector is compared with the whole value: a value that holds
// an operator binding no tighter than the relation is compiled as one group,
// as if it stood in parentheses.
void compileCaseIs(const SelectState& state, Label nextCase) {
    if (tokenizer.count < 3) reportError(NO_RELATION);
    const TokenNumber valueStart = nextToken(relationEnd(TokenNumber{3}));
    if (valueStart <= lastToken() && holdsLooseOperator(valueStart)) encloseTokens(valueStart);
    parseEquation(TokenNumber{3}, NO_TOKEN_NUMBER);
    const RecordIndex relation = rec(ROOT_RECORD).first;
    if (!isRelationalOperator(relation)) reportError(NO_RELATION);
    placeEquationRecord(state.selector, PLACE_BEFORE, relation);
    compileBuiltCondition(JumpTargets::whenFalse(nextCase));
}

// CASE value: the value is computed first, then compared with the selector.
void compileCaseValue(const SelectState& state, Label nextCase) {
    if (tokenizer.count < 2) reportError(NO_EXPRESSION);
    const RecordIndex result = compileValue(tokensFrom(TokenNumber{2}));
    // An element's address lives in the records of the expression it was
    // compiled in, which the test below replaces: its value is taken first.
    if (isElementRecord(result)) {
        Register request = sizeRequestForSize(typeSize(rec(result).typeId));
        loadIntoRegister(request, result);
    }
    const EquationRecord value = rec(result);
    resetEquation();
    placeEquationRecord(value, PLACE_REPLACE, FIRST_RECORD);
    const RecordIndex equal = placeEquationRecord(makeOperatorRecord(OP_EQUAL), PLACE_BEFORE, FIRST_RECORD);
    placeEquationRecord(state.selector, PLACE_BEFORE, equal);
    compileBuiltCondition(JumpTargets::whenFalse(nextCase));
}

// Reads the statement after SELECT CASE or after STAY, which must be a
// CASE; a remark that the reader kept as a statement (REM after blanks) is
// no statement and is passed over.
void nextCaseStatement(const char* message) {
    do {
        nextStatement();
    } while (!reader.endOfSource && statementStartsWith(KEYWORD_REM));
    if (!statementStartsWith(KEYWORD_CASE)) reportError(message);
}

}  // namespace

void compileSelect() {
    // The record stays addressable after END SELECT has closed it.
    StructureRecord& record = structureAt(statementLoop.depth);
    SelectState state;
    expectToken(KEYWORD_SELECT);
    expectToken(KEYWORD_CASE);
    record.labelB = newLabel();
    record.exitLabel = newLabel();
    if (cursor.atEnd) reportError(NO_EXPRESSION);
    const RecordIndex selector = compileValue(tokensFrom(cursor.position));
    // The selector's slot stays taken after the block.
    spillToTemporary(selector);
    state.selector = rec(selector);

    nextCaseStatement("CASE expected after SELECT CASE");
    while (acceptToken(KEYWORD_CASE)) {
        if (acceptToken(KEYWORD_IS)) {
            compileCaseIs(state, record.labelB);
        } else if (acceptToken(KEYWORD_ELSE)) {
            state.caseElseSeen = true;
            expectEnd();
        } else {
            compileCaseValue(state, record.labelB);
        }
        if (state.stayLabel != NO_LABEL) emitLabel(state.stayLabel);
        state.stayLabel = NO_LABEL;

        compileStatements();

        if (acceptToken(KEYWORD_STAY)) {
            expectEnd();
            state.stayLabel = newLabel();
            nextCaseStatement("CASE expected after STAY");
            emitJump(state.stayLabel);
        } else if (statementStartsWith(KEYWORD_CASE)) {
            emitJump(record.exitLabel);
        }
        // Only END SELECT may follow the statements of CASE ELSE.
        if (!statementStartsWith(KEYWORD_END) && state.caseElseSeen) {
            reportError("END SELECT expected after CASE ELSE block");
        }
        emitLabel(record.labelB);
        record.labelB = newLabel();
    }
    emitLabel(record.exitLabel);
}

}  // namespace sbc
