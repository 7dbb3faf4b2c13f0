#pragma once

#include <cstdint>

#include "symbols/vocabulary_ids.h"
#include "symtest/symbol_table.h"

namespace sbc {

// Expects AS and a type name at the cursor and returns the type's id.
TypeId parseAsType();
// Gives a just-declared variable or array its storage: a data line in the
// main program, a place in the procedure's frame inside a body.
void allocateStorage(SymbolClass entityKind, int16_t index);

}  // namespace sbc
