// The extended dialect's rules for the integer types: a number takes the
// type of the operand it meets, when its value fits that type as an
// instruction takes it (BYTE -128 to 255, INTEGER -32768 to 65535, LONG any
// 32-bit value); two values of different integer types meet in the wider
// type, the narrower one widened with its sign. A wider value is never
// narrowed: that stays a type mismatch.
#pragma once

#include "support/indices.h"
#include "symbols/vocabulary_ids.h"

namespace sbc {

// Operands `left` and `right` of operator `id` brought to one integer type
// where they have two; an assignment's target keeps its own.
void matchIntegerTypes(OperatorId id, RecordIndex left, RecordIndex right);
// Value r brought to type `target` where the rules allow it: a number that
// fits takes the type ("Number too large for ..." when it does not fit), a
// narrower value is widened; anything else is left as it is.
void adaptToType(RecordIndex r, TypeId target);

}  // namespace sbc
