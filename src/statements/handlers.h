// The handlers of the keyword statements, each called by the statement loop
// with its statement current and the cursor at its first token.
#pragma once

#include <cstdint>

namespace sbc {

void compileIf();
void compileDo();
void compileExit(int16_t structureKind);
void compileFor();
void compileProcedure();
void compileReturn();
void compileSelect();
void compileDim();
void compileConst();

}  // namespace sbc
