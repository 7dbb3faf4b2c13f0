// Operator dispatch: checks an operator's operands, has parenthesised
// operands compiled first, routes the operator to its generator and
// dissolves a group that has been reduced to a single record.
#pragma once

#include <cstdint>

#include "support/indices.h"

namespace sbc {

RecordIndex compileOperation(RecordIndex op);

}  // namespace sbc
