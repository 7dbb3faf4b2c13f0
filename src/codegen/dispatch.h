// Operator dispatch: checks an operator's operands, has parenthesised
// operands compiled first, routes the operator to its generator and
// dissolves a group that has been reduced to a single record.
#pragma once

#include <cstdint>

#include "support/indices.h"

namespace sbc {

// Compiles operator record `op` with its operands and returns the record
// that holds the result (ROOT_RECORD when none is left).
RecordIndex compileOperation(RecordIndex op);
// The same for a record that the caller found or made as this operator: a
// call's "pass", or the "-" and "*" of an element's offset. The generator is
// called directly, not through the jump on the operator, which the other
// operators compiled in between keep from being predicted.
RecordIndex compileArgumentPush(RecordIndex pass);
RecordIndex compileSubtraction(RecordIndex op);
RecordIndex compileMultiplication(RecordIndex op);

}  // namespace sbc
