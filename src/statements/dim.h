#pragma once

#include <cstdint>

namespace sbc {

// Expects AS and a type name at the cursor and returns the type's id.
int16_t parseAsType();
// Gives a just-declared variable or array its storage: a data line in the
// main program, a place in the procedure's frame inside a body.
void allocateStorage(int16_t entityKind, int16_t index);

}  // namespace sbc
