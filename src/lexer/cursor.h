// The token cursor through which every statement handler reads its tokens.
#pragma once

#include <cstdint>

#include "support/indices.h"
#include "symbols/vocabulary_ids.h"

namespace sbc {

struct CursorState {
    TokenNumber position{1};  // the token to read next
    bool atEnd = false;       // the cursor has passed the last token
};
// Part of the compilation state (driver/compilation.h).
extern CursorState& cursor;

void resetCursor();
void advanceToken();
// Takes the token at the cursor when it is the keyword or operator given.
bool acceptToken(KeywordId keyword);
// Takes the token at the cursor, which must be the keyword or operator
// given; anything else is reported with the class and id expected.
void expectToken(KeywordId keyword);
void expectToken(OperatorId op);
// Reports anything but the end of the statement.
void expectEnd();
// Reports the end of the statement.
void expectMore();

// How a search for a keyword treats the parentheses it passes.
enum class KeywordScan : int8_t {
    // Parentheses are not counted: the keyword is found inside them too.
    SCAN_ANY_DEPTH,
    // Only outside parentheses. A ")" that closes none is counted too: the
    // keyword is found again only after a "(" has made up for it.
    SCAN_OUTSIDE_PARENTHESES,
    // Only outside parentheses; a ")" that closes none ends the search and
    // is the token returned.
    SCAN_TO_GROUP_END,
};
using enum KeywordScan;

// The first token from `from` to the end of the statement that is `keyword`
// and stands where `scan` looks, or NO_TOKEN_NUMBER when there is none. The keyword is
// neither parenthesis.
TokenNumber findKeyword(KeywordId keyword, TokenNumber from, KeywordScan scan);

}  // namespace sbc
