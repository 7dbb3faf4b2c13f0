#pragma once

#include <cstdint>

#include "support/indices.h"
#include "symbols/vocabulary_ids.h"
#include "symtest/symbol_table.h"

namespace sbc {

// The global variables and arrays, the temporary area and the 1024-byte
// stack share one segment group of 64 KiB; up to 16 bytes of paragraph
// alignment may come before the stack.
constexpr int32_t MAX_GLOBAL_DATA = 65536 - 1024 - 16;

struct GlobalDataState {
    int32_t size = 0;  // bytes of the data lines of the global variables and arrays so far
};
// Part of the compilation state (driver/compilation.h).
extern GlobalDataState& globalData;

// Reports when the global variables and arrays and `temporaryBytes` of the
// temporary area together take more than MAX_GLOBAL_DATA bytes.
void checkGlobalData(int32_t temporaryBytes);
// Counts `bytes` more of global data (the texts of strings), refused when
// the global data would no longer fit.
void reserveGlobalData(int32_t bytes);

// Expects AS and a type name at the cursor and returns the type's id.
TypeId parseAsType();
// Declares the variable named by token `nameToken` with type `typeId`, and
// makes that token and every later unknown token of the same name name it.
VariableId declareVariableAt(TokenNumber nameToken, TypeId typeId);
// Gives a just-declared variable or array its storage: a data line in the
// main program, a place in the procedure's frame inside a body.
// `index` is its id in the table of its class.
void allocateStorage(SymbolClass entityKind, int16_t index);

}  // namespace sbc
