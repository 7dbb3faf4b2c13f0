// CONST name = expression { , name = expression }: named compile-time values.
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/equation_compiler.h"
#include "lexer/cursor.h"
#include "lexer/tokenizer.h"
#include "statements/handlers.h"
#include "symbols/entities.h"
#include "symbols/vocabulary.h"
#include "symtest/symbol_table.h"

namespace sbc {

namespace {

// Takes one item with the cursor at its name and leaves the cursor on the "," after the expression
// or at the end of the statement, which is what the loop in compileConst tests.
void compileConstDefinition() {
    if (cursor.atEnd) reportError("Unexpected end of instruction.");
    const TokenNumber nameToken = cursor.position;
    advanceToken();
    expectToken(OP_EQUAL);
    if (acceptToken(KEYWORD_COMMA) || cursor.atEnd) reportError("constant expression expected");

    // The expression ends before the first "," outside parentheses.
    const TokenNumber comma = findKeyword(KEYWORD_COMMA, cursor.position, SCAN_OUTSIDE_PARENTHESES);
    const TokenNumber last = comma == NO_TOKEN_NUMBER ? lastToken() : previousToken(comma);
    // compileValue has to reduce the whole range to a single number or named constant, since the
    // value is stored in the symbol table here.
    const EquationRecord& result = rec(compileValue({cursor.position, last}));
    if (result.kind != KIND_NUMBER && result.kind != KIND_CONSTANT) {
        reportError("Cannot solve constant expression due to illegal element.");
    }
    const TypeId typeId = result.typeId;
    const ConstantId constant = declareConstant(tokenText(nameToken), typeId, result.value);
    // The name must be declared before this runs, so that tokens still unknown can now resolve to
    // it: in CONST a = 2, b = a + 1 the second item reads the first.
    reclassifyUnknownTokens();
    StatementToken& name = tokenToChange(nameToken);
    name.tokenClass = CLASS_CONSTANT;
    name.id = raw(constant);
    name.typeId = typeId;
    cursor.position = last;
    advanceToken();
}

}  // namespace

void compileConst() {
    expectToken(KEYWORD_CONST);
    do {
        compileConstDefinition();
    } while (acceptToken(KEYWORD_COMMA));
    expectEnd();
}

}  // namespace sbc
