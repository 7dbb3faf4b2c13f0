// The handlers of the keyword statements, each called by the statement loop
// with its statement current and the cursor at its first token.
#pragma once

#include <cstdint>

#include "statements/statement_loop.h"

namespace sbc {

void compileIf();
void compileDo();
// EXIT DO, FOR, IF or SELECT.
void dispatchExit();
void compileFor();
void compileProcedure();
void compileReturn();
void compileSelect();
void compileDim();
void compileConst();
// The statements of the extended dialect.
void compilePrint();
void compileInput();

}  // namespace sbc
