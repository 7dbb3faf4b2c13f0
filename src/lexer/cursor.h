// The token cursor through which every statement handler reads its tokens.
#pragma once

#include <cstdint>

#include "symbols/vocabulary_ids.h"

namespace sbc {

struct CursorState {
    int16_t position = 1;  // the token to read next
    bool atEnd = false;    // the cursor has passed the last token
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

}  // namespace sbc
