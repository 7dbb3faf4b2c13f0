// The token cursor through which every statement handler reads its tokens.
#pragma once

#include <cstdint>

namespace sbc {

extern int16_t tokenCursor;
extern bool endOfStatement;

// Requests to expectToken that are no token.
constexpr int16_t EXPECT_END_CLASS = -1;      // (-1, 0): the statement ends here
constexpr int16_t EXPECT_MORE_ID = -1;        // (0, -1): the statement goes on

void resetCursor();
void advanceToken();
bool acceptToken(int16_t tokenClass, int16_t id);
void expectToken(int16_t tokenClass, int16_t id);

}  // namespace sbc
