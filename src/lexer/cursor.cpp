#include "lexer/cursor.h"

#include <string>

#include "support/text.h"
#include "error/diagnostics.h"
#include "lexer/tokenizer.h"
#include "symtest/symbol_table.h"

namespace sbc {

int16_t tokenCursor = 1;
bool endOfStatement = false;

void resetCursor() {
    tokenCursor = 1;
    endOfStatement = false;
}

void advanceToken() {
    if (tokenCursor <= MAX_TOKENS + 1) ++tokenCursor;
    if (tokenCursor > tokenCount) endOfStatement = true;
}

bool acceptToken(int16_t tokenClass, int16_t id) {
    const StatementToken& token = tokenAt(tokenCursor);
    if (token.tokenClass == tokenClass && token.id == id) {
        advanceToken();
        return true;
    }
    return false;
}

void expectToken(int16_t tokenClass, int16_t id) {
    if (tokenClass == EXPECT_END_CLASS && id == 0) {
        if (!endOfStatement) reportError("Expected: end of statement");
        return;
    }
    if (tokenClass == 0 && id == EXPECT_MORE_ID) {
        if (endOfStatement) reportError("Unexpected end of statement");
        return;
    }
    const StatementToken& token = tokenAt(tokenCursor);
    if (!endOfStatement && token.tokenClass == tokenClass && token.id == id) {
        advanceToken();
        return;
    }
    reportError("Expected: " + symbolName(token.symbolSlot) + " of class" + decimalText(tokenClass) + " and id" +
                decimalText(id));
}

}  // namespace sbc
