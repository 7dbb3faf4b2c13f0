// CONST name = expression { , name = expression }: named compile-time values.
#include "symbols/vocabulary.h"
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/equation_compiler.h"
#include "lexer/cursor.h"
#include "lexer/tokenizer.h"
#include "statements/handlers.h"
#include "symbols/entities.h"
#include "symtest/symbol_table.h"

namespace sbc {

namespace {

void compileConstDefinition() {
    if (endOfStatement) reportError("Unexpected end of instruction.");
    const int16_t nameToken = tokenCursor;
    advanceToken();
    expectToken(CLASS_OPERATOR, OP_EQUAL);
    if (acceptToken(CLASS_KEYWORD, KEYWORD_COMMA) || endOfStatement) reportError("constant expression expected");

    // The expression ends before the first "," outside parentheses.
    int16_t last = tokenCount;
    int32_t depth = 0;
    for (int16_t i = tokenCursor; i <= tokenCount; ++i) {
        if (isKeywordToken(i, KEYWORD_OPEN_PAREN)) {
            ++depth;
        } else if (isKeywordToken(i, KEYWORD_CLOSE_PAREN)) {
            --depth;
        } else if (isKeywordToken(i, KEYWORD_COMMA) && depth == 0) {
            last = static_cast<int16_t>(i - 1);
            break;
        }
    }
    compileEquation(MODE_VALUE, PARSE_TOKENS, tokenCursor, last, 0, 0);
    const EquationRecord& result = rec(equationResult);
    if (result.kind != KIND_NUMBER && result.kind != KIND_CONSTANT) {
        reportError("Cannot solve constant expression due to illegal element.");
    }
    const int16_t typeId = result.typeId;
    const int16_t constant = declareConstant(tokenText(nameToken), typeId, result.value);
    StatementToken& name = statementTokens[static_cast<size_t>(nameToken)];
    name.tokenClass = CLASS_CONSTANT;
    name.id = constant;
    name.typeId = typeId;
    tokenCursor = last;
    advanceToken();
}

}  // namespace

void compileConst() {
    expectToken(CLASS_KEYWORD, KEYWORD_CONST);
    do {
        compileConstDefinition();
    } while (acceptToken(CLASS_KEYWORD, KEYWORD_COMMA));
    expectToken(EXPECT_END_CLASS, 0);
}

}  // namespace sbc
