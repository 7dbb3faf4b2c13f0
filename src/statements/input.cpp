// INPUT ["prompt" ;] target {, target} (the extended dialect): for each
// target, a variable or an array element of type BYTE, INTEGER or LONG, the
// prompt and "? " are written and a number is read from a line of standard
// input, asked for again until it is one that fits the target.
#include <string>

#include "codegen/runtime.h"
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/equation_compiler.h"
#include "expressions/operands.h"
#include "expressions/registers.h"
#include "lexer/cursor.h"
#include "lexer/tokenizer.h"
#include "output/output.h"
#include "statements/dim.h"
#include "statements/handlers.h"
#include "support/text.h"
#include "symbols/entities.h"
#include "symbols/vocabulary.h"

namespace sbc {

namespace {

constexpr const char* NO_TARGET = "Syntax error : INPUT needs a variable or an array element.";

// The prompt: a string literal followed by ";".
struct Prompt {
    int16_t string = 0;  // its text's number ($Sn), 0 when there is none
    int32_t length = 0;  // characters
};

// The register that takes a number of `typeId`: al, ax or eax.
Register resultRegisterOf(TypeId typeId) {
    switch (typeId) {
        case TYPE_BYTE: return REG_AL;
        case TYPE_INTEGER: return REG_AX;
        default: return REG_EAX;
    }
}

// The last record of the expression's own list.
RecordIndex lastRootRecord() {
    RecordIndex r = rec(ROOT_RECORD).first;
    while (rec(r).next != NO_RECORD) r = rec(r).next;
    return r;
}

// Checks that tokens first to last are a variable or an array element of an
// integer type, parsed into the record table; gives its type.
TypeId parseTarget(TokenNumber first, TokenNumber last) {
    if (last < first) reportError(NO_TARGET);
    parseEquation(first, last);
    const RecordIndex target = rec(ROOT_RECORD).first;
    const RecordIndex after = rec(target).next;
    const bool variable = rec(target).kind == KIND_VARIABLE && after == NO_RECORD;
    const bool element = rec(target).kind == KIND_ARRAY && after != NO_RECORD && rec(after).kind == KIND_OPERATOR &&
                         operatorOf(after) == OP_ARRAY && rec(after).next != NO_RECORD &&
                         rec(rec(after).next).kind == KIND_SUB_EQUATION && rec(rec(after).next).next == NO_RECORD;
    if (!variable && !element) reportError(NO_TARGET);
    const TypeId typeId = rec(target).typeId;
    if (typeId != TYPE_BYTE && typeId != TYPE_INTEGER && typeId != TYPE_LONG) reportError("Type mismatch.");
    return typeId;
}

// One target: the question, the number read into al, ax or eax, and its
// assignment to the target.
void inputTarget(const Prompt& prompt, TokenNumber first, TokenNumber last) {
    const TypeId typeId = parseTarget(first, last);
    if (prompt.string != 0) {
        emitStringAddress("si", prompt.string);
        emitCode("mov cx,", decimalText(prompt.length));
    } else {
        emitCodeLine("xor cx,cx");
    }
    emitCode("mov bl,", decimalText(typeSize(typeId)));
    callRoutine(Routine::INPUT_NUMBER);
    EquationRecord value;
    value.kind = KIND_REGISTER;
    value.id = registerNumber(resultRegisterOf(typeId));
    value.typeId = typeId;
    const RecordIndex assign = placeEquationRecord(makeOperatorRecord(OP_ASSIGN), PLACE_AFTER, lastRootRecord());
    placeEquationRecord(value, PLACE_AFTER, assign);
    compileBuiltValue();
}

}  // namespace

void compileInput() {
    const TokenNumber last = lastToken();
    TokenNumber start = nextToken(FIRST_TOKEN);
    Prompt prompt;
    const StatementToken& first = tokenAt(start);
    if (first.tokenClass == CLASS_LITERAL && first.typeId == TYPE_STRING && isKeywordToken(nextToken(start), KEYWORD_SEMICOLON)) {
        const std::string text = tokenText(start);
        prompt.length = static_cast<int32_t>(text.size()) - 2;
        if (prompt.length > 0) {
            reserveGlobalData(prompt.length);
            prompt.string = emitStringData(std::string_view(text).substr(1, text.size() - 2));
        }
        start = stepIndex(start, 2);
    }
    if (start > last) reportError(NO_TARGET);
    // The targets are parted by the commas outside parentheses.
    for (TokenNumber comma = findKeyword(KEYWORD_COMMA, start, SCAN_OUTSIDE_PARENTHESES); comma != NO_TOKEN_NUMBER;
         comma = findKeyword(KEYWORD_COMMA, start, SCAN_OUTSIDE_PARENTHESES)) {
        inputTarget(prompt, start, previousToken(comma));
        start = nextToken(comma);
    }
    inputTarget(prompt, start, last);
}

}  // namespace sbc
