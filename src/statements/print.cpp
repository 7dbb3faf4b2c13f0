// PRINT [item {separator item} [separator]] (the extended dialect): an item
// is a value of type BYTE, INTEGER or LONG, written in decimal, or a string
// literal, written as it stands between its quotes. After ";" the next item
// follows at once, after "," blanks lead to the next column that is a
// multiple of 14. Without a separator at its end, the line ends.
#include <string>

#include "codegen/runtime.h"
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/equation_compiler.h"
#include "expressions/operands.h"
#include "lexer/tokenizer.h"
#include "output/output.h"
#include "statements/dim.h"
#include "statements/handlers.h"
#include "support/text.h"
#include "symbols/entities.h"
#include "symbols/vocabulary.h"

namespace sbc {

namespace {

bool isSeparator(TokenNumber t) {
    return isKeywordToken(t, KEYWORD_COMMA) || isKeywordToken(t, KEYWORD_SEMICOLON);
}

// The value of `value` (a number of `typeId`) as that type reads it: the
// bit pattern of its size, signed.
int32_t signedValue(int32_t value, TypeId typeId) {
    switch (typeId) {
        case TYPE_BYTE: return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(value)));
        case TYPE_INTEGER: return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
        default: return value;
    }
}

// Record r's value into eax, sign-extended, and written.
void printValue(RecordIndex r) {
    const TypeId typeId = rec(r).typeId;
    if (typeId != TYPE_BYTE && typeId != TYPE_INTEGER && typeId != TYPE_LONG) reportError("Type mismatch.");
    if (isNumberRecord(r)) {
        emitCode("mov eax,", decimalText(signedValue(rec(r).value, typeId)));
    } else {
        if (isElementRecord(r)) addressElement(r, NO_RECORD);
        const bool inEax = isRegisterRecord(r) && registerOf(r) == REG_EAX;
        if (!inEax) {
            TextWriter line = beginCodeLine();
            line.append(typeId == TYPE_LONG ? "mov eax," : "movsx eax,");
            writeOperandText(line, r);
            endCodeLine(line);
        }
    }
    callRoutine(Routine::PRINT_NUMBER);
}

// A string's text, written as it stands.
void printString(std::string_view text) {
    if (text.empty()) return;
    reserveGlobalData(static_cast<int32_t>(text.size()));
    const int16_t string = emitStringData(text);
    emitStringAddress("dx", string);
    emitCode("mov cx,", decimalText(static_cast<int32_t>(text.size())));
    callRoutine(Routine::PRINT_TEXT);
}

// Tokens first to last, one item.
void printItem(TokenNumber first, TokenNumber last) {
    const StatementToken& token = tokenAt(first);
    if (first == last && token.tokenClass == CLASS_LITERAL && token.typeId == TYPE_STRING) {
        const std::string text = tokenText(first);
        printString(std::string_view(text).substr(1, text.size() - 2));
        return;
    }
    printValue(compileValue({first, last}));
}

}  // namespace

void compilePrint() {
    const TokenNumber last = lastToken();
    TokenNumber itemStart = nextToken(FIRST_TOKEN);
    int32_t depth = 0;
    for (TokenNumber t = itemStart; t <= last; t = nextToken(t)) {
        if (isKeywordToken(t, KEYWORD_OPEN_PAREN)) ++depth;
        if (isKeywordToken(t, KEYWORD_CLOSE_PAREN)) --depth;
        if (depth != 0 || !isSeparator(t)) continue;
        if (itemStart < t) printItem(itemStart, previousToken(t));
        if (isKeywordToken(t, KEYWORD_COMMA)) callRoutine(Routine::PRINT_COMMA);
        itemStart = nextToken(t);
    }
    if (itemStart <= last) printItem(itemStart, last);
    // A separator at the end keeps the line open.
    if (last == FIRST_TOKEN || !isSeparator(last)) callRoutine(Routine::PRINT_LINE_END);
}

}  // namespace sbc
