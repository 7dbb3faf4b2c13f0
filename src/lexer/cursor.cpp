/*
 * Steps through the tokens of one statement with a single shared cursor and reports syntax that
 * does not match. The cursor must be reset before a statement's first token is read; after that,
 * accepting or expecting a token moves it on only when the token matches. The end checks and the
 * keyword search leave it where it stands.
 */
#include "lexer/cursor.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/diagnostics.h"
#include "lexer/tokenizer.h"
#include "support/enums.h"
#include "support/text.h"
#include "symbols/vocabulary.h"
#include "symtest/symbol_table.h"

namespace sbc {


namespace {

bool atToken(SymbolClass tokenClass, int16_t id) {
    const StatementToken& token = tokenAt(cursor.position);
    return token.tokenClass == tokenClass && token.id == id;
}

// The character of the statement a message about the cursor's token is
// about; 0 past the last token, where the whole statement is.
int32_t atPosition() { return cursor.atEnd ? 0 : tokenAt(cursor.position).textPosition; }

// Any class but CLASS_KEYWORD has its id looked up as an operator, so only these two classes may
// be passed.
void expect(SymbolClass tokenClass, int16_t id) {
    // The end is tested first, because the position then lies past the last token.
    if (!cursor.atEnd && atToken(tokenClass, id)) {
        advanceToken();
        return;
    }
    // The message names the word expected by its class and id only; a
    // note says which word that is.
    const std::string_view word = tokenClass == CLASS_KEYWORD ? keywordWord(static_cast<KeywordId>(id))
                                                              : operatorWord(static_cast<OperatorId>(id));
    std::vector<DiagnosticNote> notes;
    notes.push_back({statementSpot(0), concat("class ", std::to_string(raw(tokenClass)), " and id ",
                                              std::to_string(id), " stand for ",
                                              tokenClass == CLASS_KEYWORD ? "a keyword " : "an operator ", word)});
    reportError(Diagnostic{concat("Expected: ", symbolName(tokenAt(cursor.position).symbolSlot), " of class",
                                  decimalText(raw(tokenClass)), " and id", decimalText(id)),
                           atPosition(), std::move(notes)});
}

}  // namespace

void resetCursor() { cursor = {}; }

void advanceToken() {
    // Beyond MAX_TOKENS + 1 the position stays put, so repeated calls at the end cannot run it
    // further.
    if (raw(cursor.position) <= MAX_TOKENS + 1) cursor.position = nextToken(cursor.position);
    if (cursor.position > lastToken()) cursor.atEnd = true;
}

bool acceptToken(KeywordId keyword) {
    if (!atToken(CLASS_KEYWORD, raw(keyword))) return false;
    advanceToken();
    return true;
}

void expectToken(KeywordId keyword) { expect(CLASS_KEYWORD, raw(keyword)); }

void expectToken(OperatorId op) { expect(CLASS_OPERATOR, raw(op)); }

void expectEnd() {
    if (!cursor.atEnd) reportError(Diagnostic{"Expected: end of statement", atPosition()});
}

void expectMore() {
    if (cursor.atEnd) reportError("Unexpected end of statement");
}

TokenNumber findKeyword(KeywordId keyword, TokenNumber from, KeywordScan scan) {
    // Under SCAN_ANY_DEPTH this stays 0, so the keyword test below applies to every token.
    int32_t depth = 0;
    for (TokenNumber i = from; i <= lastToken(); i = nextToken(i)) {
        if (scan != SCAN_ANY_DEPTH && isKeywordToken(i, KEYWORD_OPEN_PAREN)) {
            ++depth;
        } else if (scan != SCAN_ANY_DEPTH && isKeywordToken(i, KEYWORD_CLOSE_PAREN)) {
            // Tested before the decrement: in "a ( b ) c )" the first ")" is met at depth 1 and
            // passed, the second at depth 0 and returned.
            if (depth == 0 && scan == SCAN_TO_GROUP_END) return i;
            --depth;
        } else if (depth == 0 && isKeywordToken(i, keyword)) {
            return i;
        }
    }
    return NO_TOKEN_NUMBER;
}

}  // namespace sbc
